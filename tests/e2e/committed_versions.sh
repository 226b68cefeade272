#!/usr/bin/env bash
# Only committed data is recovered. A database that the engine made (Firebird 3; with
# the argument "ods13" Firebird 4) gets a small page cache, committed changes, and then
# one transaction that is killed before it commits, with its changes on disk:
#   T      a large update of every row, inserts, a delete (uncommitted);
#   SMALL  updates of a few bytes (back versions stored as differences), committed
#          ones and uncommitted ones on top;
#   FRAG   rows longer than a page updated (fragmented back versions), committed and
#          uncommitted;
#   RB     a transaction rolled back, and a column added without a commit;
#   DELT   rows (with blobs) deleted under the open snapshot of the killed transaction by a
#          committed autonomous transaction, so their old versions stay in the file;
# and in another database a transaction left in limbo (prepared, then killed).
# The recovery of the crashed file, rebuilt, must hold exactly what the engine returns
# when it opens a copy of the same file, value by value, the schema included; --deleted
# adds DELT_DELETED with exactly the deleted rows and changes nothing else. Damaged
# copies: with the inventory page zeroed every version counts as committed (a log line
# says so); with back pointers off the file the rows keep their newest version and are
# counted. A limbo transaction's rows are not taken, in our file and in a file of
# Firebird 2.5 with 255 of them (read from the shared old-database folder when present).
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/engine_crash.sh"
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

engine="${1:-ods12}"
case "$engine" in
  ods12)
    fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
    ISQL="$FB_ISQL"
    GFIX="$(command -v gfix || true)"
    [ -n "$GFIX" ] || { echo "skipped: gfix is not installed"; exit 77; }
    e_isql() { fb_isql "$@"; }
    e_create() { fb_create "$@"; }
    ;;
  ods13)
    [ -n "${QYV_FB4_ROOT:-}" ] || { echo "skipped: QYV_FB4_ROOT is not set (no Firebird 4 root)"; exit 77; }
    fb4_available || { echo "skipped: the Firebird 4 root $QYV_FB4_ROOT is not usable"; exit 77; }
    ISQL="$QYV_FB4_ROOT/bin/isql4"
    GFIX="$QYV_FB4_ROOT/bin/gfix4"
    e_isql() { fb4_isql "$@"; }
    e_create() { fb4_create "$@"; }
    ;;
  *) echo "unknown engine $engine" >&2; exit 2 ;;
esac

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/committed_versions.$engine.$$"
rm -rf "$work"
mkdir -p "$work"
keep_on_failure() { [ "$1" -eq 0 ] && rm -rf "$work" || echo "files kept in $work" >&2; }
trap 'keep_on_failure $?' EXIT
# Failures are counted in a file: recover runs in a subshell.
fail() { echo "FAIL: $*" >&2; echo x >>"$work/failures"; }
die() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# ---------------------------------------------------------------------------
e_create "$work/base.fdb" 4096 >create.log 2>&1 <<'SQL' || { cat create.log >&2; die "the engine could not create the database"; }
CREATE TABLE T (ID INTEGER NOT NULL, V VARCHAR(40), N INTEGER);
CREATE TABLE SMALL (ID INTEGER NOT NULL, S VARCHAR(120));
CREATE TABLE FRAG (ID INTEGER NOT NULL, TXT VARCHAR(12000));
CREATE TABLE RB (ID INTEGER NOT NULL, V VARCHAR(40));
CREATE TABLE DELT (ID INTEGER NOT NULL, V VARCHAR(40), D DATE, B BLOB SUB_TYPE TEXT);
CREATE TABLE DELETES_UNDER_A_SNAPSHOT_KEPT_X (ID INTEGER NOT NULL PRIMARY KEY);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 20000) DO BEGIN
    INSERT INTO T VALUES (:I, 'value ' || :I, :I * 7);
    I = I + 1;
  END
  I = 1;
  WHILE (I <= 300) DO BEGIN
    INSERT INTO SMALL VALUES (:I, 'a fairly long text of row ' || :I || ' that updates change only in a few bytes');
    INSERT INTO RB VALUES (:I, 'kept ' || :I);
    INSERT INTO DELT VALUES (:I, 'deletable ' || :I, DATE '2020-01-01' + :I, 'blob of ' || :I);
    IF (:I <= 10) THEN INSERT INTO DELETES_UNDER_A_SNAPSHOT_KEPT_X VALUES (:I);
    I = I + 1;
  END
  I = 1;
  WHILE (I <= 30) DO BEGIN
    INSERT INTO FRAG VALUES (:I, LPAD('', 6000 + :I, 'f' || :I));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
