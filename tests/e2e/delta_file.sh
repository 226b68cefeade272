#!/usr/bin/env bash
# Databases left locked for a physical backup. The engine locks a database with
# nbackup -L, then updates, inserts and deletes rows, creates a table, changes a
# procedure and a generator, all committed while the lock holds: the changes live
# only in the delta file. Recovered with the delta file and rebuilt with runme.sh,
# the rebuilt database equals what the engine shows of the locked one (rows, values
# and the isql -x extract). Also:
#   - without the delta file the run warns and the rebuild holds the rows of the lock;
#   - --delta names a delta file kept under another name;
#   - a database in the merge state (its header flags set as the engine leaves them
#     when a merge stops) is read with its delta file, and the engine, finishing the
#     merge, shows the same rows;
#   - a copy of a data page zeroed in the delta file: the run logs it and reads the
#     page of the database file in its place;
#   - a database of two files whose delta file has the name its header records.
# Firebird 3 always; Firebird 4 (QYV_FB4_ROOT) when this build reads its files.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
for needed in qyv-recover qyv_udf.dll; do
  [ -e "$bin/$needed" ] || { echo "skipped: $bin/$needed is not built"; exit 77; }
done
NBACKUP3="$(command -v nbackup || true)"
[ -n "$NBACKUP3" ] || { echo "skipped: nbackup (Firebird 3) is not installed"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/delta_file.$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL [$engine]: $*" >&2
  failures=$((failures + 1))
}
trap '[ "$failures" -eq 0 ] && rm -rf "$work" || echo "files kept in $work" >&2' EXIT

# The engine of the current part: its isql, nbackup and database creation.
engine=""
use_engine() {
  engine="$1"
  if [ "$engine" = fb3 ]; then
    ISQL="$FB_ISQL" NBACKUP="$NBACKUP3" SQL=fb_isql CREATE=fb_create
  else
    ISQL="$FB4_BIN/isql4" NBACKUP="$FB4_BIN/nbackup4" SQL=fb4_isql CREATE=fb4_create
  fi
}

# recover DB OUT [OPTIONS...]: recovers DB into OUT (report in OUT.report, log in
# OUT.log) and rebuilds it with runme.sh; the rebuilt database's path in $rebuilt.
# database.sql opens with CONNECT and DROP DATABASE of an earlier rebuild, which
# find none (lines up to 3); every other error of the rebuild is a failure.
rebuilt=""
recover() {
  local db="$1" out="$2"
  shift 2
  rebuilt=""
  # 5: completed with losses (a broken chain of versions, a missing delta file)
  "$bin/qyv-recover" --quiet --log "$out.log" "$@" "$db" "$out" >"$out.report" 2>"$out.errors"
  local status=$?
  if [ $status -ne 0 ] && [ $status -ne 5 ]; then
    fail "qyv-recover $db: $(cat "$out.errors")"
    return 1
  fi
  (cd "$out" && ./runme.sh "$ISQL" >"$out.rebuild" 2>&1)
  if grep "^After line" "$out.rebuild" | grep -vqE "^After line [0-3] in file database.sql$"; then
    fail "errors while rebuilding $out: $(grep -B3 '^After line' "$out.rebuild" | tail -12)"
  fi
  rebuilt="$(ls "$out"/Recovered_*.fdb 2>/dev/null | head -1)"
  [ -n "$rebuilt" ] || { fail "runme.sh made no database for $out"; return 1; }
}

# The rows and values the tests compare, as the engine shows them.
values() {
  "$SQL" "$1" <<'SQL' 2>&1
SET LIST ON;
SELECT ID, V, N, CHAR_LENGTH(B) AS B_LENGTH, CAST(B AS VARCHAR(32000)) AS B FROM T ORDER BY ID;
SELECT COUNT(*) AS T_ROWS, SUM(N) AS T_SUM FROM T;
SELECT K, NOTE FROM NEWT ORDER BY K;
SELECT N AS P_COUNT FROM P_COUNT;
SELECT GEN_ID(G_ID, 0) AS G_ID FROM RDB$DATABASE;
SQL
}

