#!/usr/bin/env bash
# Runs a command in a private network namespace (and a private mount namespace,
# so a test may bind its own /etc/hosts) with the loopback interface up.
# Server tests run through this so fixed ports never collide under ctest -j.
# Needs root: without it the test fails instead of silently skipping.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "netns-run: network-namespace tests need root" >&2
  exit 1
fi
exec unshare --net --mount --propagation private -- \
  /bin/sh -c 'ip link set lo up && exec "$@"' netns-run "$@"
