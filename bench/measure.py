#!/usr/bin/env python3
"""Runs a command and prints its wall time and peak resident memory as key=value pairs.

usage: measure.py NAME COMMAND [ARG...]   prints NAME_seconds=... NAME_peak_rss_mib=...
Exits with the command's status."""
import resource
import subprocess
import sys
import time

name, command = sys.argv[1], sys.argv[2:]
start = time.perf_counter()
status = subprocess.call(command, stdout=subprocess.DEVNULL)
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
print("%s_seconds=%.3f %s_peak_rss_mib=%.1f" % (name, seconds, name, peak))
sys.exit(status)
