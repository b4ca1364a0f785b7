#!/usr/bin/env bash
# The Windows programs on a console, under Wine: a pseudo-terminal gives the
# program a console, and what reaches the terminal must read right (Wine
# shows it as UTF-8). Run through cmd, the console is shared, as in a console
# window the user opened; run alone on it, the console is the program's own,
# as when Explorer starts it, and the program waits for Enter at its end. A
# redirected stream keeps its bytes as they are, and nothing waits.
# Usage: windows_console_test.sh WINE WINDOWS_BUILD_DIR SAMPLES_DIR TEST_DISKS_DIR
# (with WINEPREFIX and TMPDIR set, as the other Windows tests run).
set -euo pipefail
wine=$1 programs=$2 samples=$3 disks=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/rip-console-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# The Japanese file name reaches Wine through the locale's UTF-8.
export LC_ALL=C.UTF-8
cp "$samples/game.d88" .
cp "$disks/shift-jis-name.d88" ゲーム.d88
cp "$disks/shift-jis-name.d88" ゲーム2.d88
cp "$disks/program.d88" program.d88
cp "$disks/no-image.d88" "$disks/campaign-only.d88" .
failures=0
trap '' PIPE

# What the terminal showed, without Wine's escapes and carriage returns. Wine
# may draw a space by moving the cursor on (ESC [ n C).
shown() {
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[a-zA-Z]//g; s/\r//g'
}
# Wine's console is as wide as the terminal, and breaks longer lines: the
# terminal is made wide enough for any path. A program that waits where it
# shouldn't is stopped in half a minute.
wide='stty cols 1000;'
# A command on a console that cmd shares with the program.
on_shared_console() {
  timeout 30 script -qec "$wide '$wine' cmd /c $1" /dev/null </dev/null | shown
}
# A command alone on its console. Wine starts the program on the terminal's
# console without a process of its own to share it.
on_console() {
  timeout 30 script -qec "$wide '$wine' $1" /dev/null </dev/null | shown
}
fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}
expect() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff -u --label expected --label shown <(printf '%s\n' "$2") <(printf '%s\n' "$3") | cat -A
  fi
}

# Runs the program alone on a console, as Explorer would: checks that it is
# still waiting once it asks for Enter, then presses Enter. Sets `own_shown`
# to what the terminal showed and `own_status` to the program's exit status.
in_own_window() {
  local fifo=$work/keys out=$work/own.out
  rm -f "$fifo"
  mkfifo "$fifo"
  : >"$out"
  script -qec "$wide '$wine' $1" /dev/null <"$fifo" >"$out" &
  local pid=$!
  exec 3>"$fifo"
  local tries=0
  until shown <"$out" | grep -q "Press Enter to close this window."; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  # The window must stay open until Enter is pressed.
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "$1 did not wait for Enter"
  # A terminal in raw mode sends Enter as a carriage return. A program that
  # ended early has left no one to read it.
  printf '\r' >&3 2>/dev/null || true
  exec 3>&-
  own_status=0
  wait "$pid" || own_status=$?
  own_shown=$(shown <"$out")
}

# What quenrip says of game.d88, and d88info's listing of ゲーム.d88.
quenrip_says="2 枚めで キャンペーンディスク を認識しました.
cutting ... MUS02
3 枚めで プログラムディスク を認識しました.
cutting ... DRIVER
cutting ... MUS00
cutting ... MUS01"
listing="ゲーム.d88: 1 image, 348848 bytes
image 1: name \"ゲーム\", media 0x00 (2D), 348848 bytes, 80 tracks"

# ---- a console shared with cmd: the text reads right, and nothing is added ----

expect "quenrip's announcements on the console" "$quenrip_says" \
  "$(on_shared_console "'$programs/quenrip.exe' game.d88")"

expect "marlrip's open error on the console" "ファイルをオープンできません." \
  "$(on_shared_console "'$programs/marlrip.exe' missing.d88")"

expect "d88info's Japanese disk name and file name on the console" "$listing" \
  "$(on_shared_console "'$programs/d88info.exe' ゲーム.d88")"

expect "d88info's error on the console" \
"d88info: unknown option --bogus
Usage: d88info [--tracks|-t] d88file...
       d88info --check d88file...
       d88info --cuts marlrip|quenrip d88file...
       d88info --compare [--cuts marlrip|quenrip] first.d88 second.d88
       d88info --json [--tracks] [--check|--cuts marlrip|quenrip] d88file...
       d88info --json --compare [--cuts marlrip|quenrip] first.d88 second.d88
       d88info --help | --version
A -- ends the options: every argument after it is a file." \
  "$(on_shared_console "'$programs/d88info.exe' --bogus ゲーム.d88")"

expect "d88info's comparison of two names on the console" \
"ゲーム.d88 and program.d88 differ: the header of image 1
image 1 differs: its header
  header: name \"ゲーム\" and \"PROGRAM\"" \
  "$(on_shared_console "'$programs/d88info.exe' --compare ゲーム.d88 program.d88")"

expect "d88merge's two Japanese dump names and its output's on the console" \
"マージ.d88 written: 1280 sectors, 0 repaired, 0 added, 0 conflicts, 0 still damaged" \
  "$(on_shared_console "'$programs/d88merge.exe' -o マージ.d88 ゲーム.d88 ゲーム2.d88")"
cmp -s マージ.d88 ゲーム.d88 || fail "d88merge's image of a dump and its copy is not the dump"

