#!/usr/bin/env bash
# Installs the dependencies, builds, creates the local demo databases (embedded
# engine, no server) under build/demo/ and starts the program against them.
# Demo databases are kept between runs; delete build/demo/ to start afresh.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh
bash scripts/build.sh

DEMO="$ROOT/build/demo"
mkdir -p "$DEMO"
if [ -f "$DEMO/coletas.fdb" ]; then
  # fresh positions so the real-time map still shows trucks on the road
  isql-fb -q -b -ch UTF8 -user KARVO -i db/coletas_demo_live.sql "$DEMO/coletas.fdb" \
    || echo "demo: positions not refreshed (is the demo already open?)" >&2
else
  bash scripts/create-db.sh coletas "$DEMO/coletas.fdb" --demo
fi
if [ ! -f "$DEMO/quorvel.fdb" ]; then
  bash scripts/create-db.sh quorvel "$DEMO/quorvel.fdb" --demo
fi

BIN="$ROOT/build/bin"
mkdir -p "$BIN"
INI="$BIN/Config_Ordalya.ini"
cat > "$INI" <<INI
[BaseQuorvel]
Base=$DEMO/quorvel.fdb

[BaseColetas]
Base=$DEMO/coletas.fdb
INI
echo "demo: databases in $DEMO, configuration in $INI"
echo "demo: log in as ADMIN with password 1234"

EXE="$BIN/ordalya"
if [ ! -x "$EXE" ]; then
  echo "demo: $EXE was not built" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display found; running under xvfb-run" >&2
  exec xvfb-run -a "$EXE"
fi
exec "$EXE"
