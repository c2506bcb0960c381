#!/usr/bin/env bash
# Installs what the build and the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test; then builds the Debian package from the release
# preset and checks it (lintian, AppStream, its life cycle). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-packages.txt scripts/test-packages.txt scripts/package-packages.txt)
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
bash scripts/package.sh
bash scripts/check-package.sh
