#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in the normal build
# and once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest -j "$(nproc)" --output-on-failure --timeout 600)
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DOSTRANE_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j "$(nproc)" --output-on-failure --timeout 900 -LE no-sanitizer)
# The DNS reply parser meets hostile input: fuzz it for a bounded time.
scripts/fuzz-resolver.sh build-fuzz
