#!/bin/sh
# A year of daily 64 KiB files over an emulated wide-area link: nginx with TLS behind a relay
# (bench/relay.py) that delays each direction by half of a 40 ms round trip and a new connection's
# first bytes by one round trip more, and counts the connections it accepts. Fetched in one run by
# the command-line runner (whole process, the source asking for no pause between files, so that it
# sends its requests ahead on its one connection), one curl process for all URLs, wget -i and
# aria2c -i -j1, each keeping its connection as users run them, and the tools that fetch several
# files at once over several connections: curl --parallel --parallel-max 8 and aria2c -j8.
# Goals: the runner takes at most 0.25 x curl's one sequential process and at most 1.0 x the
# fastest of the parallel ones, over exactly 1 connection against their eight.
# Prints every figure and ratio; exits 1 when a goal is missed.
#   bench/wan.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
#   RTT_MS=40 DAYS=365 ROUNDS=3 set the link, the days and how often each fetch runs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
runner="$build/bin/tessaly-fetch"
. "$here/report.sh"
need_built "$runner"
need_tools curl wget aria2c python3
rtt=${RTT_MS:-40}
days=${DAYS:-365}
rounds=${ROUNDS:-3}
tls="$here/../tests/data/tls"
authority="$tls/authority.pem"
. "$here/nginx.sh"
make_work_dir

relay_pid=
stop_relay() {
    if [ -n "$relay_pid" ]; then
        kill "$relay_pid" 2> /dev/null || true
        wait "$relay_pid" 2> /dev/null || true
        relay_pid=
    fi
}
trap 'stop_relay; stop_nginx; rm -rf "$work"' EXIT

mkdir -p "$work/www/puz"
python3 "$here/../scripts/puzfile.py" "$work/www/puz" 2007-01-01 "$days" 65536
last=$(python3 -c "import datetime; print(datetime.date(2007, 1, 1) + datetime.timedelta(days=$days - 1))")
# nginx reads the key as root before its worker starts; the copy keeps the test data's modes.
cp "$tls/server.pem" "$tls/server.key" "$work/"
start_nginx "$work/nginx" "$work/www" "$work/server.pem" "$work/server.key"
python3 "$here/relay.py" "$nginx_port" "$rtt" "$work/connections" > "$work/relay.port" &
relay_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/relay.port" ] && break
    sleep 0.1
done
relay_port=$(head -n 1 "$work/relay.port")
[ -n "$relay_port" ] || { echo "the relay did not come up" >&2; exit 1; }
base="https://127.0.0.1:$relay_port/puz"
printf 'Bench\t%s\t\twait=0\n' "$base/cs<YY><MM><DD>.puz" > "$work/sources.txt"
url_lists "$base"
cat "$work"/www/puz/* > /dev/null

fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; sync; }
same_files() { diff -r "$work/www/puz" "$work/$1" > /dev/null || { echo "$1: files differ from the served ones" >&2; exit 1; }; }
accepted() { cat "$work/connections"; }

echo "== $days days of 64 KiB over https, ${rtt} ms round trip"
# measure NAME COMMAND...: prints the figure line with the connections the relay accepted for it.
measure() {
    before=$(accepted)
    line=$(python3 "$here/measure.py" "$@")
    echo "$line ${1}_connections=$(($(accepted) - before))"
}
curl_t=; wget_t=; aria_t=; runner_t=; runner_c=; curlp_t=; ariap_t=
for round in $(seq 1 "$rounds"); do
    fresh curl
    line=$(measure curl curl -s --cacert "$authority" -K "$work/curl.cfg"); echo "$line"
    curl_t="$curl_t $(value curl_seconds "$line")"; same_files curl
    fresh wget
    line=$(measure wget wget -q --ca-certificate="$authority" -i "$work/urls.txt" -P "$work/wget"); echo "$line"
    wget_t="$wget_t $(value wget_seconds "$line")"; same_files wget
    fresh aria2c
    line=$(measure aria2c aria2c -q -j1 --ca-certificate="$authority" --auto-file-renaming=false \
        --allow-overwrite=true --file-allocation=none -i "$work/urls.txt" -d "$work/aria2c"); echo "$line"
    aria_t="$aria_t $(value aria2c_seconds "$line")"; same_files aria2c
    fresh curl
    line=$(measure curl_parallel curl -s --no-progress-meter --cacert "$authority" --parallel --parallel-max 8 -K "$work/curl.cfg"); echo "$line"
    curlp_t="$curlp_t $(value curl_parallel_seconds "$line")"; same_files curl
    fresh aria2c
    line=$(measure aria2c_j8 aria2c -q -j8 --ca-certificate="$authority" --auto-file-renaming=false \
        --allow-overwrite=true --file-allocation=none -i "$work/urls.txt" -d "$work/aria2c"); echo "$line"
    ariap_t="$ariap_t $(value aria2c_j8_seconds "$line")"; same_files aria2c
    fresh runner
    line=$(export SSL_CERT_FILE="$authority"; measure runner "$runner" -q --no-proxy --sources "$work/sources.txt" \
        -d "$work/runner" Bench 2007-01-01 "$last"); echo "$line"
    runner_t="$runner_t $(value runner_seconds "$line")"; runner_c="$runner_c $(value runner_connections "$line")"
    same_files runner
done
curl_s=$(median $curl_t); wget_s=$(median $wget_t); aria_s=$(median $aria_t); runner_s=$(median $runner_t)
curlp_s=$(median $curlp_t); ariap_s=$(median $ariap_t)
runner_connections=$(largest $runner_c)
echo "median of $rounds: curl=$curl_s wget=$wget_s aria2c=$aria_s curl_parallel=$curlp_s aria2c_j8=$ariap_s runner=$runner_s; runner's connections at most $runner_connections"
peer=$(python3 -c "print(min($curl_s, $wget_s, $aria_s))")
parallel=$(python3 -c "print(min($curlp_s, $ariap_s))")
python3 -c "print('ratio_runner_to_fastest_sequential_peer=%.2f' % ($runner_s / $peer))"
python3 -c "print('ratio_runner_to_curl_one_process=%.2f' % ($runner_s / $curl_s))"
python3 -c "print('ratio_runner_to_fastest_parallel_peer=%.2f' % ($runner_s / $parallel))"
goal "runner <= 0.25 x curl's one sequential process over ${rtt} ms" "$runner_s <= 0.25 * $curl_s"
goal "runner <= 1.0 x the fastest of curl --parallel-max 8 and aria2c -j8" "$runner_s <= $parallel"
goal "runner uses exactly 1 connection for the run" "$runner_connections == 1"
exit $failed
