#!/usr/bin/env bash
# Installs what the build needs, builds Tessaly and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-packages.txt)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j2
exec build-release/bin/tessaly "$@"
