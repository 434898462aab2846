#!/usr/bin/env bash
# Starts a Firebird 3 server on 127.0.0.1:3050 for the tests that stand for
# several workstations, and creates the program's user in it.
#
# The server runs as root so it can open database files that tests create
# anywhere (the packaged service runs as the firebird user and cannot open
# root's files in temporary folders; it is stopped when found running).
# Idempotent: a server already running as root is kept; the user is ensured.
set -euo pipefail

PORT=3050
FB_CONF_DIR=/etc/firebird/3.0
SYSDBA_FILE=$FB_CONF_DIR/SYSDBA.password
APP_USER=KARVO
APP_PASSWORD='##583947'

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

if [ "$(id -u)" -ne 0 ]; then
  echo "firebird-server: run as root" >&2
  exit 1
fi

# a server of the packaged service (user firebird) cannot open the tests' files
for pid in $(pidof fbguard firebird 2>/dev/null || true); do
  owner=$(ps -o user= -p "$pid" 2>/dev/null | tr -d ' ' || true)
  if [ -n "$owner" ] && [ "$owner" != "root" ]; then
    echo "firebird-server: stopping the packaged service (running as $owner)"
    /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
    for _ in $(seq 1 50); do pidof fbguard firebird >/dev/null 2>&1 || break; sleep 0.2; done
    # the service's own processes, by id, when its init script could not stop them
    for p in $(pidof fbguard firebird 2>/dev/null || true); do
      [ "$(ps -o user= -p "$p" 2>/dev/null | tr -d ' ')" = "root" ] || kill "$p" 2>/dev/null || true
    done
    for _ in $(seq 1 50); do pidof fbguard firebird >/dev/null 2>&1 || break; sleep 0.2; done
    break
  fi
done

if ! pidof fbguard >/dev/null 2>&1 && ! pidof firebird >/dev/null 2>&1; then
  echo "firebird-server: starting fbguard as root"
  mkdir -p /run/firebird3.0
  /usr/sbin/fbguard -daemon -forever
fi

for _ in $(seq 1 150); do port_open && break; sleep 0.2; done
if ! port_open; then
  echo "firebird-server: nothing answers on 127.0.0.1:$PORT" >&2
  exit 1
fi

# SYSDBA's password as the package generated it
ISC_PASSWORD=""
# shellcheck disable=SC1090
. "$SYSDBA_FILE"
if [ -z "$ISC_PASSWORD" ]; then
  echo "firebird-server: no SYSDBA password in $SYSDBA_FILE" >&2
  exit 1
fi

# the user is managed from any database attached through the server: a scratch one
work=$(mktemp -d /tmp/ordalya-fbadmin.XXXXXX)
chmod 777 "$work"
trap 'rm -rf "$work"' EXIT
cat > "$work/user.sql" <<SQL
SET BAIL ON;
CREATE DATABASE 'localhost:$work/admin.fdb' USER 'SYSDBA' PASSWORD '$ISC_PASSWORD';
CREATE OR ALTER USER $APP_USER PASSWORD '$APP_PASSWORD' USING PLUGIN Srp;
COMMIT;
GRANT CREATE DATABASE TO USER $APP_USER;
COMMIT;
DROP DATABASE;
SQL
if ! out=$(isql-fb -q -b -i "$work/user.sql" 2>&1); then
  echo "firebird-server: could not create user $APP_USER:" >&2
  echo "$out" >&2
  exit 1
fi

# check: the program's user reaches a database through the server
cat > "$work/check.sql" <<SQL
SET BAIL ON;
CREATE DATABASE 'localhost:$work/check.fdb' USER '$APP_USER' PASSWORD '$APP_PASSWORD' DEFAULT CHARACTER SET UTF8;
SELECT CURRENT_USER FROM RDB\$DATABASE;
DROP DATABASE;
SQL
if ! out=$(isql-fb -q -b -i "$work/check.sql" 2>&1) || ! grep -q "$APP_USER" <<<"$out"; then
  echo "firebird-server: user $APP_USER cannot use the server:" >&2
  echo "$out" >&2
  exit 1
fi
echo "firebird-server: ready on 127.0.0.1:$PORT, user $APP_USER"
