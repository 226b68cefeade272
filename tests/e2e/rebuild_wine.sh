#!/usr/bin/env bash
# The Windows build of qyv-rebuild under Wine: it starts, reads its command line as the
# Linux build does, and says clearly that the engine's client library is missing (no
# Windows client library can be had here, so no database is built).
#
# Env: QYV_WIN_BIN (Windows binaries; empty: skipped). Exit 77 when skipped.
set -uo pipefail

skip() { echo "SKIPPED: $*"; exit 77; }
[ -n "${QYV_WIN_BIN:-}" ] || skip "QYV_WIN_BIN is not set (no Windows build)"
command -v wine >/dev/null || skip "wine is not installed"
: "${QYV_BIN:?QYV_BIN must name the Linux binaries}"
exe="$QYV_WIN_BIN/qyv-rebuild.exe"
[ -f "$exe" ] || { echo "FAIL: $exe is missing (build the Windows binaries)"; exit 1; }

build_dir="$(dirname "${QYV_BIN%/}")"
work="$build_dir/e2e-tmp/rebuild_wine.$$"
rm -rf "$work"
mkdir -p "$work/folder"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The 32-bit prefix that the other Wine test makes (once, under its lock).
export WINEPREFIX="$build_dir/wine-prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >"$work/wineboot.log" 2>&1
    wineserver -w
  fi
) 9>"$build_dir/wine-prefix.lock"
[ -f "$WINEPREFIX/system.reg" ] || { cat "$work/wineboot.log"; echo "FAIL: wineboot"; exit 1; }

# A folder the tool accepts: database.sql and the batch file that orders it.
printf "CREATE DATABASE 'x.fdb';\n" >"$work/folder/database.sql"
printf '%%1isql.exe -i database.sql\r\n:exit\r\n' >"$work/folder/runme.bat"
printf 'state: complete\n' >"$work/folder/qyv-folder.txt"

# check NAME EXPECTED_STATUS PATTERN ARGS...
check() {
  local name="$1" expected="$2" pattern="$3" status
  shift 3
  wine "$exe" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  status=$?
  tr -d '\r' <"$work/$name.err" >"$work/$name.text"
  tr -d '\r' <"$work/$name.out" >>"$work/$name.text"
  [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected: $(head -3 "$work/$name.text")"
  grep -qE -- "$pattern" "$work/$name.text" || fail "$name: no text matching '$pattern': $(head -3 "$work/$name.text")"
}

check help 0 "Usage: qyv-rebuild \\[options\\] FOLDER \\[DATABASE\\]" --help
check none 2 "FOLDER is needed"
check unknown 2 "unknown option --nope" --nope "$work/folder"
check pagesize 2 "--page-size takes" --page-size=3000 "$work/folder"
check toomany 2 "too many arguments" a b c
check nodatabase 3 "holds no database\\.sql" 'C:\windows'
check client 3 "cannot load the engine's client library fbclient\\.dll" "$(winepath -w "$work/folder" 2>/dev/null)"
check named 3 "cannot load the engine's client library C:\\\\nowhere\\\\fbclient\\.dll" --client 'C:\nowhere\fbclient.dll' "$(winepath -w "$work/folder" 2>/dev/null)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files kept in $work"
  exit 1
fi
rm -rf "$work"
echo "qyv-rebuild.exe under Wine: ok"
