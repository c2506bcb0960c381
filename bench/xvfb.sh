# Sourced by the benchmarks: a real X display for the window, as a user's desktop would give it.
#   start_xvfb    starts Xvfb at 1280x1024x24 and exports DISPLAY; stop_xvfb stops it.
xvfb_pid=

start_xvfb() {
    command -v Xvfb > /dev/null || { echo "Xvfb is needed: bash scripts/bench.sh installs it" >&2; exit 1; }
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$fifo" 2> /dev/null &
    xvfb_pid=$!
    read -r number < "$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
}

stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2> /dev/null || true
        wait "$xvfb_pid" 2> /dev/null || true
        xvfb_pid=
    fi
}
