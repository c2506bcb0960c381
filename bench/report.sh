# Sourced by the benchmarks: reading figures out of a line and judging goals.
#   value KEY LINE             the number after KEY= in LINE
#   median N...  /  largest N...
#   goal TEXT PYTHON-CONDITION prints whether the goal is met; a miss sets $failed to 1
#   url_lists BASE             for the files of $work/www/puz served under BASE: $work/urls.txt, one URL
#                              a line (wget -i, aria2c -i), and $work/curl.cfg, each URL with its file
#                              under $work/curl (curl -K)
failed=0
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
