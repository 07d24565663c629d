#!/usr/bin/env bash
# Creates the mail database and its ODBC data source "Ostrane" for a first run.
#
# - Registers the SQLite3 ODBC driver by its library path as "Ostrane SQLite3"
#   and the system data source "Ostrane" (odbcinst); an existing driver entry or
#   data source of those names is left alone.
# - Creates the database file with the schema and a first installation's rows:
#   [System] (host name, 127.0.0.1, the name server, event logging on),
#   [Admin] (queue directory, queue retry every 5 minutes), [Ports] SMTP 25,
#   POP3 110, Admin 998, and one domain bound to 127.0.0.1 with the accounts
#   "postmaster" and "root". An existing database file keeps its rows; what
#   later versions of the schema add (records/upgrade.sql) is made in it once.
# - The name server is the first IPv4 "nameserver" of /etc/resolv.conf; corvane
#   asks it over TCP (systemd-resolved's 127.0.0.53 answers over TCP). Without
#   one it is 127.0.0.1, with a warning; one that does not take a TCP
#   connection on port 53 is kept, with a warning.
# - The administrator and both accounts get one password: OSTRANE_ADMIN_PASSWORD
#   when set, else one made at random. It is printed once and written to
#   $OSTRANE_CONFIG_DIR/admin-password, readable by root only.
# - Creates the queue directory and the domain's mailbox directory.
# Running it again changes nothing.
#
# --no-rows: only the driver, the data source and the database with the empty
# schema: no rows, no directories, no password file. The installation wizard
# kestrin then writes a first configuration of your choosing.
#
# Environment (all optional):
#   OSTRANE_DB          database file              (default /var/lib/ostrane/ostrane.db)
#   OSTRANE_SPOOL_DIR   queue and mailboxes        (default /var/spool/ostrane: queue/ and mail/<domain>/)
#   OSTRANE_DOMAIN      the first mail domain      (default localhost)
#   OSTRANE_HOST        [System] host: the domain of bounces (default: hostname -f)
#   OSTRANE_CONFIG_DIR  where the password file goes (default /etc/ostrane)
#   OSTRANE_ADMIN_PASSWORD  the first password     (default: made at random)
#   ODBCSYSINI          directory of odbcinst.ini and odbc.ini (unixODBC's default: /etc)
set -euo pipefail

rows=1
for arg in "$@"; do
  case "$arg" in
    --no-rows) rows=0 ;;
    *) echo "usage: setup-datasource.sh [--no-rows]" >&2; exit 64 ;;
  esac
done

here="$(cd "$(dirname "$0")" && pwd)"
records="$here/../records"
db="${OSTRANE_DB:-/var/lib/ostrane/ostrane.db}"
spool="${OSTRANE_SPOOL_DIR:-/var/spool/ostrane}"
domain="${OSTRANE_DOMAIN:-localhost}"
host="${OSTRANE_HOST:-$(hostname -f 2>/dev/null || hostname)}"
queue_dir="$spool/queue"
mail_dir="$spool/mail/$domain"
config_dir="${OSTRANE_CONFIG_DIR:-/etc/ostrane}"
password_file="$config_dir/admin-password"

case "$domain" in
  ''|*/*|.|..) echo "setup-datasource: bad domain name '$domain'" >&2; exit 1 ;;
esac
for value in "$db" "$spool" "$domain" "$host" "$config_dir"; do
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
if [ -e "$db" ]; then
  if [ "$rows" = 1 ]; then mkdir -p "$queue_dir" "$mail_dir"; fi
  # What later versions of the schema add (records/upgrade.sql) is made once;
  # the rows are left alone.
  objects() { sqlite3 -bail "$db" "SELECT count(*) FROM sqlite_master"; }
  before="$(objects)"
  sqlite3 -bail -cmd ".timeout 10000" "$db" <"$records/upgrade.sql" >/dev/null
  if [ "$(objects)" != "$before" ]; then echo "database $db brought up to date (records/upgrade.sql)"; fi
  echo "database $db exists; left alone"
  exit 0
fi

mkdir -p "$(dirname "$db")"
tmp="$db.new.$$"
trap 'rm -f "$tmp" "$tmp-wal" "$tmp-shm"' EXIT

if [ "$rows" = 0 ]; then
  sqlite3 -bail "$tmp" <"$records/schema.sql" >/dev/null
  mv "$tmp" "$db"
  echo "created database $db with the schema and no rows; run kestrin to configure it"
  exit 0
fi
mkdir -p "$queue_dir" "$mail_dir"

# The first IPv4 name server of resolv.conf, and whether it takes a TCP connection.
name_server=""
if [ -r /etc/resolv.conf ]; then
  name_server="$(awk '$1 == "nameserver" && $2 ~ /^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$/ { print $2; exit }' /etc/resolv.conf)"
fi
if [ -z "$name_server" ]; then
  name_server="127.0.0.1"
  echo "setup-datasource: warning: no IPv4 name server in /etc/resolv.conf; using 127.0.0.1 (change it with the NS command of dunmere)" >&2
elif ! timeout 3 bash -c "exec 3<>/dev/tcp/$name_server/53" 2>/dev/null; then
  echo "setup-datasource: warning: name server $name_server does not answer over TCP on port 53; corvane needs TCP to find mail hosts" >&2
fi

# One password for the administrator and the two accounts.
if [ -n "${OSTRANE_ADMIN_PASSWORD:-}" ]; then
  password="$OSTRANE_ADMIN_PASSWORD"
else
  password="$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16 || true)"
fi
case "$password" in
  *[[:space:]]*|'') echo "setup-datasource: the password must be one word without blanks" >&2; exit 1 ;;
esac
if [ "${#password}" -gt 255 ]; then echo "setup-datasource: the password is too long" >&2; exit 1; fi

{
  cat "$records/schema.sql"
  sed -e "s|@HOST@|$(sql_text "$host")|g" \
      -e "s|@HOST_IP@|127.0.0.1|g" \
      -e "s|@NAME_SERVER@|$(sql_text "$name_server")|g" \
      -e "s|@PASSWORD@|$(sql_text "$password")|g" \
      -e "s|@CHECK_QUE@|5|g" \
      -e "s|@QUEUE_DIR@|$(sql_text "$queue_dir")|g" \
      -e "s|@SMTP_PORT@|25|g" \
      -e "s|@DOMAIN@|$(sql_text "$domain")|g" \
      -e "s|@DOMAIN_IP@|127.0.0.1|g" \
      -e "s|@DOMAIN_DIR@|$(sql_text "$mail_dir")|g" \
      "$records/seed.sql"
} | sqlite3 -bail "$tmp" >/dev/null

mkdir -p "$config_dir"
( umask 077; printf '%s\n' "$password" >"$password_file.new" && mv "$password_file.new" "$password_file" )
mv "$tmp" "$db"
echo "created database $db (domain $domain, mailboxes $mail_dir, queue $queue_dir, name server $name_server)"
echo "password of the administrator \"postmaster\" and of the accounts postmaster@$domain and root@$domain: $password"
echo "(kept in $password_file, readable by root only)"
