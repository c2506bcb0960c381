#!/usr/bin/env bash
# Installs what the build needs, builds Tessaly and installs it as a desktop program under the
# prefix given (default ~/.local): the program in bin/, its menu entry, icons and default sources
# under share/. Installing again (to upgrade) never touches a user's own source list: the default
# list goes to share/tessaly/default-sources.txt, and the program copies it to the user's data
# folder only when no list is there.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:-$HOME/.local}"
bash scripts/deps.sh $(cat scripts/build-packages.txt)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j2
cmake --install build-release --prefix "$prefix"
