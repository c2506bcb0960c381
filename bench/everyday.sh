#!/bin/sh
# The everyday job on loopback: a year of real 4 KiB daily puzzle files from one local nginx, the
# source's options only wait=0 (so the content check, the repeat check and the history are on as
# users have them, and the requests are pipelined), fetched by the runner as a whole process, by one
# curl process and by wget -i, both keeping their connection. Then one day as a whole process, the
# runner against curl.
# Goals: the year within 1.0 x the faster of curl and wget; the one day within 1.1 x curl.
# Prints every figure and ratio; exits 1 when a goal is missed.
#   bench/everyday.sh [build folder]      (default: build-bench; scripts/bench.sh builds it)
#   ROUNDS=5 DAY_ROUNDS=30 set how often each fetch runs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
runner="$build/bin/tessaly-fetch"
. "$here/report.sh"
need_built "$runner"
need_tools curl wget python3
rounds=${ROUNDS:-5}
day_rounds=${DAY_ROUNDS:-30}
. "$here/nginx.sh"
make_work_dir

fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; sync; }
same_files() { diff -r "$work/www/puz" "$work/$1" > /dev/null || { echo "$1: files differ from the served ones" >&2; exit 1; }; }

mkdir -p "$work/www/puz"
python3 "$here/../scripts/puzfile.py" "$work/www/puz" 2007-01-01 365 4096
start_nginx "$work/nginx" "$work/www"
base="http://127.0.0.1:$nginx_port/puz"
printf 'Bench\t%s\t\twait=0\n' "$base/cs<YY><MM><DD>.puz" > "$work/sources.txt"
url_lists "$base"
cat "$work"/www/puz/* > /dev/null

echo "== 365 real puzzle files of 4 KiB, checks and history on"
curl_t=; wget_t=; runner_t=
for round in $(seq 1 "$rounds"); do
    fresh curl
    line=$(python3 "$here/measure.py" curl curl -s -K "$work/curl.cfg"); echo "$line"
    curl_t="$curl_t $(value curl_seconds "$line")"; same_files curl
    fresh wget
    line=$(python3 "$here/measure.py" wget wget -q -i "$work/urls.txt" -P "$work/wget"); echo "$line"
    wget_t="$wget_t $(value wget_seconds "$line")"; same_files wget
    fresh runner
    rm -rf "$XDG_DATA_HOME"
    line=$(python3 "$here/measure.py" runner "$runner" -q --no-proxy --sources "$work/sources.txt" \
        -d "$work/runner" Bench 2007-01-01 2007-12-31); echo "$line"
    runner_t="$runner_t $(value runner_seconds "$line")"; same_files runner
done
curl_s=$(median $curl_t); wget_s=$(median $wget_t); runner_s=$(median $runner_t)
peer=$(python3 -c "print(min($curl_s, $wget_s))")
echo "median of $rounds: curl=$curl_s wget=$wget_s runner=$runner_s"
python3 -c "print('ratio_year_runner_to_faster_peer=%.2f' % ($runner_s / $peer))"

echo "== one day, whole process"
day="$base/cs070409.puz"
curl_d=; runner_d=
for round in $(seq 1 "$day_rounds"); do
    fresh curl
    line=$(python3 "$here/measure.py" curl curl -s -o "$work/curl/cs070409.puz" "$day")
    curl_d="$curl_d $(value curl_seconds "$line")"
    fresh runner
    line=$(python3 "$here/measure.py" runner "$runner" -q --no-proxy --sources "$work/sources.txt" \
        -d "$work/runner" Bench 2007-04-09)
    runner_d="$runner_d $(value runner_seconds "$line")"
done
curl_ds=$(median $curl_d); runner_ds=$(median $runner_d)
echo "median of $day_rounds: curl=$curl_ds runner=$runner_ds"
python3 -c "print('ratio_day_runner_to_curl=%.2f' % ($runner_ds / $curl_ds))"
goal "the year within 1.0 x the faster of curl and wget" "$runner_s <= $peer"
goal "one day within 1.1 x curl" "$runner_ds <= 1.1 * $curl_ds"
exit $failed
