#!/usr/bin/env bash
# Installs the dependencies, builds, starts the loopback Firebird server and
# runs every test. The exit code is CTest's.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/firebird-server.sh

export ORDALYA_TEST_SERVER=localhost
export QT_QPA_PLATFORM=offscreen
set +e
ctest --test-dir build --output-on-failure
rc=$?
exit $rc