"$GFIX" -buffers 50 "$work/base.fdb" || die "gfix -buffers 50 failed"

# Committed changes, and a rollback.
e_isql "$work/base.fdb" >committed.log 2>&1 <<'SQL' || { cat committed.log >&2; die "the committed changes failed"; }
UPDATE SMALL SET S = OVERLAY(S PLACING 'XY' FROM 10) WHERE MOD(ID, 2) = 0;
UPDATE FRAG SET TXT = LPAD('', 7000 + ID, 'g' || ID) WHERE ID <= 10;
COMMIT;
UPDATE RB SET V = 'rolled back ' || ID;
INSERT INTO RB VALUES (1000, 'rolled back insert');
DELETE FROM RB WHERE ID < 50;
ROLLBACK;
SQL

# The transaction that never commits: a snapshot opened first, so that the rows the
# autonomous transaction deletes (and commits) keep their old versions.
cp base.fdb crashed.fdb
engine_crash "$ISQL" "$work/crashed.fdb" <<'SQL' || die "the crash scenario did not run"
SET TRANSACTION SNAPSHOT;
SELECT COUNT(*) FROM DELT;
SET TERM ^;
EXECUTE BLOCK AS
BEGIN
  IN AUTONOMOUS TRANSACTION DO BEGIN
    DELETE FROM DELT WHERE MOD(ID, 3) = 0;
    DELETE FROM DELETES_UNDER_A_SNAPSHOT_KEPT_X WHERE ID <= 4;
  END
END^
SET TERM ;^
SET AUTODDL OFF;
ALTER TABLE RB ADD EXTRA INTEGER;
UPDATE T SET V = 'uncommitted ' || ID, N = -N;
INSERT INTO T SELECT ID + 100000, 'uncommitted insert', ID FROM T WHERE ID <= 8000;
DELETE FROM T WHERE ID BETWEEN 500 AND 700;
UPDATE SMALL SET S = OVERLAY(S PLACING 'Q' FROM 20) WHERE MOD(ID, 3) = 0;
UPDATE FRAG SET TXT = LPAD('', 8000 + ID, 'u' || ID) WHERE MOD(ID, 2) = 1;
DELETE FROM SMALL WHERE ID > 290;
SQL
cp crashed.fdb engine-copy.fdb

# The file holds what the cases are about: in SMALL, rows whose back version is a
# difference (flag 0x20 on the newer version); in FRAG, back versions in fragments
# (flags 0x02 with 0x08). Relation ids as the engine gave them.
ids="$(printf "SET HEADING OFF;\nSELECT RDB\$RELATION_ID FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('SMALL', 'FRAG') ORDER BY RDB\$RELATION_NAME DESC;\n" |
  e_isql "$work/base.fdb" | tr -s ' \n' ' ')"
