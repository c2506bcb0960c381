#!/usr/bin/env bash
# Installs what the benchmarks need, builds the release benchmarks and runs them all; each one
# prints its ratios against curl and wget (and aria2c over the emulated wide-area link) and fails
# when a goal is missed.
#   bash scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-packages.txt scripts/bench-packages.txt)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF -DTESSALY_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2
status=0
for bench in bench/http_download.sh bench/download_run.sh bench/history.sh bench/wan.sh bench/everyday.sh bench/content_memory.sh; do
    echo "### $bench"
    sh "$bench" build-bench || status=1
done
exit $status
