#!/usr/bin/env bash
# Array columns round-trip: a small schema with arrays of every element type the engine
# takes, of one and several dimensions, with lower bounds other than 1 and below zero,
# arrays written whole, in part (elements never written) and not at all, among rows
# without arrays. The values are written through the client's array calls
# (qyv-test-arrays), the database recovered and rebuilt with qyv-rebuild, and every
# element of every array compared with the original's. On Firebird 3, and with
# $QYV_FB4_ROOT on Firebird 4 (batches) with its own element types.
# Also: runme.sh still runs the folder through isql (the arrays are NULL there); an
# array whose stored descriptor is damaged comes back NULL, counted in the report, while
# the other arrays keep their values; the arrays of older files ($QYV_OLDDB) rebuild.
set -u
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover qyv-rebuild qyv-test-arrays
e2e_start array_roundtrip
arrays="$QYV_BIN/qyv-test-arrays"

common_columns="S SMALLINT[4], I INTEGER[-2:2], BI BIGINT[3], N1 NUMERIC(4,1)[2], N2 NUMERIC(9,2)[0:1],
  N3 DECIMAL(18,3)[2], F FLOAT[2], DP DOUBLE PRECISION[2,3], C CHAR(4)[3], V VARCHAR(6)[-1:1,0:2],
  U VARCHAR(3)[2] CHARACTER SET UTF8, CU CHAR(2)[2] CHARACTER SET UTF8, D DATE[2], T TIME[2], TS TIMESTAMP[2], B BOOLEAN[3], M INTEGER[2,2,2]"
common_list="S I BI N1 N2 N3 F DP C V U CU D T TS B M"
fb4_columns="W INT128[2], X NUMERIC(38,4)[-1:0], Y DECFLOAT(16)[2], Z DECFLOAT(34)[2,2],
  TZ TIME WITH TIME ZONE[2], TSZ TIMESTAMP WITH TIME ZONE[3]"
fb4_list="W X Y Z TZ TSZ"

schema() {
  cat <<SQL
CREATE TABLE SHAPES (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(10), $1);
CREATE TABLE "Lower case" (ID INTEGER, "a ""quoted"" one" SMALLINT[-3:-1]);
SQL
  for id in $(seq 1 40); do echo "INSERT INTO SHAPES (ID, NOTE) VALUES ($id, 'row $id');"; done
  echo "INSERT INTO \"Lower case\" (ID) VALUES (1);"
  echo "INSERT INTO \"Lower case\" (ID) VALUES (2);"
  echo "COMMIT;"
}

# fill DB RUN COLUMNS...: rows 1 to 3 get every array whole, row 4 parts of some, row 5
# none; rows 6 to 40 one array each.
fill() {
  local db="$1" run="$2" column
  shift 2
  for column in "$@"; do
    for id in 1 2 3; do $run "$arrays" fill "$db" SHAPES "$column" "$id" || return 1; done
  done
  $run "$arrays" fill "$db" SHAPES I 4 -1:0 &&
    $run "$arrays" fill "$db" SHAPES V 4 0:1,1:1 &&
    $run "$arrays" fill "$db" SHAPES M 4 2:2,1:2,2:2 &&
    $run "$arrays" fill "$db" SHAPES S 4 1:1 || return 1
  for id in $(seq 6 40); do $run "$arrays" fill "$db" SHAPES DP "$id" || return 1; done
  $run "$arrays" fill "$db" "Lower case" 'a "quoted" one' 2
}

# round_trip NAME DB RUN: recovers DB, rebuilds it with qyv-rebuild (through RUN, the
# engine's loader) and compares every array element.
round_trip() {
  local name="$1" db="$2" run="$3" folder="$work/$1.folder" rebuilt="$work/$1.rebuilt.fdb"
  $run "$arrays" dump "$db" >"$work/$name.original" || { fail "$name: cannot read the arrays back"; return; }
  if ! "$QYV_BIN/qyv-recover" --quiet "$db" "$folder" >/dev/null 2>"$work/$name.recover"; then
    fail "$name: qyv-recover: $(cat "$work/$name.recover")"
    return
  fi
  if ! $run "$QYV_BIN/qyv-rebuild" --quiet "$folder" "$rebuilt" >"$work/$name.summary" 2>"$work/$name.errors" ||
    [ -s "$work/$name.errors" ]; then
    fail "$name: qyv-rebuild reported errors:"
    head -20 "$work/$name.errors"
    return
  fi
  $run "$arrays" dump "$rebuilt" >"$work/$name.rebuilt" || { fail "$name: cannot read the rebuilt arrays"; return; }
  if ! diff "$work/$name.original" "$work/$name.rebuilt" >"$work/$name.diff"; then
    fail "$name: array values differ after the rebuild:"
    head -20 "$work/$name.diff"
  fi
  grep -q "^SHAPES: .*: NULL" "$work/$name.original" && grep -q "^SHAPES: .* S: -\?[0-9]" "$work/$name.original" ||
    fail "$name: the dump shows no arrays: $(head -3 "$work/$name.original")"
}

# Firebird 3.
db3="$work/fb3.fdb"
schema "$common_columns" | fb_create "$db3" >/dev/null || fail "Firebird 3: the schema was refused"
fill "$db3" "" $common_list || fail "Firebird 3: qyv-test-arrays could not write the arrays"
round_trip fb3 "$db3" ""

# The scripts run through isql too: every row comes back, the arrays NULL.
folder="$work/fb3.folder"
(cd "$folder" && ./runme.sh "$FB_ISQL" >"$work/runme.out" 2>&1)
isql_db="$(ls "$folder"/Recovered_*.fdb 2>/dev/null | head -1)"
if [ -z "$isql_db" ]; then
  fail "runme.sh made no database: $(head -5 "$work/runme.out")"
