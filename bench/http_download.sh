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
nginx=${NGINX:-/usr/sbin/nginx}

work=$(mktemp -d)
nginx_pid=
cleanup() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2> /dev/null || true
        wait "$nginx_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/www" "$work/logs" "$work/tmp"
dd if=/dev/urandom of="$work/www/big.bin" bs=1M count=1024 status=none
# nginx's workers may run as another user; let them read the file.
chmod 755 "$work" "$work/www"
chmod 644 "$work/www/big.bin"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
cat > "$work/nginx.conf" << CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    sendfile on;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
url="http://127.0.0.1:$port/big.bin"
for _ in $(seq 1 100); do
    curl -s -o /dev/null -r 0-0 "$url" && break
    sleep 0.1
done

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
