#!/usr/bin/env bash
# Installs what the build needs, builds Tessaly and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-packages.txt)
cmake --preset release >/dev/null
cmake --build --preset release
exec build-release/bin/tessaly "$@"