else
  count="$(echo "SET HEADING OFF; SELECT COUNT(*) FROM SHAPES WHERE S IS NULL;" | fb_isql "$isql_db" | tr -d ' \n')"
  [ "$count" = "40" ] || fail "runme.sh: $count rows of SHAPES with a NULL array, not 40"
fi

# A damaged descriptor: the stored descriptor of the SMALLINT[4] arrays (version 1, one
# dimension, element length 2, descriptor length 40, 4 elements, 8 bytes) gets version 9
# in a copy of the file. Those arrays come back NULL and count as blobs not read; every
# other array keeps its values.
damaged="$work/damaged.fdb"
python3 - "$db3" "$damaged" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
header = bytes.fromhex('01 01 01 00 02 00 28 00 04 00 00 00 08 00 00 00')
at = data.find(header)
hits = 0
while at >= 0:
    data[at] = 9
    hits += 1
    at = data.find(header, at + 1)
open(sys.argv[2], 'wb').write(data)
sys.exit(0 if hits else 1)
PY
[ $? -eq 0 ] || fail "the damaged copy: no SMALLINT[4] descriptor found in the file"
"$QYV_BIN/qyv-recover" --quiet "$damaged" "$work/damaged.folder" >/dev/null 2>&1
incomplete="$(awk '$1 == "SHAPES" { print $8 }' "$work/damaged.folder/report.txt")"
[ "$incomplete" = "4" ] || fail "the damaged copy: $incomplete blobs of SHAPES counted incomplete, not 4 (rows 1 to 4)"
if grep -q "array data: " "$work/damaged.folder/SHAPES.sql"; then
  "$QYV_BIN/qyv-rebuild" --quiet "$work/damaged.folder" "$work/damaged.rebuilt.fdb" >/dev/null 2>"$work/damaged.errors"
  "$arrays" dump "$work/damaged.rebuilt.fdb" >"$work/damaged.rebuilt"
  # The original's values with the damaged arrays NULL: rows 1 to 4 (row 4's holds one
  # element of four, under the same descriptor).
  python3 - "$work/fb3.original" >"$work/damaged.expected" <<'PY'
import sys
lines = []
for line in open(sys.argv[1]).read().splitlines():
    head, _, rest = line.partition(": ")
    parts = ["S: NULL" if p.startswith("S: ") else p for p in rest.split(" | ")]
    lines.append(head + ": " + " | ".join(parts))
print("\n".join(sorted(lines)))
PY
  diff "$work/damaged.expected" "$work/damaged.rebuilt" >"$work/damaged.diff" ||
    { fail "the damaged copy: other arrays changed:"; head -10 "$work/damaged.diff"; }
else
  fail "the damaged copy: no array came back"
fi

# Firebird 4: the batch interface, and the types of Firebird 4.
if [ -n "${QYV_FB4_ROOT:-}" ] && [ -x "$QYV_FB4_ROOT/bin/isql4" ]; then
  db4="$work/fb4.fdb"
  {
    echo "CREATE DATABASE '$db4' USER SYSDBA;"
    schema "$common_columns, $fb4_columns"
  } | "$QYV_FB4_ROOT/bin/isql4" -q >"$work/fb4.schema" 2>&1 || fail "Firebird 4: the schema was refused: $(head -3 "$work/fb4.schema")"
  fb4_run="$(source "$QYV_FB4_ROOT/bin/fb4env" && echo "env FIREBIRD=$FIREBIRD FIREBIRD_MSG=$FIREBIRD_MSG FIREBIRD_LOCK=$FIREBIRD_LOCK FIREBIRD_TMP=$FIREBIRD_TMP $FB4_RUN")"
  fill "$db4" "$fb4_run" $common_list $fb4_list || fail "Firebird 4: qyv-test-arrays could not write the arrays"
  round_trip fb4 "$db4" "$fb4_run"
else
  echo "Firebird 4 part skipped: QYV_FB4_ROOT is not set"
fi

# The EMPLOYEE example in the older files of $QYV_OLDDB: InterBase 2009 (28-byte entries),
# a later InterBase (descriptor version 2) and Firebird 2.1; every element of the rebuilt
# arrays is what the file stored.
olddb="${QYV_OLDDB:-/work/shared/olddb}"
for file in SkylineNando-EMPLOYEE.GDB flrizzato-Interbase-employee.gdb noelsonneres-EMPLOYEE.GDB; do
  [ -f "$olddb/$file" ] || { echo "$file skipped: not in $olddb"; continue; }
  folder="$work/$file.folder"
  "$QYV_BIN/qyv-recover" --quiet "$olddb/$file" "$folder" >/dev/null 2>&1
  [ -f "$folder/JOB.sql" ] || { fail "$file: no JOB.sql recovered"; continue; }
  "$QYV_BIN/qyv-rebuild" --quiet "$folder" "$work/$file.fdb" >/dev/null 2>"$work/$file.errors"
  grep "the array of" "$work/$file.errors" && fail "$file: arrays not loaded"
  python3 "$QYV_SOURCE_DIR/tests/support/employee_arrays.py" "$folder" >"$work/$file.stored"
  "$arrays" dump "$work/$file.fdb" >"$work/$file.rebuilt"
  diff "$work/$file.stored" "$work/$file.rebuilt" >"$work/$file.diff" ||
    { fail "$file: the rebuilt arrays are not those stored:"; head -10 "$work/$file.diff"; }
  [ "$(grep -c "LANGUAGE_REQ: '" "$work/$file.rebuilt")" -gt 0 ] || fail "$file: no array came back"
done

e2e_finish "array columns round-trip"
