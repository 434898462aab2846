#!/usr/bin/env bash
# Configures and builds the project into build/ (RelWithDebInfo, Ninja).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j"$(nproc)"
