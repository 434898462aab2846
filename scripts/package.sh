#!/usr/bin/env bash
# Builds the Debian package build/ordalya_<version>_amd64.deb (CPack, DEB
# generator) from a fresh build. Install it with
#   apt-get install ./build/ordalya_<version>_amd64.deb
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && cpack -G DEB)
ls -l build/ordalya_*_amd64.deb
