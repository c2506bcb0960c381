#!/usr/bin/env python3
"""Runs a command and prints its wall time and peak resident memory as key=value pairs.

usage: measure.py NAME COMMAND [ARG...]   prints NAME_seconds=... NAME_peak_rss_mib=...
Exits with the command's status. The memory comes from GNU time, which measures the command
alone (a child forked from this interpreter would count the interpreter's own pages)."""
import os
import subprocess
import sys
import tempfile
import time

name, command = sys.argv[1], sys.argv[2:]
with tempfile.NamedTemporaryFile("r") as report:
    start = time.perf_counter()
    status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    lines = [line for line in report.read().splitlines() if line.strip().isdigit()]
peak = int(lines[-1]) / 1024.0 if lines else float("nan")
print("%s_seconds=%.4f %s_peak_rss_mib=%.1f" % (name, seconds, name, peak))
sys.exit(status)
