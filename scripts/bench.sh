#!/usr/bin/env bash
# Installs what is missing, builds the optimised benchmarks and runs them: the
# store (10,000 cards written and loaded, beside bare SQLite statements) and
# the card filters (10,000 cards per tab, beside a plain lower-case-and-sort)
# and the card model's replacement (10,000 and 50,000 cards, beside building
# every row's role map), then the real window over 10,000 cached cards beside
# an empty cache (start-up, peak memory, a keystroke, a sync result).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target store_bench filters_bench row_model_bench window_bench
build/release/bench/store/store_bench "$@"
# The filter pass writes its diagnostic lines to standard error on every run.
build/release/bench/filters/filters_bench "$@" 2>/dev/null
build/release/bench/row_model/row_model_bench "$@"
# The window logs its filter passes to standard error.
build/release/bench/window/window_bench 2>/dev/null
