#!/usr/bin/env bash
# Installs what is needed, builds the three servers and the console (an
# optimised build of the programs only; scripts/test.sh builds and runs the
# tests), creates the default data source "Ostrane" (an SQLite file) with a first
# installation's rows, and starts the servers, each as a program in the
# background, then the console when there is a display.
#
# After starting a server it waits (at most OSTRANE_START_WAIT seconds, default
# 10) until the server's port accepts connections. A server that ends instead,
# or does not listen in time, is reported as
#   corvane: not listening on 25: <what the server said>
# and the script exits non-zero. A server that already runs is reported as such
# and left alone. Each server's standard error goes to <run directory>/<name>.log;
# a start writes to <name>.log.starting first, which replaces the log only when
# the server it belongs to runs (or failed to start), so that the log of a
# server that already runs is never emptied.
#
# OSTRANE_BIN_DIR set: the programs there are started as they are (nothing is
# installed or built).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${OSTRANE_BIN_DIR:-}" ]; then
  scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target corvane sellivo dunmere vyn
fi
# The run directory is shared by every user's programs: the servers run as root,
# a console may run as another user and must still register its window and read
# the debug channel there. Sticky and world-writable, like /tmp. Each program
# keeps its locks and service files in its user's own directory inside
# (user-<uid>, mode 0700), which it makes itself.
run_dir="${OSTRANE_RUN_DIR:-/run/ostrane}"
for dir in "$run_dir" "$run_dir/windows"; do
  mkdir -p "$dir"
  chmod 1777 "$dir"
done
bin="${OSTRANE_BIN_DIR:-$PWD/build/bin}"
wait_seconds="${OSTRANE_START_WAIT:-10}"
scripts/setup-datasource.sh

# The SMTP port is the [Ports] row "SMTP" of the data source, else 25.
smtp_port() {
  local port
  port="$(echo "SELECT Num FROM Ports WHERE Name = 'SMTP' ORDER BY ID LIMIT 1" |
            isql -b -d'|' Ostrane 2>/dev/null | tr -dc '0-9' || true)"
  echo "${port:-25}"
}

# Whether process $2 listens on port $1 (another program on that port does not count).
listening() { ss -Hltnp "sport = :$1" 2>/dev/null | grep -q "pid=$2,"; }

failed=0
for server in corvane sellivo dunmere; do
  case "$server" in
    corvane) port="$(smtp_port)" ;;
    sellivo) port=110 ;;
    dunmere) port=998 ;;
  esac
  log="$run_dir/$server.log"
  start_log="$log.starting"
  # Made under a fresh name and renamed over whatever another user may have
  # left under this one (a link is replaced, never written through).
  fresh="$(mktemp "$run_dir/.$server.log.XXXXXX")"
  chmod 644 "$fresh"
  mv -fT "$fresh" "$start_log"
  setsid "$bin/$server" </dev/null >/dev/null 2>>"$start_log" &
  pid=$!
  deadline=$((SECONDS + wait_seconds))
  while kill -0 "$pid" 2>/dev/null && ! listening "$port" "$pid" && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  if listening "$port" "$pid"; then
    # The server keeps writing to the file under its new name.
    mv -fT "$start_log" "$log"
    echo "started $server (pid $pid, port $port)"
    continue
  fi
  said="$(tail -n 1 "$start_log")"
  if [[ "$said" == *"Another instance is already running"* ]]; then
    rm -f "$start_log"
    echo "$server: already running${said##*running}"
    continue
  fi
  mv -fT "$start_log" "$log"
  if kill -0 "$pid" 2>/dev/null; then said="${said:-no listener after $wait_seconds s}"; fi
  echo "$server: not listening on $port: ${said:-it ended without a word}" >&2
  failed=1
done
# The console is a windowed program: only with a display to show it on.
if [ -x "$bin/vyn" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/vyn" &
  echo "started vyn (pid $!)"
fi
exit "$failed"
