#!/usr/bin/env bash
# Runs the tests of a built preset again and again while stress-ng keeps the
# CPUs busy: a test that waits for what it reads gives the same answer on a
# loaded machine as on an idle one. Builds nothing (build the preset first).
#   scripts/test-under-load.sh PRESET [REPEATS] [ctest options...]
# e.g. scripts/test-under-load.sh ci 10, or scripts/test-under-load.sh asan 3 -L 'qml|threaded'.
# ctest stops at the first repeat with a failure (--repeat until-fail:REPEATS,
# 10 by default). PARVELO_LOAD_CPUS sets how many CPUs stress-ng keeps busy and
# PARVELO_TEST_JOBS how many tests run at once (both nproc by default).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/test-under-load.sh PRESET [REPEATS] [ctest options...]" >&2
  exit 2
fi
preset="$1"
repeats="${2:-10}"
shift $(($# >= 2 ? 2 : 1))
scripts/install-deps.sh

cpus="${PARVELO_LOAD_CPUS:-$(nproc)}"
jobs="${PARVELO_TEST_JOBS:-$(nproc)}"
# Its own process group, so the load ends with this script, workers included
# (quiet: it only says that it was ended early).
setsid stress-ng --cpu "$cpus" --quiet >/dev/null 2>&1 &
load=$!
trap 'kill -- "-$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT
sleep 1
if ! kill -0 "$load" 2>/dev/null; then
  echo "stress-ng did not start" >&2
  exit 1
fi

echo "== $preset: $repeats repeats under stress-ng --cpu $cpus, ctest -j $jobs" >&2
scripts/with-keyring.sh ctest --preset "$preset" -j "$jobs" --repeat "until-fail:$repeats" "$@"
