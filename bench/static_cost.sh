#!/usr/bin/env bash
# The whole-process cost of a marlrip run on the sample disk, for two builds
# of it: instructions from the first to the last (valgrind's callgrind),
# system calls (strace), and the best wall time of 50 runs.
# Usage: bench/static_cost.sh STATIC_BUILD_DIR DYNAMIC_BUILD_DIR
#   for instance build/programs and a build made with -DRIP_STATIC=OFF.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/d88-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

measure() {  # label build_dir
  local build
  build=$(cd "$2" && pwd)
  cp "$build/samples/sample.d88" "$work/"
  cd "$work"
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$build/marlrip" sample.d88 \
    >/dev/null 2>"$work/callgrind.log"
  local instructions calls best=""
  instructions=$(sed -n 's/^summary: *//p; s/^totals: *//p' "$work/callgrind.out" | head -n 1)
  calls=$(strace -f -c -o "$work/strace.log" "$build/marlrip" sample.d88 >/dev/null &&
    awk '/total$/ { print $(NF-2) }' "$work/strace.log")
  for _ in $(seq 50); do
    local start end t
    start=$(date +%s%N)
    "$build/marlrip" sample.d88 >/dev/null
    end=$(date +%s%N)
    t=$(((end - start) / 1000))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  printf '  %-8s %14s %14s %12s\n' "$1" "$instructions" "$calls" "$best"
  cd - >/dev/null
}

printf '  %-8s %14s %14s %12s\n' build instructions "system calls" "best µs"
measure static "${1:?usage: bench/static_cost.sh STATIC_BUILD_DIR DYNAMIC_BUILD_DIR}"
measure dynamic "${2:?usage: bench/static_cost.sh STATIC_BUILD_DIR DYNAMIC_BUILD_DIR}"
