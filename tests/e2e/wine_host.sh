#!/usr/bin/env bash
# The Windows build under Wine behaves as the Linux build: the DLLs need nothing
# beside them but system DLLs, qyv-recover.exe runs and loads qyvdll.dll, and the
# exit status, the result code of a failed run, the extension list and the rebuild
# folder of the sample database are those of the Linux build (apart from path
# separators in paths), and so are those of a Firebird 4 database (ODS 13) when the
# Firebird 4 root of the tests is there.
#
# Env: QYV_BIN (Linux binaries), QYV_WIN_BIN (Windows binaries; empty: skipped),
# QYV_SOURCE_DIR. Exit 77 when skipped.
set -uo pipefail

skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

[ -n "${QYV_WIN_BIN:-}" ] || skip "QYV_WIN_BIN is not set (no Windows build)"
command -v wine >/dev/null || skip "wine is not installed"
: "${QYV_BIN:?QYV_BIN must name the Linux binaries}"
source_dir="${QYV_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"

linux_host="$QYV_BIN/qyv-recover"
win_host="$QYV_WIN_BIN/qyv-recover.exe"
for f in "$win_host" "$QYV_WIN_BIN/qyvdll.dll" "$QYV_WIN_BIN/vqcmn.dll"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (build the Windows binaries)"; exit 1; }
done
[ -x "$linux_host" ] || { echo "FAIL: $linux_host is missing"; exit 1; }

build_dir="$(dirname "${QYV_BIN%/}")"
work="$build_dir/e2e-tmp/wine_host.$$"
rm -rf "$work"
mkdir -p "$work"

# A private, 32-bit Wine prefix in the build folder, made once; no display needed.
export WINEPREFIX="$build_dir/wine-prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ "$failures" -eq 0 ] && rm -rf "$work"
}
trap cleanup EXIT
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >"$work/wineboot.log" 2>&1
    wineserver -w
  fi
) 9>"$build_dir/wine-prefix.lock"
[ -f "$WINEPREFIX/system.reg" ] || { cat "$work/wineboot.log"; echo "FAIL: wineboot"; exit 1; }

# Runs one host in $work/<name>: stdout, stderr (line ends made LF) and exit status.
run() {
  local name="$1" host="$2"
  shift 2
  mkdir -p "$work/$name"
  if [ "$host" = win ]; then
    (cd "$work" && wine "$win_host" "$@" </dev/null >"$name/stdout" 2>"$name/stderr")
  else
    (cd "$work" && "$linux_host" "$@" </dev/null >"$name/stdout" 2>"$name/stderr")
  fi
  echo $? >"$work/$name/status"
  sed -i 's/\r$//' "$work/$name/stdout" "$work/$name/stderr"
}
status() { cat "$work/$1/status"; }