small_id="$(echo $ids | cut -d " " -f 1)"
python3 - "$work/crashed.fdb" $ids <<'PY' || die "the crashed file lacks the versions the cases need"
import struct, sys
data = open(sys.argv[1], "rb").read()
small, frag = int(sys.argv[2]), int(sys.argv[3])
size = struct.unpack_from("<H", data, 16)[0]
delta = fragmented = 0
for at in range(size, len(data) - size + 1, size):
    if data[at] != 5:
        continue
    relation, count = struct.unpack_from("<HH", data, at + 20)
    for slot in range(min(count, size // 4)):
        offset, length = struct.unpack_from("<HH", data, at + 24 + 4 * slot)
        if length < 13 or offset + length > size:
            continue
        flags = data[at + offset + 10]
        if relation == small and flags & 0x20 and not flags & 0x13:
            delta += 1
        if relation == frag and flags & 0x02 and flags & 0x08:
            fragmented += 1
print("versions in the crashed file: %d differences in SMALL, %d fragmented back versions in FRAG" % (delta, fragmented))
sys.exit(0 if delta and fragmented else 1)
PY
cp crashed.fdb zeroed.fdb
cp crashed.fdb broken.fdb

# What the engine returns from the crashed file: every table, one line per row.
queries() {
  cat <<'SQL'
SET LIST OFF;
SET HEADING OFF;
SELECT 'T', ID, V, N FROM T ORDER BY ID;
SELECT 'SMALL', ID, S FROM SMALL ORDER BY ID;
SELECT 'FRAG', ID, CHAR_LENGTH(TXT), HASH(TXT), LEFT(TXT, 12) FROM FRAG ORDER BY ID;
SELECT 'RB', ID, V FROM RB ORDER BY ID;
SELECT 'DELT', ID, V, D, CAST(B AS VARCHAR(40)) FROM DELT ORDER BY ID;
SQL
}
dump() { queries | e_isql "$1" | sed -e 's/[[:space:]]*$//' -e '/^$/d'; }
dump "$work/engine-copy.fdb" >expected.txt || die "the engine cannot read the crashed file"
[ "$(grep -c "^T " expected.txt)" -eq 20000 ] || die "the engine copy does not hold the committed rows of T"

# recover DB OUT [OPTIONS]: recovers and rebuilds; the rebuilt database's path on stdout.
recover() {
  local db="$1" out="$2"
  shift 2
  if ! "$bin/qyv-recover" --quiet --log "$out.log" "$@" "$db" "$out" >"$out.report" 2>"$out.errors"; then
    fail "qyv-recover $db: $(cat "$out.errors")"
    return 1
  fi
  (cd "$out" && ./runme.sh "$ISQL" >"$out.rebuild" 2>&1)
  # database.sql first drops a database of the same name, which does not exist yet.
  if grep "in file " "$out.rebuild" | grep -qv "in file database.sql\$"; then
    fail "the rebuild of $out reported errors: $(grep -B4 "in file " "$out.rebuild" | grep -v database.sql | head -12)"
  fi
  local rebuilt
  rebuilt="$(ls "$out"/Recovered_*.fdb 2>/dev/null | head -1)"
  [ -n "$rebuilt" ] || { fail "runme.sh made no database"; return 1; }
  printf '%s\n' "$rebuilt"
}

# ---------------------------------------------------------------------------
# The crashed file: exactly the engine's rows.
rebuilt="$(recover "$work/crashed.fdb" "$work/plain")" || die "no rebuild"
dump "$rebuilt" >plain.txt
if ! diff -q expected.txt plain.txt >/dev/null; then
  fail "the recovery differs from what the engine reads:"
  diff expected.txt plain.txt | head -20 >&2
fi
grep -q "_DELETED" "$work/plain/runme.sh" && fail "without --deleted a companion table was written"
# The schema is the committed one: the column the killed transaction added is not in it.
grep -q "EXTRA" "$work/plain/RB.sql" && fail "a column of the uncommitted transaction was written"
grep -q "Versions not taken" "$work/plain.report" || fail "the report does not count the versions not taken"
grep -q "^Table T: [0-9]* record versions of uncommitted transactions not taken" "$work/plain.log" ||
  fail "the log does not count the versions of T not taken"

# --deleted: the same tables, and DELT_DELETED with exactly the rows deleted by the
# committed autonomous transaction.
rebuilt="$(recover "$work/crashed.fdb" "$work/deleted" --deleted)" || die "no rebuild with --deleted"
dump "$rebuilt" >deleted.txt
diff -q expected.txt deleted.txt >/dev/null || fail "--deleted changed the recovered tables"
printf 'SET HEADING OFF;\nSELECT ID, V, D, CAST(B AS VARCHAR(40)) FROM DELT_DELETED ORDER BY ID;\n' | e_isql "$rebuilt" |
  sed -e 's/[[:space:]]*$//' -e '/^$/d' >deleted-rows.txt
e_isql "$work/base.fdb" <<'SQL' | sed -e 's/[[:space:]]*$//' -e '/^$/d' >deleted-expected.txt
SET HEADING OFF;
SELECT ID, V, D, CAST(B AS VARCHAR(40)) FROM DELT WHERE MOD(ID, 3) = 0 ORDER BY ID;
SQL
[ -s deleted-expected.txt ] || die "no deleted rows expected"
diff -q deleted-expected.txt deleted-rows.txt >/dev/null || {
  fail "DELT_DELETED does not hold exactly the deleted rows:"
  diff deleted-expected.txt deleted-rows.txt | head -10 >&2
}
grep -q "Deleted rows *| *$(($(wc -l <deleted-expected.txt) + 4))\$" "$work/deleted.report" ||
  fail "the report does not show $(($(wc -l <deleted-expected.txt) + 4)) deleted rows: $(cat "$work/deleted.report")"
# A companion of a table whose name has the longest length of ODS 12: the name is cut
# to fit 31 characters there; ODS 13 names may have 63.
companion=DELETES_UNDER_A_SNAPSHO_DELETED
[ "$engine" = ods13 ] && companion=DELETES_UNDER_A_SNAPSHOT_KEPT_X_DELETED
count="$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM %s;\n' "$companion" | e_isql "$rebuilt" | tr -d ' \n')"
[ "$count" = 4 ] || fail "the companion of the table with a 31-character name holds '$count' rows, not 4"
# The companion runs after its table's data.
order="$(grep -o "'DELT[^']*\.sql'" "$work/deleted/runme.sh" | tr '\n' ' ')"
case "$order" in
  "'DELT.sql' 'DELT_DELETED.sql' ") ;;
  *) fail "runme.sh does not run DELT_DELETED.sql after DELT.sql: $order" ;;
