#!/usr/bin/env bash
# Creates the mail database and its ODBC data source "Ostrane" for a first run.
#
# - Registers the SQLite3 ODBC driver by its library path as "Ostrane SQLite3"
#   and the system data source "Ostrane" (odbcinst); an existing driver entry or
#   data source of those names is left alone.
# - Creates the database file with the schema and a first installation's rows:
#   [System] (host name, 127.0.0.1, name server 127.0.0.1, event logging on),
#   [Admin] (queue directory, queue retry every 5 minutes), [Ports] SMTP 25,
#   POP3 110, Admin 998, and one domain bound to 127.0.0.1 with the accounts
#   "postmaster" and "root" (password "lorvex"). An existing database file is
#   left alone.
# - Creates the queue directory and the domain's mailbox directory.
# Running it again changes nothing.
#
# Environment (all optional):
#   OSTRANE_DB          database file              (default /var/lib/ostrane/ostrane.db)
#   OSTRANE_SPOOL_DIR   queue and mailboxes        (default /var/spool/ostrane: queue/ and mail/<domain>/)
#   OSTRANE_DOMAIN      the first mail domain      (default localhost)
#   OSTRANE_HOST        host name in banners       (default: hostname -f)
#   ODBCSYSINI          directory of odbcinst.ini and odbc.ini (unixODBC's default: /etc)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
records="$here/../records"
db="${OSTRANE_DB:-/var/lib/ostrane/ostrane.db}"
spool="${OSTRANE_SPOOL_DIR:-/var/spool/ostrane}"
domain="${OSTRANE_DOMAIN:-localhost}"
host="${OSTRANE_HOST:-$(hostname -f 2>/dev/null || hostname)}"
queue_dir="$spool/queue"
mail_dir="$spool/mail/$domain"

case "$domain" in
  ''|*/*|.|..) echo "setup-datasource: bad domain name '$domain'" >&2; exit 1 ;;
esac
for value in "$db" "$spool" "$domain" "$host"; do
  if [[ "$value" == *$'\n'* ]]; then echo "setup-datasource: values must be one line" >&2; exit 1; fi
done

driver_lib=""
for candidate in /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so /usr/lib/*/odbc/libsqlite3odbc.so; do
  if [ -f "$candidate" ]; then driver_lib="$candidate"; break; fi
done
if [ -z "$driver_lib" ]; then
  echo "setup-datasource: libsqlite3odbc.so not found (install libsqliteodbc)" >&2
  exit 1
fi

# Threading 2: unixODBC serialises the calls of each connection only. Level 3
# would serialise every call of the process, so one session thread waiting for
# another program's write lock would stall every other thread's database use.
if ! odbcinst -q -d -n "Ostrane SQLite3" >/dev/null 2>&1; then
  odbcinst -i -d -r >/dev/null <<INI
[Ostrane SQLite3]
Description = SQLite3 ODBC driver for the Ostrane mail database
Driver = $driver_lib
Setup = $driver_lib
Threading = 2
INI
  echo "registered ODBC driver \"Ostrane SQLite3\" ($driver_lib)"
fi

# Timeout: milliseconds the driver waits for another program's write lock.
# NoCreat: a missing database file is an error, never a new empty database.
if ! odbcinst -q -s -l -n Ostrane >/dev/null 2>&1; then
  odbcinst -i -s -l -r >/dev/null <<INI
[Ostrane]
Description = Ostrane mail database
Driver = Ostrane SQLite3
Database = $db
Timeout = 10000
NoCreat = 1
INI
  echo "registered system data source \"Ostrane\" ($db)"
fi

# Text for seed.sql's placeholders: single quotes doubled for SQL, then escaped
# for sed's replacement.
sql_text() {
  local v="${1//\'/\'\'}"
  v="${v//\\/\\\\}"
  v="${v//&/\\&}"
  v="${v//|/\\|}"
  printf '%s' "$v"
}

umask 027
mkdir -p "$queue_dir" "$mail_dir"
if [ -e "$db" ]; then
  echo "database $db exists; left alone"
  exit 0
fi
mkdir -p "$(dirname "$db")"
tmp="$db.new.$$"
trap 'rm -f "$tmp" "$tmp-wal" "$tmp-shm"' EXIT
{
  cat "$records/schema.sql"
  sed -e "s|@HOST@|$(sql_text "$host")|g" \
      -e "s|@HOST_IP@|127.0.0.1|g" \
      -e "s|@NAME_SERVER@|127.0.0.1|g" \
      -e "s|@CHECK_QUE@|5|g" \
      -e "s|@QUEUE_DIR@|$(sql_text "$queue_dir")|g" \
      -e "s|@SMTP_PORT@|25|g" \
      -e "s|@DOMAIN@|$(sql_text "$domain")|g" \
      -e "s|@DOMAIN_IP@|127.0.0.1|g" \
      -e "s|@DOMAIN_DIR@|$(sql_text "$mail_dir")|g" \
      "$records/seed.sql"
} | sqlite3 -bail "$tmp" >/dev/null
mv "$tmp" "$db"
echo "created database $db (domain $domain, mailboxes $mail_dir, queue $queue_dir)"
