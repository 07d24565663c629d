#!/usr/bin/env bash
# Retrieve-and-delete throughput of sellivo: 200 mailboxes of 100 messages of
# 4 KiB, emptied over 1, 8 and 32 parallel POP3 sessions (each mailbox by one
# session: RETR and DELE of every message, then QUIT, which rewrites the mailbox
# with its flushes). Runs in a private network namespace with a private
# database, run directory and mail directory; needs root.
#
#   pop3/bench/run-bench.sh [build dir]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
ACCOUNTS=${ACCOUNTS:-200}
MESSAGES=${MESSAGES:-100}
BYTES=${BYTES:-4096}
SESSIONS=${SESSIONS:-"1 8 32"}

if [ -z "${POP3_BENCH_INSIDE:-}" ]; then
  exec unshare --net -- env POP3_BENCH_INSIDE=1 "$0" "$build"
fi
ip link set lo up

work="$(mktemp -d /tmp/pop3-bench.XXXXXX)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
export OSTRANE_RUN_DIR="$work/run" OSTRANE_CONFIG_DIR="$work/etc" XDG_CONFIG_HOME="$work/config"
export OSTRANE_DB="$work/ostrane.db" OSTRANE_SPOOL_DIR="$work/spool" OSTRANE_DOMAIN=bench.test OSTRANE_HOST=bench
mkdir -p "$ODBCSYSINI" "$OSTRANE_RUN_DIR" "$OSTRANE_CONFIG_DIR"
touch "$ODBCSYSINI/odbcinst.ini" "$ODBCINI"
"$root/scripts/setup-datasource.sh" > /dev/null
maildir="$work/spool/mail/bench.test"
{
  echo "BEGIN;"
  for i in $(seq 1 "$ACCOUNTS"); do
    printf "INSERT INTO [Users] ([UserName], [Password]) VALUES ('user%03d', 'bench');\n" "$i"
    echo "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 1);"
  done
  echo "COMMIT;"
} | sqlite3 "$OSTRANE_DB"

"$build/bin/sellivo" 2> "$work/sellivo.err" &
server=$!
for _ in $(seq 1 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/110) 2>/dev/null; then break; fi
  sleep 0.05
done

echo "sellivo retrieve-and-delete: $ACCOUNTS mailboxes x $MESSAGES messages x $BYTES bytes"
for m in $SESSIONS; do
  "$build/pop3/bench/pop3_bench" prepare "$maildir" "$ACCOUNTS" "$MESSAGES" "$BYTES"
  sync
  "$build/pop3/bench/pop3_bench" run 127.0.0.1 bench.test "$ACCOUNTS" "$m" bench
done
if [ -s "$work/sellivo.err" ]; then cat "$work/sellivo.err" >&2; fi
