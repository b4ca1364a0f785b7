#!/usr/bin/env bash
# Whole-program costs, measured on the programs of a build folder:
#  - a standard marlrip run against the least possible marlrip (least_marlrip),
#    in instructions inside main (valgrind's callgrind) and in system calls
#    from the opening of the disk on (strace);
#  - the worst inputs for the track walk at 1, 4, 16 and 64 MiB: the wall time
#    of each program and of every mode of d88info, best of three runs (or
#    of RUNS runs, where that is set);
#  - d88info --compare: on a standard disk and a copy with a few bytes
#    changed, against d88info on the one disk; and on each worst input at
#    64 MiB and such a copy, in every mode of the comparison, with the lines
#    it printed;
#  - d88merge: the same pairs, and each worst input with two such copies,
#    with the peak memory and the size of the merged file ("none" where the
#    merge is refused: the worst inputs' tracks share their bytes, and a
#    merged image larger than the dumps together is not written).
# Given a second build folder, it measures that build's programs too, each
# run of them right before the same run of the first build's, and prints
# both side by side: "before after".
# Usage: bench/process_cost.sh BUILD_DIR [BEFORE_BUILD_DIR]
#        (Release builds; needs valgrind and strace)
set -euo pipefail
build=$(cd "${1:?usage: bench/process_cost.sh BUILD_DIR [BEFORE_BUILD_DIR]}" && pwd)
before=""
if [ -n "${2:-}" ]; then before=$(cd "$2" && pwd); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/d88-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_disks" "$work"
cd "$work"

instructions() {  # program disk: instructions executed inside main
  valgrind --tool=callgrind --toggle-collect=main --callgrind-out-file="$work/callgrind.out" \
    "$@" >/dev/null 2>"$work/callgrind.log"
  sed -n 's/^summary: *//p; s/^totals: *//p' "$work/callgrind.out" | head -n 1
}

system_calls() {  # program disk: system calls from the opening of the disk to the exit
  strace -o "$work/strace.log" "$@" >/dev/null
  awk -v disk="$2" 'index($0, "\"" disk "\"") && /open/ { counting = 1 } counting { n++ } END { print n - 1 }' \
    "$work/strace.log"
}

