# Sourced by the scripts that start servers of their own: a scratch folder ($scratch) and a list
# of the processes they start ($pids), both gone when the script ends.
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
