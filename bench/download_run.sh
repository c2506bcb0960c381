#!/bin/sh
# A year of daily 64 KiB files from one local nginx, fetched in one run by:
#   the main window on a real X display (Xvfb), the same window offscreen (paints nothing),
#   the command-line runner (whole process), one curl process (HTTP/1.0) and wget (no keep-alive).
# Goals: the window on Xvfb and the runner each take at most 1.0 x the faster peer; the window's
# event loop never stalls for more than 50 ms.
# Then 10,000 days of 1 KiB in the window, offscreen and on Xvfb: the time per day at the end
# of the run is at most 1.2 x the time per day at its start.
# Prints every figure and ratio; exits 1 when a goal is missed.
#   bench/download_run.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
window="$build/bench/bench_download_run"
runner="$build/bin/tessaly-fetch"
. "$here/report.sh"
need_built "$window" "$runner"
need_tools curl wget python3
. "$here/nginx.sh"
. "$here/xvfb.sh"
make_work_dir
start_xvfb

# make_days FIRST_ISO COUNT SIZE: writes COUNT real daily puzzle files of about SIZE bytes.
make_days() {
    python3 "$here/../scripts/puzfile.py" "$work/www/puz" "$1" "$2" "$3"
}

fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; sync; }
same_files() { diff -r "$work/www/puz" "$work/$1" > /dev/null || { echo "$1: files differ from the served ones" >&2; exit 1; }; }

mkdir -p "$work/www/puz"
make_days 2007-01-01 365 65536
start_nginx "$work/nginx" "$work/www"
base="http://127.0.0.1:$nginx_port/puz"
template="$base/cs<YY><MM><DD>.puz"
# No pause between files: the peers make none either.
printf 'Bench\t%s\t\twait=0\n' "$template" > "$work/sources.txt"
cat "$work"/www/puz/* > /dev/null

echo "== 365 days of 64 KiB"
url_lists "$base"

# Each fetch runs five times; the median time counts (the machines are noisy, and a best time
# would favour whichever program varies most), the worst stall does.
curl_t=; wget_t=; runner_t=; offscreen_t=; xvfb_t=; xvfb_stalls=
for round in 1 2 3 4 5; do
    fresh curl
    line=$(python3 "$here/measure.py" curl curl -s --http1.0 -K "$work/curl.cfg"); echo "$line"
    curl_t="$curl_t $(value curl_seconds "$line")"; same_files curl
    fresh wget
    line=$(python3 "$here/measure.py" wget wget -q --no-http-keep-alive -i "$work/urls.txt" -P "$work/wget"); echo "$line"
    wget_t="$wget_t $(value wget_seconds "$line")"; same_files wget
    fresh runner
    line=$(python3 "$here/measure.py" runner "$runner" -q --no-proxy --sources "$work/sources.txt" -d "$work/runner" \
        Bench 2007-01-01 2007-12-31); echo "$line"
    runner_t="$runner_t $(value runner_seconds "$line")"; same_files runner
    fresh offscreen
    line=$(QT_QPA_PLATFORM=offscreen "$window" "$template" 1/1/2007 12/31/2007 "$work/offscreen" | tr '\n' ' ')
    echo "offscreen: $line"
    offscreen_t="$offscreen_t $(value seconds "$line")"; same_files offscreen
    fresh xvfb
    line=$(QT_QPA_PLATFORM=xcb "$window" "$template" 1/1/2007 12/31/2007 "$work/xvfb" | tr '\n' ' '); echo "xvfb: $line"
    xvfb_t="$xvfb_t $(value seconds "$line")"; xvfb_stalls="$xvfb_stalls $(value longest_stall_ms "$line")"
    same_files xvfb
done
curl_s=$(median $curl_t); wget_s=$(median $wget_t); runner_s=$(median $runner_t)
offscreen_s=$(median $offscreen_t); xvfb_s=$(median $xvfb_t); xvfb_stall=$(largest $xvfb_stalls)
echo "median of five: curl=$curl_s wget=$wget_s runner=$runner_s window_offscreen=$offscreen_s window_xvfb=$xvfb_s"

peer=$(python3 -c "print(min($curl_s, $wget_s))")
python3 -c "print('ratio_window_xvfb_to_peer=%.2f ratio_window_offscreen_to_peer=%.2f ratio_runner_to_peer=%.2f' % ($xvfb_s / $peer, $offscreen_s / $peer, $runner_s / $peer))"
goal "window on Xvfb <= 1.0 x the faster peer" "$xvfb_s <= $peer"
goal "runner <= 1.0 x the faster peer" "$runner_s <= $peer"
goal "window's longest stall <= 50 ms" "$xvfb_stall <= 50"

echo "== 10,000 days of 1 KiB"
stop_nginx
rm -rf "$work/www/puz"
mkdir -p "$work/www/puz"
make_days 2000-01-01 10000 1024
start_nginx "$work/nginx" "$work/www"
template="http://127.0.0.1:$nginx_port/puz/cs<YY><MM><DD>.puz"
last=$(python3 -c 'import datetime; d = datetime.date(2000, 1, 1) + datetime.timedelta(days=9999); print("%d/%d/%d" % (d.month, d.day, d.year))')
for platform in offscreen xcb; do
    fresh long
    line=$(QT_QPA_PLATFORM=$platform "$window" "$template" 1/1/2000 "$last" "$work/long" | tr '\n' ' '); echo "$platform: $line"
    goal "10,000 days stay linear on $platform (end/start <= 1.2)" "$(value end_over_start "$line") <= 1.2"
done
exit $failed
