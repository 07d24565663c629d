#!/usr/bin/env bash
# How fast a password guesser that hangs up learns: 200 connections over N
# loopback client addresses (127.20.0.1 onwards) guess the password of one
# account, the right one placed among the guesses at random (one in 50); each
# takes silence within SILENCE_MS after PASS for "wrong" and hangs up. Prints,
# per server and N, the passwords tried a second, the answers read within the
# silence a second, how often the right password was noticed, and the
# guesses learned a second: the answers read a second or, when more, the
# passwords tried a second times the share of right passwords noticed. Each run has a fresh server on a private database, run directory
# and mail directory, in a private network namespace; needs root.
#
#   serverhost/bench/run-guess-bench.sh [server bin dir] [build dir]
#
# The server bin dir (default: <build dir>/bin) may hold other builds of the
# servers, to compare; the guessers come from <build dir>/bench/guess_bench.
# Environment: ADDRESSES (default "2000 5000 50000"), SILENCE_MS (100),
# SECONDS_EACH (20), SERVERS ("sellivo dunmere").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${2:-$root/build}" && pwd)"
bin="$(cd "${1:-$build/bin}" && pwd)"
ADDRESSES=${ADDRESSES:-"2000 5000 50000"}
SILENCE_MS=${SILENCE_MS:-100}
SECONDS_EACH=${SECONDS_EACH:-20}
SERVERS=${SERVERS:-"sellivo dunmere"}

if [ -z "${GUESS_BENCH_INSIDE:-}" ]; then
  exec unshare --net -- env GUESS_BENCH_INSIDE=1 "$0" "$bin" "$build"
fi
ip link set lo up

work="$(mktemp -d /tmp/guess-bench.XXXXXX)"
server=""
stop_server() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  server=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

echo "hang-up guessers: servers of $bin, 200 connections, silence $SILENCE_MS ms, $SECONDS_EACH s a run"
for program in $SERVERS; do
  case "$program" in
    sellivo) port=110 user="USER postmaster" reply="+OK" ;;
    dunmere) port=998 user="USER postmaster" reply="+ User identified. Please enter PASS" ;;
    *) echo "unknown server $program" >&2; exit 2 ;;
  esac
  for addresses in $ADDRESSES; do
    run="$work/$program-$addresses"
    export ODBCSYSINI="$run/odbc" ODBCINI="$run/odbc/odbc.ini"
    export OSTRANE_RUN_DIR="$run/run" OSTRANE_CONFIG_DIR="$run/etc" XDG_CONFIG_HOME="$run/config"
    export OSTRANE_DB="$run/ostrane.db" OSTRANE_SPOOL_DIR="$run/spool" OSTRANE_DOMAIN=bench.test OSTRANE_HOST=bench
    export OSTRANE_ADMIN_PASSWORD=lorvex
    mkdir -p "$ODBCSYSINI" "$OSTRANE_RUN_DIR" "$OSTRANE_CONFIG_DIR"
    touch "$ODBCSYSINI/odbcinst.ini" "$ODBCINI"
    "$root/scripts/setup-datasource.sh" > /dev/null
    "$bin/$program" 2> "$run/$program.err" &
    server=$!
    for _ in $(seq 1 200); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
      sleep 0.05
    done
    printf '%-8s ' "$program"
    "$build/bench/guess_bench" "$port" "$user" "$reply" lorvex "$addresses" "$SILENCE_MS" "$SECONDS_EACH"
    stop_server
    if grep -q -i "sanitizer\|runtime error" "$run/$program.err"; then cat "$run/$program.err" >&2; fi
  done
done