esac

# ---------------------------------------------------------------------------
# A zeroed inventory page: the versions count as committed, so T holds the killed
# transaction's values and rows; the log names the page.
python3 - "$work/zeroed.fdb" <<'PY' || die "no inventory page found"
import sys
path = sys.argv[1]
with open(path, "r+b") as f:
    data = bytearray(f.read())
    size = int.from_bytes(data[16:18], "little")
    zeroed = 0
    for at in range(size, len(data), size):
        if data[at] == 3:
            data[at:at + size] = bytes(size)
            zeroed += 1
    f.seek(0)
    f.write(data)
sys.exit(0 if zeroed else 1)
PY
rebuilt="$(recover "$work/zeroed.fdb" "$work/zeroed")" || die "no rebuild of the zeroed file"
grep -q "inventory page 0 .* cannot be read; transactions 0 to [0-9]* count as committed" "$work/zeroed.log" ||
  fail "the log does not name the unreadable inventory page"
count="$(printf "SET HEADING OFF;\nSELECT COUNT(*), SUM(IIF(V STARTING WITH 'uncommitted', 1, 0)) FROM T;\n" |
  e_isql "$rebuilt" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')"
[ "$count" = "27799 27799" ] || fail "with the inventory zeroed T holds $count rows (all, uncommitted), not 27799"
# The schema changes were on disk too: without the inventory they are taken.
grep -q "EXTRA" "$work/zeroed/RB.sql" || fail "the uncommitted column is not in the file (the case shows nothing)"