time_us() {  # program disk...: the wall time of one run, in microseconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

ms() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

best_ms() {  # program options...: the best of the runs, of each build
  local program=$1 best="" before_best="" t
  shift
  for _ in $(seq "${RUNS:-3}"); do
    if [ -n "$before" ]; then
      t=$(time_us "$before/$program" "$@")
      if [ -z "$before_best" ] || [ "$t" -lt "$before_best" ]; then before_best=$t; fi
    fi
    t=$(time_us "$build/$program" "$@")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  if [ -n "$before" ]; then printf '%s>' "$(ms "$before_best")"; fi
  ms "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "A standard marlrip run (standard.d88) against the least possible one:"
mi=$(instructions "$build/marlrip" standard.d88)
li=$(instructions "$build/bench/least_marlrip" standard.d88)
ms=$(system_calls "$build/marlrip" standard.d88)
ls=$(system_calls "$build/bench/least_marlrip" standard.d88)
printf '  %-28s %14s %14s %8s\n' "" marlrip least ratio
if [ -n "$before" ]; then
  bi=$(instructions "$before/marlrip" standard.d88)
  bs=$(system_calls "$before/marlrip" standard.d88)
  printf '  %-28s %14s %14s %8s\n' "instructions, before" "$bi" "$li" "$(ratio "$bi" "$li")"
  printf '  %-28s %14s %14s %8s\n' "system calls, before" "$bs" "$ls" "$(ratio "$bs" "$ls")"
fi
printf '  %-28s %14s %14s %8s\n' "instructions inside main" "$mi" "$li" "$(ratio "$mi" "$li")"
printf '  %-28s %14s %14s %8s\n' "system calls from the open" "$ms" "$ls" "$(ratio "$ms" "$ls")"

echo
echo "The worst inputs for the track walk, wall time in ms (best of ${RUNS:-3}${before:+, before>after}):"
width=9
if [ -n "$before" ]; then width=15; fi
printf "  %-44s %${width}s %${width}s %${width}s %${width}s\n" "program on input" 1MiB 4MiB 16MiB 64MiB
# Each program and each mode of d88info, on the long runs of packed headers and
# on the overlapping images whose run is packed or spread 1, 4 or 16 KiB apart.
runs=(
  "long-run-marlrip|marlrip" "long-run-quenrip|quenrip" "overlap-quenrip|quenrip"
  "overlap-quenrip|marlrip"
)
for spread in 1K 4K 16K; do
  runs+=("overlap-$spread-quenrip|marlrip" "overlap-$spread-quenrip|quenrip")
done
# 64 runs interleaved in the same bytes: no walk shares another's headers.
runs+=("interleaved-quenrip|marlrip" "interleaved-quenrip|quenrip")
# One image whose 164 tracks each start a run of their own, headers 64 KiB apart.
runs+=("spread-tracks|marlrip" "spread-tracks|quenrip")
# A program and a campaign disk whose every cut track leads into a run of its own.
runs+=("interleaved-cuts|quenrip")
for input in long-run-quenrip overlap-quenrip overlap-1K-quenrip overlap-4K-quenrip \
  overlap-16K-quenrip interleaved-quenrip spread-tracks interleaved-cuts; do
  for mode in "" "--tracks" "--check" "--cuts marlrip" "--cuts quenrip" "--json --tracks" \
    "--json --cuts quenrip"; do
    runs+=("$input|d88info${mode:+ $mode}")
  done
done
for row in "${runs[@]}"; do
  input=${row%%|*}
  read -r program options <<<"${row#*|}"
  printf '  %-44s' "$program${options:+ $options} on $input"
  for mib in 1 4 16 64; do
    # shellcheck disable=SC2086
    printf " %${width}s" "$(best_ms "$program" $options "$input-${mib}M.d88")"
  done
  echo
done

# The comparison is measured on this build alone; a run of a few ms is the
# best of 20, as the two are set against each other.
before=""
width=9
echo
echo "d88info --compare, wall time in ms:"
standard=$(RUNS=20 best_ms d88info standard.d88)
compared=$(RUNS=20 best_ms d88info --compare standard.d88 standard-changed.d88)
printf "  %-52s %${width}s\n" "d88info on standard.d88 (best of 20)" "$standard" \
  "d88info --compare standard.d88 standard-changed.d88" "$compared"
printf "  %-52s %${width}s\n" "ratio" "$(ratio "${compared/./}" "${standard/./}")"
printf "  %-52s %${width}s %${width}s %${width}s %${width}s\n" \
  "on input at 64 MiB and its changed copy (best of ${RUNS:-3})" text "--cuts q" "--json" "lines"
for input in long-run-quenrip overlap-quenrip overlap-1K-quenrip overlap-4K-quenrip \
  overlap-16K-quenrip interleaved-quenrip spread-tracks interleaved-cuts; do
  pair=("$input-64M.d88" "$input-changed-64M.d88")
  lines=$("$build/d88info" --compare --cuts quenrip "${pair[@]}" | wc -l || true)
  printf "  %-52s %${width}s %${width}s %${width}s %${width}s\n" "$input" \
    "$(best_ms d88info --compare "${pair[@]}")" \
    "$(best_ms d88info --compare --cuts quenrip "${pair[@]}")" \
    "$(best_ms d88info --json --compare --cuts marlrip "${pair[@]}")" "$lines"
done

echo
echo "d88merge, wall time in ms, peak memory in MiB and the merged file's size in bytes:"
merged=$(RUNS=20 best_ms d88merge -o "$work/merged.d88" standard.d88 standard-changed.d88)
printf "  %-52s %${width}s\n" "d88info on standard.d88 (best of 20)" "$standard" \
  "d88merge standard.d88 standard-changed.d88" "$merged"
printf "  %-52s %${width}s\n" "ratio" "$(ratio "${merged/./}" "${standard/./}")"
peak_mib() {  # program options...: the peak resident memory of one run
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
}
printf "  %-52s %${width}s\n" "peak memory of d88info on standard.d88" \
  "$(peak_mib "$build/d88info" standard.d88)" \
  "peak memory of the merge" \
  "$(peak_mib "$build/d88merge" -o "$work/merged.d88" standard.d88 standard-changed.d88)"
printf "  %-52s %${width}s %${width}s %${width}s %${width}s\n" \
  "on input at 64 MiB with its changed copy (best of ${RUNS:-3})" two MiB bytes three
for input in long-run-quenrip overlap-quenrip overlap-1K-quenrip overlap-4K-quenrip \
  overlap-16K-quenrip interleaved-quenrip spread-tracks interleaved-cuts; do
  pair=("$input-64M.d88" "$input-changed-64M.d88")
  two=$(best_ms d88merge -o "$work/merged.d88" "${pair[@]}")
  peak=$(peak_mib "$build/d88merge" -o "$work/merged.d88" "${pair[@]}")
  size=$(stat -c %s "$work/merged.d88" 2>/dev/null || echo "none")
  three=$(best_ms d88merge -o "$work/merged.d88" "${pair[@]}" "$input-changed-64M.d88")
  printf "  %-52s %${width}s %${width}s %${width}s %${width}s\n" "$input" "$two" "$peak" "$size" \
    "$three"
  rm -f "$work/merged.d88"
done
