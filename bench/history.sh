#!/bin/sh
# What keeping the history costs, and how fast the calendar opens over a long one:
#   a year of daily 64 KiB files from one local nginx, fetched by the runner (whole process) and
#   by the window on a real X display (Xvfb), each with its history and with it switched off
#   (--no-history), alternately, five times each;
#   the Calendar opened over a history of 100,000 days, on Xvfb;
#   one 1 GiB file fetched by curl and by the runner and the window with and without the history,
#   alternately, three times each.
# Goals: recording the history adds at most 5% to the runner's and the window's time over the
# year; the calendar opens in at most 200 ms; with the history, the runner and the window fetch
# the 1 GiB file in at most 0.8 x curl's time (and the history holds its SHA-256). Prints every figure and ratio; exits 1 when a goal is missed.
#   bench/history.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
window="$build/bench/bench_download_run"
calendar="$build/bench/bench_calendar"
runner="$build/bin/tessaly-fetch"
. "$here/report.sh"
need_built "$window" "$calendar" "$runner"
need_tools python3
. "$here/nginx.sh"
. "$here/xvfb.sh"
make_work_dir
start_xvfb

mkdir -p "$work/www/puz"
python3 "$here/../scripts/puzfile.py" "$work/www/puz" 2007-01-01 365 65536
start_nginx "$work/nginx" "$work/www"
template="http://127.0.0.1:$nginx_port/puz/cs<YY><MM><DD>.puz"
# No pause between files: the comparison is of the history's cost alone.
printf 'Bench\t%s\t\twait=0\n' "$template" > "$work/sources.txt"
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

echo "== 1 GiB, with and without the history"
stop_nginx
rm -rf "$work/www/puz"
mkdir -p "$work/out"
dd if=/dev/urandom of="$work/www/big.bin" bs=1M count=1024 status=none
start_nginx "$work/nginx" "$work/www"
url="http://127.0.0.1:$nginx_port/big.bin"
printf 'Big\t%s\n' "$url" > "$work/big-sources.txt"
cat "$work/www/big.bin" > /dev/null
sum=$(sha256sum "$work/www/big.bin" | cut -d' ' -f1)
sync
check_copy() { cmp -s "$work/www/big.bin" "$1" || { echo "$2's copy differs from the original" >&2; exit 1; }; rm -f "$1"; sync; }
curl_t=; big_runner_on=; big_runner_off=; big_window_on=; big_window_off=; big_written=
for round in 1 2 3; do
    line=$(python3 "$here/measure.py" curl curl -s --http1.0 -o "$work/out/big.bin" "$url"); echo "$line"
    curl_t="$curl_t $(value curl_seconds "$line")"; check_copy "$work/out/big.bin" curl
    for mode in on off; do
        flag=; [ $mode = off ] && flag=--no-history
        line=$(python3 "$here/measure.py" runner "$runner" -q --no-proxy $flag --sources "$work/big-sources.txt" \
            -d "$work/out" Big today); echo "runner history $mode: $line"
        eval "big_runner_$mode=\"\$big_runner_$mode $(value runner_seconds "$line")\""; check_copy "$work/out/big.bin" runner
        line=$(QT_QPA_PLATFORM=xcb "$window" $flag "$url" 1/1/2007 1/1/2007 "$work/out" | tr '\n' ' ')
        echo "window history $mode: $line"
        eval "big_window_$mode=\"\$big_window_$mode $(value seconds "$line")\""; check_copy "$work/out/big.bin" window
        [ $mode = on ] && big_written="$big_written $(value history_written_after_ms "$line")"
    done
done
hashed=$(python3 -c "import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(\"select count(*) from days where file = 'big.bin' and sha256 = ?\", (sys.argv[2],)).fetchone()[0])" "$XDG_DATA_HOME/tessaly/history.sqlite" "$sum")
goal "the runner's history holds the 1 GiB file's SHA-256 for each of its three runs" "$hashed == 3"
c=$(median $curl_t); ro=$(median $big_runner_on); rf=$(median $big_runner_off); wo=$(median $big_window_on); wf=$(median $big_window_off)
echo "median of three: curl=$c runner_on=$ro runner_off=$rf window_on=$wo window_off=$wf window_history_written_after_end_ms=$(largest $big_written)"
python3 -c "print('ratio_runner_to_curl: with history %.2f, without %.2f; ratio_window_to_curl: with %.2f, without %.2f' % ($ro / $c, $rf / $c, $wo / $c, $wf / $c))"
goal "1 GiB: runner with history <= 0.8 x curl" "$ro <= 0.8 * $c"
goal "1 GiB: window with history <= 0.8 x curl" "$wo <= 0.8 * $c"
exit $failed
