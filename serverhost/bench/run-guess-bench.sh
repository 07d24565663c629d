#!/usr/bin/env bash
# How fast a password guesser that hangs up learns: 200 connections over N
# loopback client addresses (127.20.0.1 onwards) guess the password of one
# account, the right one placed among the guesses at random (one in 50); each
# takes silence within SILENCE_MS after PASS for "wrong" and hangs up. Prints,
# per server and N, the passwords tried a second, the answers read within the
# silence a second, how often the right password was noticed, and the
# guesses learned a second: the answers read a second or, when more, the
# passwords tried a second times the share of right passwords noticed.
#
# Then what a guesser that sends one more line behind its password before
# hanging up leaves behind: LINE_CONNECTIONS connections (50) over 5,000
# addresses send PASS, then NOOP after LINE_SILENCE_MS (10 ms), then hang up,
# for LINE_SECONDS (15). Prints the server's threads, open descriptors and
# connections in CLOSE-WAIT when the guessers stop and 15 s later, and how
# long the owner's right password from a new address waited for its answer
# (asked 5 s before the guessers stop, at most 60 s).
#
# Each run has a fresh server on a private database, run directory and mail
# directory, in a private network namespace; needs root.
#
#   serverhost/bench/run-guess-bench.sh [server bin dir] [build dir]
#
# The server bin dir (default: <build dir>/bin) may hold other builds of the
# servers, to compare; the guessers come from <build dir>/bench/guess_bench.
# Environment: PARTS ("silence line"), ADDRESSES (default "2000 5000 50000"),
# SILENCE_MS (100), SECONDS_EACH (20), SERVERS ("sellivo dunmere"),
# LINE_CONNECTIONS (50), LINE_SILENCE_MS (10), LINE_SECONDS (15).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${2:-$root/build}" && pwd)"
bin="$(cd "${1:-$build/bin}" && pwd)"
PARTS=${PARTS:-"silence line"}
ADDRESSES=${ADDRESSES:-"2000 5000 50000"}
SILENCE_MS=${SILENCE_MS:-100}
SECONDS_EACH=${SECONDS_EACH:-20}
SERVERS=${SERVERS:-"sellivo dunmere"}
LINE_CONNECTIONS=${LINE_CONNECTIONS:-50}
LINE_SILENCE_MS=${LINE_SILENCE_MS:-10}
LINE_SECONDS=${LINE_SECONDS:-15}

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

# Sets port, user and reply for server $1.
server_case() {
  case "$1" in
    sellivo) port=110 user="USER postmaster" reply="+OK" ;;
    dunmere) port=998 user="USER postmaster" reply="+ User identified. Please enter PASS" ;;
    *) echo "unknown server $1" >&2; exit 2 ;;
  esac
}

# Starts server $1 on a fresh installation in directory $2 and waits until it listens.
start_server() {
  local program="$1" run="$2"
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
}

finish_server() {
  local program="$1" run="$2"
  stop_server
  if grep -q -i "sanitizer\|runtime error" "$run/$program.err"; then cat "$run/$program.err" >&2; fi
}

# The server's threads, open descriptors and the namespace's connections in CLOSE-WAIT.
server_figures() {
  local threads descriptors closeWait
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$server/status")
  descriptors=$(find "/proc/$server/fd" -mindepth 1 -maxdepth 1 | wc -l)
  closeWait=$(awk '$4 == "08"' /proc/net/tcp | wc -l)
  printf '%6s threads, %6s descriptors, %6s in CLOSE-WAIT' "$threads" "$descriptors" "$closeWait"
}

if [[ " $PARTS " == *" silence "* ]]; then
  echo "hang-up guessers: servers of $bin, 200 connections, silence $SILENCE_MS ms, $SECONDS_EACH s a run"
  for program in $SERVERS; do
    server_case "$program"
    for addresses in $ADDRESSES; do
      run="$work/$program-$addresses"
      start_server "$program" "$run"
      printf '%-8s ' "$program"
      "$build/bench/guess_bench" "$port" "$user" "$reply" lorvex "$addresses" "$SILENCE_MS" "$SECONDS_EACH"
      finish_server "$program" "$run"
    done
  done
fi

if [[ " $PARTS " == *" line "* ]]; then
  echo "guessers that send NOOP $LINE_SILENCE_MS ms behind PASS, then hang up: servers of $bin," \
    "$LINE_CONNECTIONS connections, $LINE_SECONDS s"
  for program in $SERVERS; do
    server_case "$program"
    run="$work/$program-line"
    start_server "$program" "$run"
    "$build/bench/guess_bench" "$port" "$user" "$reply" lorvex 5000 "$LINE_SILENCE_MS" "$LINE_SECONDS" \
      "$LINE_CONNECTIONS" NOOP > "$run/guessers.txt" &
    guessers=$!
    sleep $((LINE_SECONDS > 5 ? LINE_SECONDS - 5 : 0))
    "$build/bench/guess_bench" --owner "$port" "$user" "$reply" lorvex 127.2.0.2 60 > "$run/owner.txt" || true &
    owner=$!
    wait "$guessers"
    printf '%-8s ' "$program"
    cat "$run/guessers.txt"
    printf '%-8s when the guessers stop: %s\n' "$program" "$(server_figures)"
    sleep 15
    printf '%-8s 15 s later:             %s\n' "$program" "$(server_figures)"
    wait "$owner" || true
    printf '%-8s ' "$program"
    cat "$run/owner.txt"
    finish_server "$program" "$run"
  done
fi
