#!/usr/bin/env bash
# Stops every server (corvane, sellivo, dunmere) running with this run directory
# (OSTRANE_RUN_DIR, default /run/ostrane) the orderly way: SIGTERM, which lets
# each session hear its forced reply and finish what it is writing, the same as
# a service's STOP. Waits for each to end (at most OSTRANE_STOP_WAIT seconds,
# default 15) and exits non-zero when one does not.
#
# The servers are found by their window endpoints in <run directory>/windows/,
# whose names carry the owner's pid ("<title>@<hash>@<pid>@<sequence>.sock").
# The run directory is shared by every local user: only a process that runs as
# the user running this script (real and effective uid) is signalled, never
# another user's copy of a server nor a process a forged name points at.
set -euo pipefail
run_dir="${OSTRANE_RUN_DIR:-/run/ostrane}"
wait_seconds="${OSTRANE_STOP_WAIT:-15}"
me="$(id -u)"

declare -A servers=()
shopt -s nullglob
for endpoint in "$run_dir"/windows/*.sock; do
  name="${endpoint##*/}"
  IFS='@' read -r _ _ pid _ <<<"$name"
  [[ "$pid" =~ ^[0-9]+$ ]] || continue
  uids="$(grep -m1 '^Uid:' "/proc/$pid/status" 2>/dev/null || true)"
  read -r _ real effective _ <<<"$uids" || true
  [ "$real" = "$me" ] && [ "$effective" = "$me" ] || continue
  comm="$(cat "/proc/$pid/comm" 2>/dev/null || true)"
  case "$comm" in
    corvane|sellivo|dunmere) servers[$pid]="$comm" ;;
  esac
done

if [ ${#servers[@]} -eq 0 ]; then
  echo "no server runs"
  exit 0
fi
for pid in "${!servers[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done

failed=0
deadline=$((SECONDS + wait_seconds))
for pid in "${!servers[@]}"; do
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "${servers[$pid]} (pid $pid) did not stop within $wait_seconds s" >&2
    failed=1
  else
    echo "stopped ${servers[$pid]} (pid $pid)"
  fi
done
exit "$failed"
