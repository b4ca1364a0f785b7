#!/usr/bin/env bash
# The Windows programs' Japanese texts on a console, under Wine: a
# pseudo-terminal gives the program a console, and what reaches the terminal
# must read right (Wine shows it as UTF-8). A stream redirected to a file
# keeps the Shift-JIS bytes as they are.
# Usage: windows_console_test.sh WINE WINDOWS_BUILD_DIR SAMPLES_DIR
# (with WINEPREFIX and TMPDIR set, as the other Windows tests run).
set -euo pipefail
wine=$1 programs=$2 samples=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/rip-console-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$samples/game.d88" .
failures=0

# What the terminal showed, without Wine's cursor escapes and carriage returns.
on_console() {
  script -qec "$1" /dev/null </dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r'
}
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1"
    echo "  expected: $(printf '%s' "$2" | od -c | head -5)"
    echo "  shown:    $(printf '%s' "$3" | od -c | head -5)"
    failures=$((failures + 1))
  fi
}

expect "quenrip's announcements on the console" \
"2 枚めで キャンペーンディスク を認識しました.
cutting ... MUS02
3 枚めで プログラムディスク を認識しました.
cutting ... DRIVER
cutting ... MUS00
cutting ... MUS01" \
  "$(on_console "'$wine' '$programs/quenrip.exe' game.d88")"

expect "marlrip's open error on the console" "ファイルをオープンできません." \
  "$(on_console "'$wine' '$programs/marlrip.exe' missing.d88")"

# Standard error to a file while standard output stays the console: the file
# gets the Shift-JIS bytes, with the C runtime's CR LF.
on_console "'$wine' '$programs/marlrip.exe' missing.d88 2>error.txt" >/dev/null || true  # marlrip fails, as it should
expect "marlrip's open error redirected" \
  "$(printf '\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\r' | od -An -tx1)" \
  "$(od -An -tx1 error.txt | sed '$ s/ 0a$//')"

[ "$failures" -eq 0 ] && echo "All console checks passed."
exit "$failures"