# 1. The DLLs and the host import system DLLs only: the C and C++ runtimes of the
#    compiler are linked in, not shipped beside them. (The engine's own ib_util.dll
#    and fbclient.dll are on every machine that runs the rebuild scripts.)
objdump="$(command -v i686-w64-mingw32-objdump || true)"
if [ -n "$objdump" ]; then
  allowed='^(kernel32|user32|advapi32|shell32|ole32|oleaut32|msvcrt|ucrtbase|ws2_32|shlwapi|version|api-ms-win-[a-z0-9-]+|ib_util|fbclient|qyvdll|vqcmn)\.dll$'
  for f in "$QYV_WIN_BIN"/*.dll "$QYV_WIN_BIN"/*.exe; do
    imports="$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')"
    others="$(grep -Ev "$allowed" <<<"$imports" | grep -v '^$' || true)"
    if [ -n "$others" ]; then
      fail "$(basename "$f") imports non-system DLLs: $(echo $others)"
    else
      pass "$(basename "$f") imports: $(echo $imports)"
    fi
  done
fi

# 2. --help runs and prints the same usage.
run help-linux linux --help
run help-win win --help
if [ "$(status help-win)" != 0 ] || ! grep -q '^Usage: qyv-recover' "$work/help-win/stdout" "$work/help-win/stderr"; then
  fail "--help under Wine: status $(status help-win)"; cat "$work/help-win/stdout" "$work/help-win/stderr"
elif [ "$(status help-linux)" != "$(status help-win)" ]; then
  fail "--help: status $(status help-linux) on Linux, $(status help-win) under Wine"
else
  pass "--help runs under Wine"
fi

# 3. A missing input file: the plug-in is loaded and gives result code -4 on both.
run missing-linux linux no-such-file.fdb missing-out
run missing-win win no-such-file.fdb missing-out
if [ "$(status missing-linux)" != "$(status missing-win)" ]; then
  fail "missing input: status $(status missing-linux) on Linux, $(status missing-win) under Wine"
  cat "$work/missing-win/stderr"
elif [ "$(status missing-win)" = 0 ]; then
  fail "missing input reported as success"
elif ! grep -qw -- '-4' "$work/missing-win/stderr" || ! grep -qw -- '-4' "$work/missing-linux/stderr"; then
  fail "missing input: result code -4 not reported"
  cat "$work/missing-linux/stderr" "$work/missing-win/stderr"
else
  pass "missing input: status $(status missing-win) and result -4 on both"
fi
if [ "$(grep -- '-4' "$work/missing-linux/stderr")" != "$(grep -- '-4' "$work/missing-win/stderr")" ]; then
  echo "note: the result lines differ:"
  diff "$work/missing-linux/stderr" "$work/missing-win/stderr"
fi

# 4. The plug-in's extension list, once the host can print it.
run ext-linux linux --extensions
if [ "$(status ext-linux)" = 0 ]; then
  run ext-win win --extensions
  if [ "$(status ext-win)" = 0 ] && cmp -s "$work/ext-linux/stdout" "$work/ext-win/stdout"; then
    pass "extensions: $(cat "$work/ext-win/stdout")"
  else
    fail "extensions differ (status $(status ext-win))"
    diff "$work/ext-linux/stdout" "$work/ext-win/stdout"
  fi
else
  echo "note: the host prints no extension list (--extensions); not compared"
fi

# 5. The same database gives the same result, the same report and, when it
#    succeeds, the same rebuild folder: of a database without user tables made by
#    the engine (when it is installed) and of the sample database. Both hosts write
#    to $work/out, so paths differ in their form only.
win_work="$(winepath -w "$work" 2>/dev/null | tr -d '\r')"
# Windows paths of $work (Z:\...) become the Linux ones, then every \ a /; a doubled
# backslash (a path in report.json) counts as one. The identity of the source that the
# folder records is the platform's own (device and inode, or volume and file index).
normalize() {
  WIN_WORK="$win_work" LINUX_WORK="$work" perl -pe \
    'BEGIN { $w = $ENV{WIN_WORK}; $l = $ENV{LINUX_WORK}; } s{\\\\}{\\}g; s/\Q$w\E/$l/gi if length $w; s{\\}{/}g; s/^source-id: .*/source-id: <identity>/;' "$1"
}

compare_recovery() {
  local name="$1" db="$2"
  run "$name-linux" linux --quiet "$db" out
  rm -rf "$work/$name-out-linux" "$work/$name-out-win"
  [ -d "$work/out" ] && mv "$work/out" "$work/$name-out-linux"
  run "$name-win" win --quiet "$db" out
  [ -d "$work/out" ] && mv "$work/out" "$work/$name-out-win"
  local linux_status win_status
  linux_status="$(status "$name-linux")"
  win_status="$(status "$name-win")"
  if [ "$linux_status" != "$win_status" ]; then
    fail "$name: status $linux_status on Linux, $win_status under Wine"
    cat "$work/$name-linux/stderr" "$work/$name-win/stderr"
    return
  fi
  if ! cmp -s <(normalize "$work/$name-linux/stdout") <(normalize "$work/$name-win/stdout"); then
    fail "$name: the reports differ"
    diff <(normalize "$work/$name-linux/stdout") <(normalize "$work/$name-win/stdout")
    return
  fi
  # 5: completed with losses (damage met); the folder is compared as well.
  if [ "$linux_status" != 0 ] && [ "$linux_status" != 5 ]; then
    echo "note: $name is not recovered yet (status $linux_status); same status and report, folders not compared"
    return
  fi
  (cd "$work/$name-out-linux" && find . -type f | sort) >"$work/$name-files-linux"
  (cd "$work/$name-out-win" && find . -type f | sort) >"$work/$name-files-win"
  if ! cmp -s "$work/$name-files-linux" "$work/$name-files-win"; then
    fail "$name: the rebuild folders hold different files"
    diff "$work/$name-files-linux" "$work/$name-files-win"
    return
  fi
  local f differing=0
  while IFS= read -r f; do
    cmp -s "$work/$name-out-linux/$f" "$work/$name-out-win/$f" && continue
    if ! cmp -s <(normalize "$work/$name-out-linux/$f") <(normalize "$work/$name-out-win/$f"); then
      fail "$name: $f differs"
      diff <(normalize "$work/$name-out-linux/$f") <(normalize "$work/$name-out-win/$f") | head -20
      differing=$((differing + 1))
    fi
  done <"$work/$name-files-linux"
  [ "$differing" -eq 0 ] &&
    pass "$name: same report and rebuild folder ($(wc -l <"$work/$name-files-linux") files)"
}

