#!/usr/bin/env bash
# Installs what the build and the packaging need, builds Tessaly from the release preset (into
# build-release) and makes the Debian package build-release/tessaly_VERSION_ARCH.deb with cpack.
# `sudo apt install ./build-release/tessaly_*.deb` then installs it with its dependencies;
# scripts/check-package.sh checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh $(cat scripts/build-packages.txt scripts/package-packages.txt)
# Configured for the prefix the package installs into, as Debian builds its packages: the runner's
# module then goes to /usr/lib/<multiarch>/tessaly, the path from /usr/bin the runner is built with.
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build --preset release
# Only the package made now is left in the folder, for the checks to find.
rm -f build-release/tessaly_*.deb
(cd build-release && cpack -G DEB)