# ---- redirected: the bytes as they are, and no program waits ----

# Standard error to a file while standard output stays the console: the file
# gets the Shift-JIS bytes, with the C runtime's CR LF.
on_console "'$programs/marlrip.exe' missing.d88 2>error.txt" >/dev/null || true  # marlrip fails, as it should
expect "marlrip's open error redirected" \
  "$(printf '\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\r' | od -An -tx1)" \
  "$(od -An -tx1 error.txt | sed '$ s/ 0a$//')"

# d88info's listing to a file: the path as given (UTF-8), the name as stored.
on_console "'$programs/d88info.exe' ゲーム.d88 >listing.txt" >/dev/null
expect "d88info's listing redirected" \
  "$(printf 'ゲーム.d88: 1 image, 348848 bytes\r\nimage 1: name "\x83\x51\x81\x5b\x83\x80", media 0x00 (2D), 348848 bytes, 80 tracks\r\n' | od -An -tx1)" \
  "$(od -An -tx1 listing.txt)"

# Input from elsewhere: the program ends on its own and adds nothing.
expect "marlrip with its input redirected" \
"cutting ... DRIVER
cutting ... MUS00
cutting ... MUS01" \
  "$(on_console "'$programs/marlrip.exe' game.d88 </dev/null")"

# ---- a console of the program's own: where the files are, and Enter ----

folder=$("$wine" winepath -w "$work" 2>/dev/null | tr -d '\r')
in_own_window "'$programs/quenrip.exe' game.d88"
expect "quenrip in its own window" \
"$quenrip_says
The files are in the folder $folder
Press Enter to close this window." \
  "$(printf '%s' "$own_shown" | sed '/^$/d')"
expect "quenrip's status in its own window" 0 "$own_status"

in_own_window "'$programs/marlrip.exe'"
expect "marlrip started without a file" \
"Usage: marlrip [d88file]
Drop a D88 file on marlrip.exe to run it, or run marlrip in a console window.
Press Enter to close this window." \
  "$(printf '%s' "$own_shown" | sed '/^$/d')"
expect "marlrip's status without a file" 1 "$own_status"

# Several files dropped on quenrip: it says how to join them; marlrip, which
# takes the first image of one file, shows its usage alone.
in_own_window "'$programs/quenrip.exe' game.d88 campaign-only.d88"
expect "quenrip given two files" \
"Usage: quenrip [d88file]
quenrip takes one D88 file. To cut from disks kept in several files,
join them into one first, in any order, in a console window:
  copy /b program.d88+campaign.d88 game.d88
Press Enter to close this window." \
  "$(printf '%s' "$own_shown" | sed '/^$/d')"
expect "quenrip's status given two files" 1 "$own_status"
in_own_window "'$programs/marlrip.exe' game.d88 campaign-only.d88"
expect "marlrip given two files" \
"Usage: marlrip [d88file]
Press Enter to close this window." \
  "$(printf '%s' "$own_shown" | sed '/^$/d')"

in_own_window "'$programs/d88info.exe' game.d88 campaign-only.d88"
expect "d88info given two files lists them and says nothing of joining" "" \
  "$(printf '%s' "$own_shown" | grep 'copy /b')"
expect "d88info given two files lists both" 2 \
  "$(printf '%s' "$own_shown" | grep -c '^[a-z-]*\.d88: [0-9]* image')"

# A run that wrote nothing names no folder; one file is enough to name it.
in_own_window "'$programs/d88info.exe' ゲーム.d88"
expect "d88info in its own window" \
"$listing
Press Enter to close this window." \
  "$(printf '%s' "$own_shown" | sed '/^$/d')"
for program in marlrip quenrip; do
  in_own_window "'$programs/$program.exe' no-image.d88"
  expect "$program on a file with no image in its own window" "Press Enter to close this window." \
    "$(printf '%s' "$own_shown" | sed '/^$/d')"
done
in_own_window "'$programs/quenrip.exe' campaign-only.d88"
expect "quenrip writing one file in its own window" "The files are in the folder $folder" \
  "$(printf '%s' "$own_shown" | grep '^The files')"

# Dumps dropped on d88merge: the merged image goes beside the first, and the
# report's first line names it; started with one file, it says how it is used.
in_own_window "'$programs/d88merge.exe' ゲーム.d88 ゲーム2.d88"
expect "d88merge in its own window" \
"ゲーム-merged.d88 written: 1280 sectors, 0 repaired, 0 added, 0 conflicts, 0 still damaged
Press Enter to close this window." \
  "$(printf '%s' "$own_shown" | sed '/^$/d')"
expect "d88merge's status in its own window" 0 "$own_status"
cmp -s ゲーム-merged.d88 ゲーム.d88 || fail "d88merge in its own window wrote another image"
in_own_window "'$programs/d88merge.exe' ゲーム.d88"
expect "d88merge given one file says how it is started" \
"Drop two or more dumps of one disk on d88merge.exe to run it, or run d88merge in a console window." \
  "$(printf '%s' "$own_shown" | grep '^Drop')"
expect "d88merge given one file names what was wrong first" "d88merge: takes 2 to 16 dumps, not 1" \
  "$(printf '%s' "$own_shown" | sed '/^$/d' | head -1)"
expect "d88merge's status given one file" 2 "$own_status"

[ "$failures" -eq 0 ] && echo "All console checks passed."
exit "$failures"