# ---------------------------------------------------------------------------
# Broken chains: in a copy, the back pointers of the killed transaction's updates of
# SMALL lead off the file. Those rows keep their newest version and count as damaged;
# the rest of SMALL is still the engine's.
broken="$(python3 - "$work/broken.fdb" "$small_id" <<'PY'
import struct, sys
path, small = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
size = struct.unpack_from("<H", data, 16)[0]
records = []
for at in range(size, len(data) - size + 1, size):
    if data[at] != 5 or struct.unpack_from("<H", data, at + 20)[0] != small:
        continue
    count = struct.unpack_from("<H", data, at + 22)[0]
    for slot in range(min(count, size // 4)):
        offset, length = struct.unpack_from("<HH", data, at + 24 + 4 * slot)
        if length < 13 or offset + length > size:
            continue
        record = at + offset
        if data[record + 10] & 0x17 == 0 and struct.unpack_from("<I", data, record + 4)[0] != 0:
            records.append((struct.unpack_from("<I", data, record)[0], record))
killed = max(tx for tx, _ in records)
broken = [record for tx, record in records if tx == killed]
for record in broken:
    struct.pack_into("<I", data, record + 4, 0x7FFFFF00)
open(path, "wb").write(data)
print(len(broken))
PY
)" || die "the back pointers could not be changed"
[ "$broken" -gt 0 ] || die "no update of SMALL by the killed transaction is in the file"
echo "broken chains: the back pointers of $broken records of SMALL lead off the file"
rebuilt="$(recover "$work/broken.fdb" "$work/broken")" || die "no rebuild of broken.fdb"
grep -q "^Table SMALL: .*; $broken records with a broken chain of versions kept their newest one" "$work/broken.log" ||
  fail "the log does not count $broken broken chains in SMALL"
count="$(printf "SET HEADING OFF;\nSELECT COUNT(*), SUM(IIF(SUBSTRING(S FROM 20 FOR 1) = 'Q', 1, 0)) FROM SMALL;\n" |
  e_isql "$rebuilt" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')"
[ "$count" = "300 $broken" ] || fail "with $broken broken chains SMALL holds '$count' (rows, newest versions), not '300 $broken'"
dump "$rebuilt" | grep -v "^SMALL " >broken.txt
grep -v "^SMALL " expected.txt | diff -q - broken.txt >/dev/null || fail "broken chains in SMALL changed other tables"

# A transaction in limbo: prepared across two databases (the first phase of a two-phase
# commit), then killed. Its versions are not taken.
prepare_tool="$bin/qyv-test-prepare"
if [ "$engine" != ods12 ]; then
  echo "limbo case: runs with the Firebird 3 client library only; not run for $engine"
elif [ ! -x "$prepare_tool" ]; then
  echo "limbo case: $prepare_tool is not built; not run"
else
  e_create "$work/limbo.fdb" 4096 >>create.log 2>&1 <<'SQL' || die "the engine could not create limbo.fdb"
CREATE TABLE L (ID INTEGER NOT NULL, V VARCHAR(40));
COMMIT;
INSERT INTO L SELECT RDB$RELATION_ID, 'row ' || RDB$RELATION_ID FROM RDB$RELATIONS;
SQL
  e_create "$work/other.fdb" 4096 >>create.log 2>&1 <<<"CREATE TABLE M (ID INTEGER NOT NULL);" ||
    die "the engine could not create other.fdb"
  # The committed state: the engine cannot read a record in limbo, and rolling the
  # transaction back on a copy would reach the original through the paths the
  # transaction stored; so it is read before the transaction starts.
  printf 'SET HEADING OFF;\nSELECT ID, V FROM L ORDER BY ID;\n' >limbo.sql
  e_isql "$work/limbo.fdb" <limbo.sql | sed -e 's/[[:space:]]*$//' -e '/^$/d' >limbo-expected.txt
  grep -q "^ *[0-9]* row" limbo-expected.txt || die "the engine reads no rows of L"
  "$prepare_tool" "$work/limbo.fdb" "$work/other.fdb" "UPDATE L SET V = 'limbo ' || ID" \
    "INSERT INTO M VALUES (1)" >prepare.out 2>&1 &
  pid=$!
  for i in $(seq 1 300); do
    grep -q PREPARED prepare.out && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep -q PREPARED prepare.out || die "no prepared transaction: $(cat prepare.out)"
  limbo="$("$GFIX" -list "$work/limbo.fdb" | sed -n 's/^Transaction \([0-9]*\) is in limbo.*/\1/p' | head -1)"
  [ -n "$limbo" ] || die "the engine lists no transaction in limbo"
  rebuilt="$(recover "$work/limbo.fdb" "$work/limbo-out")" || die "no rebuild of limbo.fdb"
  e_isql "$rebuilt" <limbo.sql | sed -e 's/[[:space:]]*$//' -e '/^$/d' >limbo-rows.txt
  diff -q limbo-expected.txt limbo-rows.txt >/dev/null || {
    fail "the rows of a transaction in limbo were taken:"
    diff limbo-expected.txt limbo-rows.txt | head -5 >&2
  }
  [ "$(grep -c "^Transaction $limbo is in limbo" "$work/limbo-out.log")" -eq 1 ] ||
    fail "the log does not name transaction $limbo in limbo exactly once"
fi

# A file of Firebird 2.5 that holds 255 transactions in limbo, each of which inserted
# the one row of TEST: no row, each transaction logged once.
olddb="${QYV_OLDDB:-/work/shared/olddb}/jira-CORE-6140-C5930_A.FDB"
if [ "$engine" != ods12 ]; then
  :
elif [ ! -f "$olddb" ]; then
  echo "limbo file $olddb is absent; not run"
else
  if "$bin/qyv-recover" --quiet --log "$work/old-limbo.log" "$olddb" "$work/old-limbo" >"$work/old-limbo.report" 2>&1; then
    grep -q "^INSERT" "$work"/old-limbo/TEST*.sql 2>/dev/null && fail "rows of transactions in limbo were written"
    [ "$(grep -c "^Transaction [0-9]* is in limbo" "$work/old-limbo.log")" -eq 255 ] ||
      fail "the 255 transactions in limbo are not each logged once"
    grep -q "Versions not taken *| *255\$" "$work/old-limbo.report" || fail "the report does not count 255 versions not taken"
  else
    fail "qyv-recover $olddb: $(cat "$work/old-limbo.report")"
  fi
fi

[ -e "$work/failures" ] && exit 1
echo "committed versions ($engine): all checks passed"
