#!/usr/bin/env bash
# Installs what is missing, builds the optimised benchmarks and runs them: the
# store (10,000 cards written and loaded, beside bare SQLite statements) and
# the card filters (10,000 cards per tab, beside a plain lower-case-and-sort).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target store_bench filters_bench
build/release/bench/store/store_bench "$@"
# The filter pass writes its diagnostic lines to standard error on every run.
build/release/bench/filters/filters_bench "$@" 2>/dev/null
