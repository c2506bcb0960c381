# Sourced by the benchmarks: reading figures out of a line and judging goals.
#   value KEY LINE             the number after KEY= in LINE
#   median N...  /  largest N...
#   goal TEXT PYTHON-CONDITION prints whether the goal is met; a miss sets $failed to 1
#   need_built PROGRAM...     exits unless each program of the build is there
#   need_tools TOOL...         exits unless each tool is on the PATH
#   url_lists BASE             for the files of $work/www/puz served under BASE: $work/urls.txt, one URL
#                              a line (wget -i, aria2c -i), and $work/curl.cfg, each URL with its file
#                              under $work/curl (curl -K)
failed=0
need_built() {
    for program in "$@"; do
        [ -x "$program" ] || { echo "build $program first (bash scripts/bench.sh)" >&2; exit 1; }
    done
}
need_tools() {
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "$tool is needed: bash scripts/bench.sh installs it" >&2; exit 1; }
    done
}
value() { echo "$2" | sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
median() { python3 -c "import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))" "$@"; }
largest() { python3 -c "import sys; print(max(float(x) for x in sys.argv[1:]))" "$@"; }
goal() {
    if python3 -c "import sys; sys.exit(0 if ($2) else 1)"; then echo "goal met: $1"; else echo "GOAL MISSED: $1"; failed=1; fi
}
url_lists() {
    ls "$work/www/puz" | sed "s|^|$1/|" > "$work/urls.txt"
    : > "$work/curl.cfg"
    for name in $(ls "$work/www/puz"); do
        printf 'url = "%s/%s"\noutput = "%s/curl/%s"\n' "$1" "$name" "$work" "$name" >> "$work/curl.cfg"
    done
}
