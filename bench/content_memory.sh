#!/bin/sh
# Peak resident memory while large bodies are checked: a 60 MiB JSON document (kind=json), 1 GiB of
# bytes that are no puzzle (kind=puz), a valid puzzle followed by 1 GiB of further sections
# (kind=puz) and the same with kind=any for comparison, each served by a local nginx and fetched by
# the command-line runner; the JSON document and the puzzle also by the main window on a real X
# display (Xvfb; its kind comes from the file name). Goals: under 24 MiB in the runner and 64 MiB in
# the window whatever the body. Prints each figure; exits 1 when one misses.
#   bench/content_memory.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
runner="$build/bin/tessaly-fetch"
window="$build/bench/bench_download_run"
. "$here/report.sh"
need_built "$runner" "$window"
need_tools python3

. "$here/nginx.sh"
. "$here/xvfb.sh"
make_work_dir
start_xvfb

mkdir -p "$work/www" "$work/out"
python3 - "$work/www" "$here/../scripts" <<'PY'
import os, sys
www, scripts = sys.argv[1], sys.argv[2]
sys.path.insert(0, scripts)
import puzfile
mib = 1024 * 1024
with open(os.path.join(www, "big.json"), "wb") as f:
    f.write(b"[")
    piece = b'{"clue": "A fairly long clue text", "answer": "ANSWER", "n": 12345},' * 1000
    while f.tell() < 60 * mib:
        f.write(piece)
    f.write(b"0]")
with open(os.path.join(www, "noise.puz"), "wb") as f:
    f.seek(1024 * mib - 1)
    f.write(b"x")
with open(os.path.join(www, "huge.puz"), "wb") as f:
    # A real puzzle, an empty notes string, then 1 GiB of further sections.
    f.write(puzfile.puz_bytes("Huge", 4096) + b"\0")
    f.seek(1024 * mib, os.SEEK_CUR)
    f.write(b"\0")
PY
start_nginx "$work/nginx" "$work/www"
base="http://127.0.0.1:$nginx_port"

# NAME FILE OPTIONS EXPECTED-LOG
fetch() {
    printf 'Body\t%s/%s\t\t%s\n' "$base" "$2" "$3" > "$work/sources.txt"
    line=$(python3 "$here/measure.py" "$1" "$runner" --no-history --no-proxy --sources "$work/sources.txt" \
        -d "$work/out" Body today 2> /dev/null || true)
    echo "$line" >&2
    rm -f "$work/out"/*
    value "$1_peak_rss_mib" "$line"
}
json=$(fetch json big.json "kind=json")
noise=$(fetch noise noise.puz "kind=puz")
puz=$(fetch puz huge.puz "kind=puz")
any=$(fetch any huge.puz "kind=any")
# The window fetches one day whose file is the body: the template names it without placeholders.
window_fetch() {
    line=$(QT_QPA_PLATFORM=xcb "$window" --no-history "$base/$1" 1/1/2007 1/1/2007 "$work/out" | tr '\n' ' ')
    echo "window on Xvfb, $1: $line" >&2
    rm -f "$work/out"/*
    value peak_rss_mib "$line"
}
window_json=$(window_fetch big.json)
window_puz=$(window_fetch huge.puz)
goal "runner's peak memory < 24 MiB with 60 MiB of JSON" "$json < 24"
goal "runner's peak memory < 24 MiB with 1 GiB that is no puzzle" "$noise < 24"
goal "runner's peak memory < 24 MiB with a puzzle of 1 GiB" "$puz < 24"
goal "runner's peak memory < 24 MiB with 1 GiB of any kind" "$any < 24"
goal "window's peak memory < 64 MiB with 60 MiB of JSON" "$window_json < 64"
goal "window's peak memory < 64 MiB with a puzzle of 1 GiB" "$window_puz < 64"
exit $failed
