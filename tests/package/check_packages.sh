#!/usr/bin/env bash
# Unpacks the release packages in dist/ and runs what is inside them on the
# sample disks: the Linux programs as they are, the .exe files under Wine. What
# they print and every file they cut must equal what the programs of a native
# build print and cut. Also checks what each package holds, that the Linux
# programs are static, that README.txt has CR LF line ends, and the version.
# The web package's page must be, byte for byte, the page the browser tests
# of the native build ran.
# Usage: tests/package/check_packages.sh NATIVE_BUILD_DIR   (from the project root)
set -euo pipefail
native=$(cd "${1:?usage: tests/package/check_packages.sh NATIVE_BUILD_DIR}" && pwd)
version=$(sed -n 's/^project(d88rip VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
linux_package=$PWD/dist/d88rip-$version-linux-x86_64.tar.gz
windows_package=$PWD/dist/d88rip-$version-windows-x64.zip
web_package=$PWD/dist/d88rip-$version-web.zip
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/rip-packages-XXXXXX")
# Wine keeps its server's folder in TMPDIR: there too, inside $work.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8 \
  TMPDIR=$work/tmp
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

cd "$work"
cmake -E tar xf "$linux_package"
cmake -E tar xf "$windows_package"
cmake -E tar xf "$web_package"
linux=$work/d88rip-$version-linux-x86_64
windows=$work/d88rip-$version-windows-x64
web=$work/d88rip-$version-web

expected_linux="bin/d88info bin/d88merge bin/marlrip bin/quenrip share/doc/d88rip/README share/man/man1/d88info.1 share/man/man1/d88merge.1 share/man/man1/marlrip.1 share/man/man1/quenrip.1"
expected_windows="README.txt d88info.exe d88merge.exe marlrip.exe quenrip.exe"
expected_web="README.txt d88rip.html"
[ "$(cd "$linux" && find . -type f | sed 's|^\./||' | sort | xargs)" = "$expected_linux" ] ||
  fail "the Linux package holds $(cd "$linux" && find . -type f | sort | xargs)"
[ "$(cd "$windows" && find . -type f | sed 's|^\./||' | sort | xargs)" = "$expected_windows" ] ||
  fail "the Windows package holds $(cd "$windows" && find . -type f | sort | xargs)"
[ "$(cd "$web" && find . -type f | sed 's|^\./||' | sort | xargs)" = "$expected_web" ] ||
  fail "the web package holds $(cd "$web" && find . -type f | sort | xargs)"
cmp -s "$web/d88rip.html" "$native/web-page/d88rip.html" ||
  fail "the web package's d88rip.html is not the page the browser tests ran"

for program in marlrip quenrip d88info d88merge; do
  if readelf -d "$linux/bin/$program" | grep -q NEEDED; then fail "$program is not static"; fi
  if readelf -S "$linux/bin/$program" | grep -q '\.debug_info'; then fail "$program is not stripped"; fi
  if x86_64-w64-mingw32-objdump -h "$windows/$program.exe" | grep -q '\.debug_info'; then
    fail "$program.exe is not stripped"
  fi
done
for readme in "$windows/README.txt" "$web/README.txt"; do
  if grep -q $'[^\r]$' "$readme" || ! grep -q $'\r$' "$readme"; then
    fail "$readme does not end every line with CR LF"
  fi
done
if grep -q $'\r' "$linux/share/doc/d88rip/README"; then fail "the Linux README has CR"; fi

mkdir -p "$WINEPREFIX" "$TMPDIR"
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1 </dev/null

# run NAME DIR PROGRAM ARGS...: runs one program in a fresh folder DIR holding
# the sample disks; its output (\r\n made \n) goes to DIR.out.
run() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cp "$native"/samples/*.d88 "$dir"/
  (cd "$dir" && "$@" 2>&1 </dev/null | sed 's/\r$//' >"$dir.out") || true
}

cases=("marlrip sample.d88" "quenrip game.d88" "d88info --cuts quenrip game.d88"
  "d88info --tracks damaged.d88" "d88info --version" "d88merge damaged.d88 sample.d88")
for i in "${!cases[@]}"; do
  read -r program args <<<"${cases[$i]}"
  # shellcheck disable=SC2086
  run "$work/native-$i" "$native/$program" $args
  # shellcheck disable=SC2086
  run "$work/linux-$i" "$linux/bin/$program" $args
  # shellcheck disable=SC2086
  run "$work/windows-$i" "$wine" "$windows/$program.exe" $args
  for built in linux windows; do
    cmp -s "$work/native-$i.out" "$work/$built-$i.out" || fail "$built: ${cases[$i]} printed otherwise"
    for file in "$work/native-$i"/*; do
      cmp -s "$file" "$work/$built-$i/$(basename "$file")" || fail "$built: ${cases[$i]}: $(basename "$file") differs"
    done
    [ "$(ls "$work/native-$i")" = "$(ls "$work/$built-$i")" ] || fail "$built: ${cases[$i]} left other files"
  done
done
[ "$(cat "$work/native-4.out")" = "d88info $version" ] || fail "d88info --version printed $(cat "$work/native-4.out")"

if [ "$failures" -gt 0 ]; then
  echo "$failures package checks failed"
  exit 1
fi
echo "The packages hold what they should, and their programs cut what the native build cuts."
