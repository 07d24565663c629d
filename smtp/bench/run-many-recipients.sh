#!/usr/bin/env bash
# Many-recipient delivery over parallel sessions: 200 messages of 4 KiB, each
# to 50 accounts drawn at random from 1,000, over 8 and 32 persistent sessions
# (or the session counts given), for one or more builds' corvane side by side.
# Each round runs every build once, one after the other, so a machine's load
# that changes falls on all builds alike. Prints each run, then per build and
# session count the total time and the 95th percentile of a message's latency
# (from MAIL to the answer to its end): median (min-max) over the rounds.
#
#   smtp/bench/run-many-recipients.sh [--runs=N] [--messages=N] [--recipients=N]
#       [--accounts=N] [--existing-mailboxes] [--build=DIR] [bin-dir...] [-- sessions...]
#
# bin-dir: a directory holding a corvane (default: this tree's build/bin);
# the benchmark program is built in --build (default: this tree's build).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$here/build"
runs=5
load=(--messages=200 --recipients=50 --accounts=1000)
bins=()
sessions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs=*) runs="${1#*=}" ;;
    --build=*) build="${1#*=}" ;;
    --messages=*) load[0]="$1" ;;
    --recipients=*) load[1]="$1" ;;
    --accounts=*) load[2]="$1" ;;
    --existing-mailboxes) load+=("$1") ;;
    --) shift; sessions=("$@"); break ;;
    *) bins+=("$1") ;;
  esac
  shift
done
[ ${#bins[@]} -gt 0 ] || bins=("$build/bin")
[ ${#sessions[@]} -gt 0 ] || sessions=(8 32)
cmake --build "$build" --target smtp_bench >/dev/null

rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
for round in $(seq "$runs"); do
  for bin in "${bins[@]}"; do
    OSTRANE_BIN_DIR="$bin" "$here/testing/netns-run.sh" "$build/tests/smtp_bench" "${load[@]}" "${sessions[@]}" |
      while read -r line; do
        # " 8 sessions: 200 of 200 messages in 3.06 s = ... latency p95 495 ms"
        if [[ "$line" =~ ^([0-9]+)\ sessions:\ ([0-9]+)\ of\ ([0-9]+)\ messages\ in\ ([0-9.]+)\ s.*latency\ p95\ ([0-9]+)\ ms ]]; then
          echo "round $round $bin: $line" >&2
          [ "${BASH_REMATCH[2]}" = "${BASH_REMATCH[3]}" ] || continue  # a run that lost messages is no figure
          echo "$bin ${BASH_REMATCH[1]} ${BASH_REMATCH[4]} ${BASH_REMATCH[5]}" >>"$rows"
        fi
      done
  done
done

# Median and min-max of the numbers on stdin.
summary() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s (%s-%s) over %d runs", m, v[1], v[NR], NR }'
}
echo "load: ${load[*]}; per build and sessions: total time in s, latency p95 in ms, median (min-max)"
for bin in "${bins[@]}"; do
  for count in "${sessions[@]}"; do
    times="$(awk -v b="$bin" -v c="$count" '$1 == b && $2 == c { print $3 }' "$rows" | summary)"
    p95="$(awk -v b="$bin" -v c="$count" '$1 == b && $2 == c { print $4 }' "$rows" | summary)"
    printf '%s, %2s sessions: time %s; p95 %s\n' "$bin" "$count" "$times" "$p95"
  done
done
