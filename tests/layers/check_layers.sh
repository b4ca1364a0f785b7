#!/usr/bin/env bash
# The folders are layers, each using only the ones before it: fails on an
# include that reaches from a folder into a later layer.
# Usage: tests/layers/check_layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: check_layers.sh SOURCE_DIR}"
layers=(diskimage tools analysis dumps programs web)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  folder=${layers[i]}
  for ((j = i + 1; j < ${#layers[@]}; j++)); do
    later=${layers[j]}
    if grep -rn --include='*.h' --include='*.cpp' "#include \"$later/" "$folder"; then
      echo "$folder/ includes $later/, a later layer" >&2
      status=1
    fi
  done
done
exit $status
