#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the main window after a short run: builds and
# installs Tessaly into a scratch prefix, serves a few dated files from a local web server, starts
# the installed program on a virtual display (Xvfb), types the dates, presses Start, answers the
# folder chooser and takes a picture of the window once the run is over.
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

# The probe below reaches the local server directly, whatever proxy the machine names.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY
. scripts/scratch.sh

cmake --install "$BUILD" --prefix "$scratch/prefix" >/dev/null

# A week of daily files, one day missing, on a local server.
mkdir -p "$scratch/www/daily" "$scratch/downloads"
python3 scripts/puzfile.py "$scratch/www/daily" 2026-03-02 6 4000 --pattern dpYYMMDD --skip-day 4
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$scratch/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)

# A fresh user: the installed program keeps its sources in the user's data folder.
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_DATA_HOME/tessaly" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'Daily Puzzle\thttp://127.0.0.1:%s/daily/dp<YY><MM><DD>.puz\n' "$port" > "$XDG_DATA_HOME/tessaly/sources.txt"
for i in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && break
    sleep 0.1
done

"$scratch/prefix/bin/tessaly" &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Tessaly$' | head -1)
xdotool windowfocus --sync "$window"
sleep 0.5

# The first date's month field, then along the tab order to the last date's year; Return is Start.
xdotool mousemove --window "$window" 45 140 click 1
for value in 3 1 2026 3 7 2026; do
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

for i in $(seq 100); do
    [ "$(ls "$scratch/downloads" | wc -l)" -ge 5 ] && break
    sleep 0.1
done
sleep 1
ls "$scratch/downloads"
mkdir -p docs
import -window "$window" docs/screenshot.png
echo "Wrote $root/docs/screenshot.png"