# The extract without what differs by design: the database's path and the functions
# that database.sql declares for the rebuild itself.
extract() {
  "$SQL" "$1" -x </dev/null 2>&1 | awk '
    /^\/\* CREATE DATABASE / { sub(/\047[^\047]*\047/, "<path>"); print; next }
    /^\/\*.*\*\/$/ || /^[[:space:]]*$/ { next }
    /^(SET TERM|SET AUTODDL|COMMIT WORK;|SET SQL DIALECT)/ { next }
    { statement = statement $0 "\n" }
    /(;|\^)[[:space:]]*$/ {
      if (!(statement ~ /^DECLARE EXTERNAL FUNCTION/ && statement ~ /qyv_udf\.dll/)) printf "%s", statement
      statement = ""
    }'
}

# same WHAT EXPECTED ACTUAL: the two files are equal.
same() {
  diff -u "$2" "$3" >"$3.diff" || fail "$1 differ: $(head -30 "$3.diff")"
}

report_row() { sed -n "s/^$2 *| *\([0-9]*\)\$/\1/p" "$1"; }

lock() {
  "$NBACKUP" -L "$1" >"$1.nbackup" 2>&1 || { fail "nbackup -L $1: $(cat "$1.nbackup")"; return 1; }
}

# ---------------------------------------------------------------------------------
# One engine's part.
part() {
  local dir="$work/$engine"
  mkdir -p "$dir" && cd "$dir" || return
  "$CREATE" "$dir/locked.fdb" 4096 <<'SQL' >create.log 2>&1 || { fail "cannot create the database: $(cat create.log)"; return; }
CREATE GENERATOR G_ID;
SET GENERATOR G_ID TO 17;
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40), N NUMERIC(12,2), B BLOB SUB_TYPE TEXT);
CREATE INDEX IX_T_V ON T (V);
SET TERM ^ ;
CREATE PROCEDURE P_COUNT RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM T INTO :N;
  SUSPEND;
END^
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 3000) DO BEGIN
    INSERT INTO T VALUES (:I, 'row ' || :I, :I * 1.25, IIF(MOD(:I, 9) = 0, 'text of ' || :I, NULL));
    I = I + 1;
  END
END^
SET TERM ; ^
SQL
  values locked.fdb >at_lock.values
  lock "$dir/locked.fdb" || return
  "$SQL" locked.fdb <<'SQL' >changes.log 2>&1 || { fail "changes while locked failed: $(cat changes.log)"; return; }
UPDATE T SET V = 'changed ' || ID, N = N + 1000 WHERE MOD(ID, 5) = 0;
DELETE FROM T WHERE ID BETWEEN 100 AND 299;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 3000;
BEGIN
  WHILE (I < 7000) DO BEGIN
    INSERT INTO T VALUES (:I, 'new ' || :I, :I / 4.0,
      IIF(MOD(:I, 500) = 0, LPAD('', 9000, 'long blob ' || :I || ' '), IIF(MOD(:I, 11) = 0, 'later ' || :I, NULL)));
    I = I + 1;
  END
END^
ALTER PROCEDURE P_COUNT RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM T WHERE ID >= 3000 INTO :N;
  SUSPEND;
