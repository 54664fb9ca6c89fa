#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang 19, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a fixed time, several at once.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Targets are the names in fuzz/ without "_fuzz.cpp" (default: all). Each run
# starts from the seeds in fuzz/corpus/<target>/ plus what earlier runs found
# (kept in build/fuzz/corpus/<target>/), with fuzz/dict/<target>.dict when
# there is one. A crash, sanitizer report, leak, time-out or failed property
# is written to build/fuzz/findings/<target>-*; the script then fails.
# FUZZ_SKIP_BUILD=1 skips the build, to run again over targets already built.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  echo "== fuzz: configure and build" >&2
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Stack traces name functions when a symbolizer is on the search path.
for symbolizer in llvm-symbolizer-19 llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH="$(command -v "$symbolizer")"
    break
  fi
done

# The targets run side by side, as many at once as there are cores
# (FUZZ_JOBS), each still for its full time: libFuzzer uses one core per run.
run_target() {
  local target="$1"
  local binary="build/fuzz/fuzz/${target}_fuzz"
  local work="build/fuzz/corpus/${target}"
  local findings="build/fuzz/findings"
  mkdir -p "$work" "$findings"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
                 -print_final_stats=1 -artifact_prefix="$findings/${target}-")
  if [ -f "fuzz/dict/${target}.dict" ]; then
    options+=(-dict="fuzz/dict/${target}.dict")
  fi
  "$binary" "${options[@]}" "$work" "fuzz/corpus/${target}" 2>"build/fuzz/${target}.log"
}

# Reports one finished run; its lines stay together however the runs interleave.
report_target() {
  local target="$1" status="$2"
  if [ "$status" -ne 0 ]; then
    echo "== fuzz: ${target} failed (exit ${status}):" >&2
    tail -n 40 "build/fuzz/${target}.log" >&2
    failed+=("$target")
  else
    echo "== fuzz: ${target}, ${seconds} s:" >&2
    grep -E "^stat::number_of_executed_units|^Done" "build/fuzz/${target}.log" >&2 || true
  fi
}

jobs="${FUZZ_JOBS:-$(nproc)}"
failed=()
declare -A running=()  # pid -> target
wait_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  report_target "${running[$pid]}" "$status"
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do wait_one; done
  run_target "$target" &
  running[$!]="$target"
done
while [ ${#running[@]} -gt 0 ]; do wait_one; done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in build/fuzz/findings/)" >&2
  exit 1
fi
echo "Fuzzing found nothing." >&2
