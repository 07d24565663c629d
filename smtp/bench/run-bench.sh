#!/usr/bin/env bash
# SMTP throughput: messages of 4 KiB over 1, 8 and 32 parallel sessions (or the
# session counts given) into local mailboxes, event rows on; options as
# smtp_bench takes them (--messages=N --accounts=N --recipients=N --runs=N
# --connect-per-message --no-name-server --keep-files). OSTRANE_BIN_DIR=<dir>
# runs another build's corvane on the same load; run-many-recipients.sh sets
# builds side by side on messages to many recipients.
#   smtp/bench/run-bench.sh [build-dir] [options] [sessions...]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
shift || true
cmake --build "$build" --target smtp_bench >/dev/null
exec "$here/testing/netns-run.sh" "$build/tests/smtp_bench" "$@"
