#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: once in the CI
# build (warnings are errors), once with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests once more with
# ThreadSanitizer. The benchmarks are built (not run) by the CI build. Last,
# every fuzz target runs for 8 s (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs="$(nproc)"
run_preset() {
  local preset="$1"
  echo "== $preset: configure and build" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test" >&2
  scripts/with-keyring.sh ctest --preset "$preset" -j "$jobs"
}

run_preset ci
run_preset asan
run_preset tsan
scripts/fuzz.sh 8
echo "All tests passed." >&2
