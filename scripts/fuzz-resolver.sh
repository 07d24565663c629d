#!/usr/bin/env bash
# Builds the DNS reply parser's fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for about 30 s from the seed corpus.
# Exits non-zero when the fuzzer finds a crash, a hang or a sanitizer error.
# Usage: scripts/fuzz-resolver.sh [build-dir]   (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-fuzz}"
seconds="${FUZZ_SECONDS:-30}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOSTRANE_FUZZ=ON
cmake --build "$build_dir" --target resolver_reply_fuzzer

# New inputs go to a scratch corpus; the seeds in the tree stay as they are.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build_dir/fuzz/resolver_reply_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build_dir/fuzz/" \
  "$scratch" smtp/resolver/fuzz/corpus
