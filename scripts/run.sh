#!/usr/bin/env bash
# Installs what is needed, builds, creates the default data source "Ostrane"
# (an SQLite file) with a first installation's rows, and starts the servers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
scripts/setup-datasource.sh
# The run directory is shared by every user's programs: the servers run as root,
# a console may run as another user and must still register its window, take its
# lock and read the debug channel there. Sticky and world-writable, like /tmp.
run_dir="${OSTRANE_RUN_DIR:-/run/ostrane}"
for dir in "$run_dir" "$run_dir/windows" "$run_dir/locks"; do
  mkdir -p "$dir"
  chmod 1777 "$dir"
done
bin="${OSTRANE_BIN_DIR:-$PWD/build/bin}"
for server in corvane sellivo dunmere; do
  if [ -x "$bin/$server" ]; then
    "$bin/$server" &
    echo "started $server (pid $!)"
  fi
done
# The console is a windowed program: only with a display to show it on.
if [ -x "$bin/vyn" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/vyn" &
  echo "started vyn (pid $!)"
fi
