#!/usr/bin/env bash
# The batch files on a database that Firebird 3 made: a clean runme.sh run prints not a
# line and rebuilds every row; on an engine that refuses the external-function module
# (UdfAccess = None, the stock setting) runme.sh stops with a message that names the
# module and qyv-rebuild instead of losing the rows with blobs; an existing database is
# never dropped. runme.bat's usage, failure and sample texts are its own.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover qyv_udf.dll

e2e_start safety_runme

fb_create "$work/db.fdb" 4096 <<'SQL' >/dev/null || { echo "FAIL: cannot create the database"; exit 1; }
CREATE TABLE T1 (ID INTEGER, V VARCHAR(20), B BLOB SUB_TYPE 0);
CREATE TABLE T2 (ID INTEGER PRIMARY KEY);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 1500) DO BEGIN
    INSERT INTO T1 VALUES (:I, 'row ' || :I, IIF(MOD(:I, 3) = 0, 'blob ' || :I, NULL));
    INSERT INTO T2 VALUES (:I);
    I = I + 1;
  END
END^
SET TERM ;^
SQL
"$QYV_BIN/qyv-recover" --quiet "$work/db.fdb" "$work/out" >/dev/null 2>"$work/recover.err" ||
  { echo "FAIL: qyv-recover: $(cat "$work/recover.err")"; exit 1; }
cp -r "$work/out" "$work/refused"

# A clean run: not one line on either stream.
(cd "$work/out" && ./runme.sh "$FB_ISQL" >"$work/clean.out" 2>&1) || fail "runme.sh failed: $(head -5 "$work/clean.out")"
[ ! -s "$work/clean.out" ] || fail "a clean run printed $(wc -l <"$work/clean.out") lines: $(head -5 "$work/clean.out")"
counts="$(fb_isql "$work/out/Recovered_db.fdb" <<<"SET HEADING OFF; SELECT COUNT(*) || ' ' || COUNT(B) FROM T1; SELECT COUNT(*) FROM T2;" |
  tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
[ "$counts" = "1500 500 1500" ] || fail "the rebuilt database holds $counts"

# Again on the same folder: the database exists and is kept.
before="$(md5sum <"$work/out/Recovered_db.fdb")"
(cd "$work/out" && ./runme.sh "$FB_ISQL" >"$work/again.out" 2>&1) && fail "runme.sh ran over an existing database"
grep -q "runme.sh: database.sql failed (above): the database was not created; an existing database is never replaced" \
  "$work/again.out" || fail "again: $(cat "$work/again.out")"
[ "$(md5sum <"$work/out/Recovered_db.fdb")" = "$before" ] || fail "the existing database changed"

# An engine that refuses the module.
root="$work/no-udf-root"
cp -a "$FIREBIRD" "$root"
sed -i 's/^UdfAccess.*/UdfAccess = None/' "$root/firebird.conf"
(cd "$work/refused" && FIREBIRD="$root" ./runme.sh "$FB_ISQL" >"$work/refused.out" 2>&1)
status=$?
[ "$status" = 1 ] || fail "with UdfAccess = None runme.sh exited $status"
grep -q "runme.sh: the engine does not load the external-function module qyv_udf.dll (UdfAccess in its firebird.conf), so the rows with blobs would be lost: rebuild with qyv-rebuild" \
  "$work/refused.out" || fail "refused: $(cat "$work/refused.out")"
[ "$(wc -l <"$work/refused.out")" = 1 ] || fail "refused: more than the message: $(cat "$work/refused.out")"

# runme.bat: its own name in the usage, the path in the failure, a Firebird sample.
bat="$work/out/runme.bat"
grep -q '@echo runme.bat \[' "$bat" || fail "runme.bat's usage does not name runme.bat"
! grep -q 'run\.bat' "$bat" || fail "runme.bat names run.bat"
grep -q '@echo FAIL: Wrong path: %OUTPUTFILE%$' "$bat" || fail "runme.bat's failure does not print the path"
grep -q 'C:\\Program Files\\Firebird\\Firebird_3_0\\' "$bat" || fail "runme.bat's sample is no Firebird path"
! grep -q 'Borland\|InterBase' "$bat" || fail "runme.bat's sample is not a Firebird path"
! grep -q '^%1isql.exe -nodbtriggers' "$bat" || fail "runme.bat runs isql without -q"

# runme.bat under Wine's cmd, with a program that fails in place of isql: it goes on to
# database.sql and stops there only in a folder marked complete.
build_dir="$(dirname "$(realpath -m "$QYV_BIN")")"
if command -v wine >/dev/null && [ -f "$build_dir/wine-prefix/system.reg" ]; then
  export WINEPREFIX="$build_dir/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
  mkdir -p "$work/fake"
  cp "$WINEPREFIX/drive_c/windows/system32/hostname.exe" "$work/fake/isql.exe"
  fake="$(winepath -w "$work/fake" 2>/dev/null | tr -d '\r')\\"
  for state in complete incomplete; do
    cp -r "$work/refused" "$work/bat-$state"
    sed -i "1s/.*/state: $state/" "$work/bat-$state/qyv-folder.txt"
    (cd "$work/bat-$state" && timeout 120 wine cmd /c runme.bat "$fake" </dev/null 2>&1 | tr -d '\r' >"$work/bat-$state.out")
  done
  grep -q "runme.bat: database.sql failed" "$work/bat-complete.out" || fail "runme.bat (complete): $(tail -3 "$work/bat-complete.out")"
  grep -q "runme.bat: this folder is not marked complete" "$work/bat-incomplete.out" &&
    ! grep -q "database.sql" "$work/bat-incomplete.out" || fail "runme.bat (incomplete): $(tail -3 "$work/bat-incomplete.out")"
else
  echo "runme.bat under Wine skipped: no Wine prefix (the Wine tests make it)"
fi

e2e_finish "batch files: ok"