END^
SET TERM ; ^
CREATE TABLE NEWT (K INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20));
COMMIT;
INSERT INTO NEWT VALUES (1, 'made while locked');
INSERT INTO NEWT VALUES (2, 'it''s new');
SET GENERATOR G_ID TO 4242;
COMMIT;
SQL
  [ -f locked.fdb.delta ] || { fail "the engine wrote no delta file"; return; }
  # The copies used below are made before the engine opens the database again.
  mkdir -p alone renamed merge damaged
  cp locked.fdb alone/ && cp locked.fdb renamed/ && cp locked.fdb.delta renamed/kept.bin &&
    cp locked.fdb locked.fdb.delta merge/ && cp locked.fdb locked.fdb.delta damaged/ ||
    { fail "cannot copy the files"; return; }
  # The merge state: the flags as the engine leaves them when a merge stops (0x0800
  # in place of the lock's 0x0400 at offset 42).
  local flags
  flags="$(od -An -tx2 -j42 -N2 merge/locked.fdb | tr -d ' ')"
  [ "$flags" = "0412" ] || fail "the locked header holds flags $flags, not 0412"
  printf '\x12\x08' | dd of=merge/locked.fdb bs=1 seek=42 conv=notrunc status=none

  # The first copy of a data page (type 5) in the delta file's first group is zeroed.
  local copies j zeroed=""
  copies="$(od -An -tu4 -N4 damaged/locked.fdb.delta | tr -d ' ')"
  for ((j = 1; j <= copies; j++)); do
    if [ "$(od -An -tu1 -j$((j * 4096)) -N1 damaged/locked.fdb.delta | tr -d ' ')" = 5 ]; then
      zeroed="$(od -An -tu4 -j$((j * 4)) -N4 damaged/locked.fdb.delta | tr -d ' ')"
      dd if=/dev/zero of=damaged/locked.fdb.delta bs=4096 seek=$j count=1 conv=notrunc status=none
      break
    fi
  done
  [ -n "$zeroed" ] || fail "no data page among the $copies copies of the delta file's first group"

  # With the delta file beside it.
  if recover "$dir/locked.fdb" "$dir/with"; then
    values locked.fdb >engine.values
    values "$rebuilt" >with.values
    same "rows and values of the locked database and its rebuild" engine.values with.values
    extract locked.fdb >engine.x
    extract "$rebuilt" >with.x
    same "extracts of the locked database and its rebuild" engine.x with.x
    local pages
    pages="$(report_row with.report "Delta pages")"
    [ -n "$pages" ] && [ "$pages" -gt 0 ] || fail "the report shows no delta pages: $(cat with.report)"
    grep -q "Delta file $dir/locked.fdb.delta merged: it replaces $pages pages" with.log ||
      fail "the log does not say that the delta file was merged"
    ! grep -q "WARNING" with.log || fail "a warning with the delta file present: $(grep WARNING with.log)"
  fi

  # A zeroed copy: logged, and the database file's page stands in for it.
  if [ -n "$zeroed" ] && recover "$dir/damaged/locked.fdb" "$dir/damaged/out"; then
    grep -q "the copy of page $zeroed at delta page $j stores another page number; the page of the database files is used" damaged/out.log ||
      fail "the zeroed copy of page $zeroed is not logged"
    [ "$(report_row damaged/out.report "Delta pages")" = $(($(report_row with.report "Delta pages") - 1)) ] ||
      fail "the report does not count the zeroed copy out: $(cat damaged/out.report)"
  fi

  # Without it: a warning, and the rows of the lock.
  if recover "$dir/alone/locked.fdb" "$dir/alone/out"; then
    values "$rebuilt" >alone.values
    same "rows at the lock and the rebuild without the delta file" at_lock.values alone.values
    grep -q "WARNING: the database was locked for backup; its delta file $dir/alone/locked.fdb.delta was not found: the data is as it was at the lock" alone/out.log ||
      fail "no warning about the missing delta file in the log"
    [ "$(report_row alone/out.report "Delta file missing")" = 1 ] || fail "the report does not show the missing delta file"
  fi

  # Named with --delta.
  if recover "$dir/renamed/locked.fdb" "$dir/renamed/out" --delta "$dir/renamed/kept.bin"; then
    values "$rebuilt" >renamed.values
    same "rows read with --delta" engine.values renamed.values
  fi

  # The merge state: read with the delta file; the engine finishes the merge and agrees.
  if recover "$dir/merge/locked.fdb" "$dir/merge/out"; then
    grep -q "Backup state: merging after a backup lock" merge/out.log || fail "the merge state is not logged"
    values "$rebuilt" >merge.values
    values merge/locked.fdb >merge-engine.values
    same "rows the engine shows after finishing the merge" engine.values merge-engine.values
    same "rows of the merge-state rebuild" merge-engine.values merge.values
  fi
  cd "$work"
}

