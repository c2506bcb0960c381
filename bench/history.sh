#!/bin/sh
# What keeping the history costs, and how fast the calendar opens over a long one:
#   a year of daily 64 KiB files from one local nginx, fetched by the runner (whole process) and
#   by the window on a real X display (Xvfb), each with its history and with it switched off
#   (--no-history), alternately, five times each;
#   the Calendar opened over a history of 100,000 days, on Xvfb.
# Goals: recording the history adds at most 5% to the runner's and the window's time; the
# calendar opens in at most 200 ms. Prints every figure and ratio; exits 1 when a goal is missed.
#   bench/history.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
window="$build/bench/bench_download_run"
calendar="$build/bench/bench_calendar"
runner="$build/bin/tessaly-fetch"
for program in "$window" "$calendar" "$runner"; do
    [ -x "$program" ] || { echo "build $program first (bash scripts/bench.sh)" >&2; exit 1; }
done
command -v python3 > /dev/null || { echo "python3 is needed: bash scripts/bench.sh installs it" >&2; exit 1; }
. "$here/nginx.sh"
. "$here/xvfb.sh"
. "$here/report.sh"
make_work_dir
start_xvfb

mkdir -p "$work/www/puz"
python3 - "$work/www/puz" << 'PY'
import datetime, os, sys
day = datetime.date(2007, 1, 1)
for _ in range(365):
    with open(os.path.join(sys.argv[1], day.strftime("cs%y%m%d.puz")), "wb") as f:
        f.write(b"PUZ\n" + os.urandom(65536 - 4))
    day += datetime.timedelta(days=1)
PY
start_nginx "$work/nginx" "$work/www"
template="http://127.0.0.1:$nginx_port/puz/cs<YY><MM><DD>.puz"
printf 'Bench\t%s\n' "$template" > "$work/sources.txt"
cat "$work"/www/puz/* > /dev/null

fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; sync; }
same_files() { diff -r "$work/www/puz" "$work/$1" > /dev/null || { echo "$1: files differ from the served ones" >&2; exit 1; }; }

echo "== 365 days of 64 KiB, with and without the history"
runner_on=; runner_off=; window_on=; window_off=; written=
for round in 1 2 3 4 5; do
    for mode in on off; do
        flag=; [ $mode = off ] && flag=--no-history
        fresh runner
        line=$(python3 "$here/measure.py" runner "$runner" -q --no-proxy $flag --sources "$work/sources.txt" \
            -d "$work/runner" Bench 2007-01-01 2007-12-31); echo "runner history $mode: $line"
        eval "runner_$mode=\"\$runner_$mode $(value runner_seconds "$line")\""; same_files runner
        fresh xvfb
        line=$(QT_QPA_PLATFORM=xcb "$window" $flag "$template" 1/1/2007 12/31/2007 "$work/xvfb" | tr '\n' ' ')
        echo "window history $mode: $line"
        eval "window_$mode=\"\$window_$mode $(value seconds "$line")\""; same_files xvfb
        [ $mode = on ] && written="$written $(value history_written_after_ms "$line")"
    done
done
rows=$(python3 -c "import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from days where sha256 is not null').fetchone()[0])" "$XDG_DATA_HOME/tessaly/history.sqlite")
echo "runner's history: $rows days with a hash (5 runs of 365 expected: 1825)"
goal "every day the runner fetched is in its history with its hash" "$rows == 1825"
r_on=$(median $runner_on); r_off=$(median $runner_off); w_on=$(median $window_on); w_off=$(median $window_off)
echo "median of five: runner_on=$r_on runner_off=$r_off window_on=$w_on window_off=$w_off window_history_written_after_end_ms=$(largest $written)"
python3 -c "print('ratio_runner_history=%.3f ratio_window_history=%.3f' % ($r_on / $r_off, $w_on / $w_off))"
goal "runner with history <= 1.05 x without" "$r_on <= 1.05 * $r_off"
goal "window with history <= 1.05 x without" "$w_on <= 1.05 * $w_off"

echo "== the Calendar over a history of 100,000 days"
line=$(QT_QPA_PLATFORM=xcb "$calendar" 100000 365 | tr '\n' ' '); echo "$line"
goal "calendar opens in <= 200 ms" "$(value calendar_open_worst_ms "$line") <= 200"
exit $failed
