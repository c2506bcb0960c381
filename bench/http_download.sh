#!/bin/sh
# One 1 GiB file from a local nginx, fetched in one run by curl, wget, the command-line runner
# (whole process), the main window on a real X display (Xvfb) and the HTTP engine alone.
# Goals: the runner and the window each take at most 0.8 x curl's time; peak resident memory
# below 24 MiB in the runner and 64 MiB in the window; the window's event loop never stalls for
# more than 50 ms. Prints every figure and ratio; exits 1 when a goal is missed.
#   bench/http_download.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
client="$build/bench/bench_http_download"
window="$build/bench/bench_download_run"
runner="$build/bin/tessaly-fetch"
. "$here/report.sh"
need_built "$client" "$window" "$runner"
need_tools curl wget python3

. "$here/nginx.sh"
. "$here/xvfb.sh"
make_work_dir
start_xvfb

# Each copy is compared, removed and written back to disk before the next fetch starts, so no
# fetch pays for writing out the one before it.
check_copy() { cmp -s "$work/www/big.bin" "$1" || { echo "$2's copy differs from the original" >&2; exit 1; }; rm -f "$1"; sync; }

mkdir -p "$work/www" "$work/out"
dd if=/dev/urandom of="$work/www/big.bin" bs=1M count=1024 status=none
start_nginx "$work/nginx" "$work/www"
url="http://127.0.0.1:$nginx_port/big.bin"
printf 'Big\t%s\n' "$url" > "$work/sources.txt"
# Warm the page cache so no fetch pays for the first read of the file.
cat "$work/www/big.bin" > /dev/null
sync

# Each fetch runs three times; the median time counts (disk write-back makes single runs noisy),
# the highest memory and the worst stall do.
curl_t=; runner_t=; runner_m=; window_t=; window_m=; window_st=
for round in 1 2 3; do
    line=$(python3 "$here/measure.py" curl curl -s --http1.0 -o "$work/out/big.bin" "$url"); echo "$line"
    curl_t="$curl_t $(value curl_seconds "$line")"; check_copy "$work/out/big.bin" curl
    line=$(python3 "$here/measure.py" wget wget -q --no-http-keep-alive -O "$work/out/big.bin" "$url"); echo "$line"
    check_copy "$work/out/big.bin" wget
    line=$(python3 "$here/measure.py" runner "$runner" -q --no-proxy --sources "$work/sources.txt" -d "$work/out" Big today)
    echo "$line"
    runner_t="$runner_t $(value runner_seconds "$line")"; runner_m="$runner_m $(value runner_peak_rss_mib "$line")"
    check_copy "$work/out/big.bin" runner
    line=$(QT_QPA_PLATFORM=xcb "$window" "$url" 1/1/2007 1/1/2007 "$work/out" | tr '\n' ' '); echo "window on Xvfb: $line"
    window_t="$window_t $(value seconds "$line")"; window_m="$window_m $(value peak_rss_mib "$line")"
    window_st="$window_st $(value longest_stall_ms "$line")"
    check_copy "$work/out/big.bin" window
    line=$(${TESSALY_WRAP:-} "$client" "$url" "$work/out/big.bin"); echo "engine alone: $line"
    check_copy "$work/out/big.bin" engine
done
curl_s=$(median $curl_t); runner_s=$(median $runner_t); window_s=$(median $window_t)
runner_rss=$(largest $runner_m); window_rss=$(largest $window_m); window_stall=$(largest $window_st)
echo "median of three: curl=$curl_s runner=$runner_s window_xvfb=$window_s"

python3 -c "print('ratio_runner_to_curl=%.2f ratio_window_to_curl=%.2f' % ($runner_s / $curl_s, $window_s / $curl_s))"
goal "runner <= 0.8 x curl" "$runner_s <= 0.8 * $curl_s"
goal "window on Xvfb <= 0.8 x curl" "$window_s <= 0.8 * $curl_s"
goal "runner's peak memory < 24 MiB" "$runner_rss < 24"
goal "window's peak memory < 64 MiB" "$window_rss < 64"
goal "window's longest stall <= 50 ms" "$window_stall <= 50"
exit $failed