# Two files, and the delta file under the name the header records.
multi_file() {
  local dir="$work/$engine-multi"
  mkdir -p "$dir/named" && cd "$dir" || return
  "$SQL" "" <<SQL >create.log 2>&1 || { fail "cannot create the two-file database: $(cat create.log)"; return; }
CREATE DATABASE '$dir/multi.fdb' USER 'SYSDBA' PAGE_SIZE 4096 LENGTH 400 PAGES FILE '$dir/multi2.fdb' STARTING AT PAGE 401;
CREATE TABLE M (ID INTEGER NOT NULL, V VARCHAR(60));
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 25000) DO BEGIN
    INSERT INTO M VALUES (:I, 'first ' || LPAD(:I, 40, '.'));
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
ALTER DATABASE ADD DIFFERENCE FILE '$dir/named/multi.diff';
COMMIT;
SQL
  [ -f multi2.fdb ] && [ "$(stat -c %s multi2.fdb)" -gt 4096 ] || { fail "the second file holds no pages"; return; }
  lock "$dir/multi.fdb" || return
  [ -f named/multi.diff ] || { fail "the engine did not write the named delta file"; return; }
  "$SQL" multi.fdb <<'SQL' >changes.log 2>&1 || { fail "changes while locked failed: $(cat changes.log)"; return; }
UPDATE M SET V = 'changed ' || ID WHERE MOD(ID, 3) = 0;
DELETE FROM M WHERE ID < 1000;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 25000;
BEGIN
  WHILE (I < 40000) DO BEGIN
    INSERT INTO M VALUES (:I, 'while locked ' || :I);
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
  if recover "$dir/multi.fdb" "$dir/out"; then
    grep -q "Delta file $dir/named/multi.diff opened" out.log || fail "the delta file the header names was not opened"
    grep -q "Continuation file $dir/multi2.fdb opened" out.log || fail "the continuation file was not opened"
    local query="SET LIST ON; SELECT COUNT(*) AS N, SUM(ID) AS S, MIN(V) AS A, MAX(V) AS Z FROM M;
SELECT ID, V FROM M WHERE MOD(ID, 97) = 0 ORDER BY ID;"
    "$SQL" multi.fdb <<<"$query" >engine.values 2>&1
    "$SQL" "$rebuilt" <<<"$query" >rebuilt.values 2>&1
    same "rows of the two-file locked database and its rebuild" engine.values rebuilt.values
  fi
  # A copy of the files in another folder: the delta file the header names is outside
  # it, so it is not read unless the user names it (the rows of the lock come back).
  mkdir -p "$dir/elsewhere"
  cp multi.fdb multi2.fdb "$dir/elsewhere/"
  if recover "$dir/elsewhere/multi.fdb" "$dir/copy"; then
    grep -q "names the delta file $dir/named/multi.diff outside the folder of the primary file" copy.log ||
      fail "a delta file outside the copy's folder is not named as left out"
    ! grep -q "Delta file $dir/named/multi.diff opened" copy.log || fail "a delta file outside the folder was opened"
  fi
  if recover "$dir/elsewhere/multi.fdb" "$dir/copy-named" --delta "$dir/named/multi.diff"; then
    grep -q "Delta file $dir/named/multi.diff opened" copy-named.log || fail "--delta did not open the delta file it names"
  fi
  cd "$work"
}

use_engine fb3
part
multi_file

if ! fb4_available; then
  echo "Firebird 4 part skipped: no Firebird 4 root (QYV_FB4_ROOT)"
else
  use_engine fb4
  # This build reads a Firebird 4 database only when it knows its on-disk structure.
  probe="$work/fb4-probe"
  mkdir -p "$probe"
  echo "CREATE TABLE X (I INTEGER); INSERT INTO X VALUES (1);" | fb4_create "$probe/p.fdb" 4096 >/dev/null 2>&1
  "$bin/qyv-recover" --quiet "$probe/p.fdb" "$probe/out" >"$probe/report" 2>&1
  if [ "$(report_row "$probe/report" Rows)" != 1 ]; then
    echo "Firebird 4 part skipped: this build does not read Firebird 4 (ODS 13) databases yet"
  else
    part
    multi_file
  fi
fi

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "ok"
