#!/usr/bin/env bash
# Creates a fresh Firebird database from the scripts in db/ with the embedded
# engine (no server needed).
#   scripts/create-db.sh coletas|quorvel <path.fdb> [--demo]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:?usage: create-db.sh coletas|quorvel <path.fdb> [--demo]}"
path="${2:?usage: create-db.sh coletas|quorvel <path.fdb> [--demo]}"
demo="${3:-}"

case "$kind" in coletas|quorvel) ;; *) echo "unknown database kind: $kind" >&2; exit 2 ;; esac
[ -e "$path" ] && { echo "$path already exists" >&2; exit 1; }
mkdir -p "$(dirname "$path")"
path="$(cd "$(dirname "$path")" && pwd)/$(basename "$path")"

user=KARVO
password='##583947'
quoted_path=${path//\'/\'\'}

echo "CREATE DATABASE '$quoted_path' USER '$user' PASSWORD '$password' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;" \
  | isql-fb -q -b
# a scratch/demo database needs no synchronous writes; loading is much faster
gfix -write async -user "$user" "$path"
isql-fb -q -b -ch UTF8 -user "$user" -i "$ROOT/db/$kind.sql" "$path"
if [ "$demo" = "--demo" ]; then
  isql-fb -q -b -ch UTF8 -user "$user" -i "$ROOT/db/${kind}_demo.sql" "$path"
fi
echo "created $path"
