#!/bin/sh
# Downloads one 1 GiB file from a local nginx, first with Tessaly's HTTP client and then with
# curl, and prints the time ratio, Tessaly's peak memory and its longest event-loop stall.
#   bench/http_download.sh [build folder]      (default: build-bench, configured with
#                                              -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_BENCH=ON)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
client="$build/bench/bench_http_download"
[ -x "$client" ] || { echo "build $client first" >&2; exit 1; }
command -v curl > /dev/null || { echo "curl is needed" >&2; exit 1; }

. "$here/nginx.sh"
make_work_dir

mkdir -p "$work/www"
dd if=/dev/urandom of="$work/www/big.bin" bs=1M count=1024 status=none
start_nginx "$work/nginx" "$work/www"
url="http://127.0.0.1:$nginx_port/big.bin"

# Warm the page cache so neither fetch pays for the first read of the file.
cat "$work/www/big.bin" > /dev/null

tessaly_line=$(${TESSALY_WRAP:-} "$client" "$url" "$work/tessaly.bin")
echo "$tessaly_line"
cmp -s "$work/www/big.bin" "$work/tessaly.bin" || { echo "Tessaly's copy differs from the original" >&2; exit 1; }
rm -f "$work/tessaly.bin"

curl_seconds=$(curl -s -o "$work/curl.bin" -w '%{time_total}' "$url")
echo "curl_seconds=$curl_seconds"
rm -f "$work/curl.bin"

tessaly_seconds=$(echo "$tessaly_line" | sed 's/.*tessaly_seconds=\([0-9.]*\).*/\1/')
python3 -c "print('time_ratio_tessaly_to_curl=%.2f' % ($tessaly_seconds / $curl_seconds))"
