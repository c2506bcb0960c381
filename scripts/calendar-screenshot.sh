#!/usr/bin/env bash
# Makes docs/calendar.png, the README's picture of the Calendar, the way a new user gets there:
# builds and installs Tessaly into a scratch prefix, serves last month's daily files (Monday to
# Saturday, one day missing) from a local web server, fetches the month in the installed program on
# a virtual display (Xvfb), deletes two of the files, opens File > Calendar... (on last month, the
# month of the latest day fetched) and takes the picture; then selects the month, presses Fetch
# missing and takes pictures of the calendar and the main window after that run (in $SHOTS, default
# a scratch folder, for a look).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Any release build folder will do (BUILD=build-bench reuses the benchmarks' one).
export BUILD=${BUILD:-build-release}

if [ "${1:-}" != "--inside" ]; then
    bash scripts/deps.sh $(cat scripts/build-packages.txt scripts/screenshot-packages.txt)
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j2
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --inside
fi

. scripts/scratch.sh
shots=${SHOTS:-$scratch/shots}
mkdir -p "$shots"

cmake --install "$BUILD" --prefix "$scratch/prefix" >/dev/null

# Last month, Monday to Saturday, without its 4th.
first=$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m-%d)
last=$(date -d "$(date +%Y-%m-01) -1 day" +%Y-%m-%d)
mkdir -p "$scratch/www/daily" "$scratch/downloads"
days=$(( ($(date -d "$last" +%s) - $(date -d "$first" +%s)) / 86400 + 1 ))
python3 scripts/puzfile.py "$scratch/www/daily" "$first" "$days" 4000 --pattern dpYYMMDD --skip-weekday 7 --skip-day 4
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$scratch/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)

export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_DATA_HOME/tessaly" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'Daily Puzzle\thttp://127.0.0.1:%s/daily/dp<YY><MM><DD>.puz\t\tdays=mon-sat\n' "$port" > "$XDG_DATA_HOME/tessaly/sources.txt"
for i in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && break
    sleep 0.1
done

"$scratch/prefix/bin/tessaly" &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Tessaly$' | head -1)
xdotool windowfocus --sync "$window"
sleep 0.5

# Last month, from its first to its last day; Return is Start.
xdotool mousemove --window "$window" 45 140 click 1
for value in $(date -d "$first" '+%-m %-d %Y') $(date -d "$last" '+%-m %-d %Y'); do
    xdotool key ctrl+a
    xdotool type "$value"
    xdotool key Tab
done
xdotool key shift+Tab Return
chooser=$(xdotool search --sync --onlyvisible --name 'Directory' | head -1)
xdotool windowfocus --sync "$chooser"
xdotool type "$scratch/downloads"
xdotool key Return
sleep 0.5
if xdotool search --onlyvisible --name 'Directory' >/dev/null; then
    xdotool key Return
fi
expected=$(ls "$scratch/www/daily" | wc -l)
# The source pauses a second between files, as by default.
for i in $(seq 600); do
    [ "$(ls "$scratch/downloads" | wc -l)" -ge "$expected" ] && break
    sleep 0.1
done
sleep 1
import -window "$window" "$shots/main-after-month.png"

# Two files go; then File > Calendar..., which opens on the month of the latest day fetched.
ls "$scratch/downloads" | sed -n '8p;15p' | while read -r name; do rm "$scratch/downloads/$name"; echo "deleted $name"; done
xdotool windowfocus --sync "$window"
xdotool key alt+f
sleep 0.3
xdotool key c
calendar=$(xdotool search --sync --onlyvisible --name '^Calendar$' | head -1)
xdotool windowfocus --sync "$calendar"
sleep 0.5
echo "main window: $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
echo "calendar: $(xdotool getwindowgeometry "$calendar" | sed -n 's/.*Geometry: //p')"
mkdir -p docs
import -window "$calendar" docs/calendar.png
cp docs/calendar.png "$shots/calendar-before.png"

# The whole month selected, then Fetch missing (the second button that Tab reaches from the days,
# after Show in Folder).
xdotool key Home shift+End
sleep 0.3
import -window "$calendar" "$shots/calendar-selected.png"
xdotool key Tab Tab space
for i in $(seq 300); do
    [ "$(ls "$scratch/downloads" | wc -l)" -ge "$expected" ] && break
    sleep 0.1
done
sleep 1
import -window "$calendar" "$shots/calendar-after.png"
xdotool windowraise "$window"
sleep 0.5
import -window "$window" "$shots/main-after-fetch-missing.png"
ls "$scratch/downloads" | wc -l | sed "s/^/files in the folder now (of $expected on the server): /"
echo "Wrote $root/docs/calendar.png; pictures of the steps in $shots"