export QYV_BUILD_DIR="$build_dir"
source "$source_dir/tests/support/firebird_env.sh"
if fb_available && fb_create "$work/empty.fdb" 4096 </dev/null >"$work/empty-create.log" 2>&1; then
  compare_recovery empty empty.fdb
else
  echo "note: no engine ($FB_ENV_ERROR); the empty database is not compared"
fi
cp "$source_dir/samples/sample.fdb" "$work/sample.fdb"
compare_recovery sample sample.fdb

# 6. A database of on-disk structure 13 that Firebird 4 made, with the types it added.
if fb4_available && fb4_create "$work/fb4.fdb" 8192 UTF8 >"$work/fb4-create.log" 2>&1 <<'SQL'
CREATE TABLE WIDE (ID INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 10), I INT128, N NUMERIC(38,4),
  D16 DECFLOAT(16), D34 DECFLOAT(34), TZ TIMESTAMP WITH TIME ZONE, T TIME WITH TIME ZONE,
  B BINARY(3), "Ünïcødé_имя" VARCHAR(10), TXT BLOB SUB_TYPE TEXT);
COMMIT;
INSERT INTO WIDE (I, N, D16, D34, TZ, T, B, "Ünïcødé_имя", TXT) VALUES (
  -170141183460469231731687303715884105728, 17014118346046923173168730371588410.5727,
  -1.5E-300, CAST('-NaN' AS DECFLOAT(34)), TIMESTAMP '2024-02-29 23:59:59.9999 Europe/Berlin',
  TIME '10:11:12 -14:00', X'000102', 'ünï', 'текст');
SQL
then
  compare_recovery fb4 fb4.fdb
  grep -q "'-15E-301'" "$work/fb4-out-win/WIDE.sql" 2>/dev/null ||
    fail "fb4: the Windows build does not write the DECFLOAT value"
else
  echo "note: no Firebird 4 root (QYV_FB4_ROOT); the ODS 13 database is not compared"
fi

# An output folder whose name the ANSI code page cannot hold: the scripts name the blob
# files relative to the folder, so nothing of the folder's name is in them, and the
# folder rebuilds with every blob (here with the Linux qyv-rebuild through Firebird 3's
# client library: no Windows client library can be had).
nonansi="W日本"
run nonansi win --quiet sample.fdb "$nonansi/out"
if [ "$(status nonansi)" != 0 ]; then
  fail "non-ANSI folder: status $(status nonansi)"; cat "$work/nonansi/stderr"
elif grep -l '?' "$work/$nonansi/out"/*.sql 2>/dev/null | xargs -r grep -l "DATAFILE2BLOB('[^']*?" | grep -q .; then
  fail "non-ANSI folder: a blob path lost characters of the folder's name"
elif ! grep -q "DATAFILE2BLOB('Blob\\\\" "$work/$nonansi/out/CUSTOMER.sql"; then
  fail "non-ANSI folder: the blob paths are not relative to the folder: $(grep -m1 -o "DATAFILE2BLOB('[^']*'" "$work/$nonansi/out/CUSTOMER.sql")"
elif fb_available && [ -x "$QYV_BIN/qyv-rebuild" ]; then
  blobs_written="$(cat "$work/$nonansi/out"/*.sql | grep -o "DATAFILE2BLOB(" | wc -l)"
  if "$QYV_BIN/qyv-rebuild" --quiet "$work/$nonansi/out" "$work/nonansi.fdb" >"$work/nonansi/rebuild" 2>&1 &&
     grep -q '^errors *0$' "$work/nonansi/rebuild" &&
     [ "$(sed -n 's/^blobs *//p' "$work/nonansi/rebuild" | tr -d ,)" = "$blobs_written" ]; then
    pass "non-ANSI folder: rebuilt with all $blobs_written blobs"
  else
    fail "non-ANSI folder: the rebuild did not load every blob ($blobs_written written)"; cat "$work/nonansi/rebuild"
  fi
else
  echo "note: no engine ($FB_ENV_ERROR); the non-ANSI folder is not rebuilt"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; files kept in $work"
  exit 1
fi
echo "all Wine checks passed"
