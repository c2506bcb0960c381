#!/usr/bin/env bash
# Installs clang, builds the libFuzzer targets and runs each for SECONDS (default 60).
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh $(cat scripts/build-packages.txt scripts/fuzz-packages.txt)
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_BUILD_FUZZERS=ON \
    -DTESSALY_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2
for fuzzer in build-fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    echo "### $fuzzer"
    corpus="build-fuzz/corpus/$(basename "$fuzzer")"
    mkdir -p "$corpus"
    dict=()
    case "$(basename "$fuzzer")" in
    fuzz_ResponseReader | fuzz_HttpReceive) dict=(-dict=fuzz/http.dict) ;;
    esac
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" "$corpus"
done
