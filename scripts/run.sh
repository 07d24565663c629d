#!/usr/bin/env bash
# Installs what is needed, builds, creates the default data source "Ostrane"
# (an SQLite file) with a first installation's rows, and starts the servers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
scripts/setup-datasource.sh
bin="${OSTRANE_BIN_DIR:-$PWD/build/bin}"
for server in corvane sellivo dunmere; do
  if [ -x "$bin/$server" ]; then
    "$bin/$server" &
    echo "started $server (pid $!)"
  fi
done
