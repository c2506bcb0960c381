#!/bin/sh
# A year of daily 64 KiB files fetched by a real main window (offscreen), then the same URLs by
# one curl process and by wget, from the same local nginx in the same run: prints the time
# ratios. Then a 10,000-day run of small files, comparing the time per day at its end with the
# time per day at its start (the log must not make a long run slower and slower).
#   bench/download_run.sh [build folder]      (default: build-bench, configured with
#                                              -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_BENCH=ON)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-bench"}
runner="$build/bench/bench_download_run"
[ -x "$runner" ] || { echo "build $runner first" >&2; exit 1; }
for tool in curl wget python3; do
    command -v $tool > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done
. "$here/nginx.sh"
make_work_dir

# days FIRST_ISO COUNT SIZE: writes COUNT daily files of SIZE random bytes and the list of their URLs.
make_days() {
    python3 - "$work/www/puz" "$1" "$2" "$3" << 'PY'
import datetime, os, sys
folder, first, count, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
os.makedirs(folder, exist_ok=True)
day = datetime.date.fromisoformat(first)
for _ in range(count):
    with open(os.path.join(folder, day.strftime("cs%y%m%d.puz")), "wb") as f:
        f.write(b"PUZ\n" + os.urandom(size - 4))
    day += datetime.timedelta(days=1)
PY
}

seconds() { python3 -c 'import time; print("%.6f" % time.time())'; }

mkdir -p "$work/www/puz"
make_days 2007-01-01 365 65536
start_nginx "$work/nginx" "$work/www"
base="http://127.0.0.1:$nginx_port/puz"
template="$base/cs<YY><MM><DD>.puz"
cat "$work"/www/puz/* > /dev/null

echo "== 365 days of 64 KiB"
mkdir -p "$work/tessaly" "$work/curl" "$work/wget"
start=$(seconds)
"$runner" "$template" 1/1/2007 12/31/2007 "$work/tessaly"
tessaly=$(python3 -c "print($(seconds) - $start)")
diff -r "$work/www/puz" "$work/tessaly" > /dev/null || { echo "Tessaly's files differ from the served ones" >&2; exit 1; }

ls "$work/www/puz" | sed "s|^|$base/|" > "$work/urls.txt"
: > "$work/curl.cfg"
for name in $(ls "$work/www/puz"); do
    printf 'url = "%s/%s"\noutput = "%s/curl/%s"\n' "$base" "$name" "$work" "$name" >> "$work/curl.cfg"
done
start=$(seconds)
curl -s -K "$work/curl.cfg"
curl_s=$(python3 -c "print($(seconds) - $start)")

start=$(seconds)
wget -q -i "$work/urls.txt" -P "$work/wget"
wget_s=$(python3 -c "print($(seconds) - $start)")

python3 -c "print('tessaly_seconds=%.3f curl_seconds=%.3f wget_seconds=%.3f' % ($tessaly, $curl_s, $wget_s))"
python3 -c "print('ratio_tessaly_to_curl=%.2f ratio_tessaly_to_wget=%.2f' % ($tessaly / $curl_s, $tessaly / $wget_s))"

echo "== 10,000 days of 1 KiB"
stop_nginx
rm -rf "$work/www/puz" "$work/tessaly"
mkdir -p "$work/www/puz" "$work/tessaly"
make_days 2000-01-01 10000 1024
start_nginx "$work/nginx" "$work/www"
last=$(python3 -c 'import datetime; d = datetime.date(2000, 1, 1) + datetime.timedelta(days=9999); print("%d/%d/%d" % (d.month, d.day, d.year))')
"$runner" "http://127.0.0.1:$nginx_port/puz/cs<YY><MM><DD>.puz" 1/1/2000 "$last" "$work/tessaly"
