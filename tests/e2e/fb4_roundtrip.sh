#!/usr/bin/env bash
# Round trip on Firebird 4: databases made by the Firebird 4 engine (on-disk structure
# 13.0) are recovered with qyv-recover and rebuilt by runme.sh with the Firebird 4 isql;
# the rows (value by value, blobs whole), the generator values and the `isql -x`
# extract of the rebuilt database equal the original's.
#   - every type, the ones Firebird 4 added at their extremes, domains and a procedure
#     of the new types, identity columns and sequences, 63-character UTF8 names;
#   - the catalog objects of the Firebird 3 metadata round trip (its schema);
#   - the EMPLOYEE sample, built from the firebird4.0-examples package's script, and a
#     damaged Firebird 4 EMPLOYEE file (read from $QYV_OLDDB, default /work/shared/olddb,
#     when present);
#   - a database without user tables ends with exit status 4;
#   - a database of two files;
#   - a rebuild folder made from a Firebird 3 database rebuilds on Firebird 4.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/fb4_compare.sh"
if ! fb4_available; then
  echo "skipped: no Firebird 4 root (QYV_FB4_ROOT)"
  exit 77
fi
for needed in qyv-recover qyv-rebuild qyv_udf.dll; do
  if [ ! -e "$QYV_BIN/$needed" ]; then
    echo "skipped: $QYV_BIN/$needed not built"
    exit 77
  fi
done

source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
e2e_start fb4_roundtrip

# qyv_rebuild FOLDER DB: builds DB from FOLDER with qyv-rebuild through the Firebird 4
# client library, run with the root's own loader (the environment only for this one
# command); prints DB. Its summary goes to DB.out, its reports to DB.err.
qyv_rebuild() {
  local folder="$1" db="$2"
  if ! run_qyv_rebuild "$folder" "$db"; then
    fail "qyv-rebuild $folder: $(head -20 "$db.err")"
    return 1
  fi
  printf '%s\n' "$db"
}
# run_qyv_rebuild FOLDER DB: the same, its exit status returned.
run_qyv_rebuild() {
  (
    source "$QYV_FB4_ROOT/bin/fb4env"
    # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
    exec $FB4_RUN "$QYV_BIN/qyv-rebuild" --quiet "$1" "$2"
  ) >"$2.out" 2>"$2.err"
}

# same_as_original NAME DB REBUILT HOW: compares rows, generators and definitions of
# REBUILT with those of DB (listed once per NAME).
same_as_original() {
  local name="$1" db="$2" rebuilt="$3" how="$4"
  [ -f "$work/$name.original.rows" ] || fb4_dump "$db" >"$work/$name.original.rows"
  [ -f "$work/$name.original.x" ] || fb4_extract "$db" >"$work/$name.original.x"
  fb4_dump "$rebuilt" >"$work/$name.$how.rows"
  fb4_same "$name, $how: rows or generator values" "$work/$name.original.rows" "$work/$name.$how.rows"
  fb4_extract "$rebuilt" >"$work/$name.$how.x"
  fb4_same "$name, $how: definitions" "$work/$name.original.x" "$work/$name.$how.x"
}

# round_trip NAME DB: rebuilds DB with isql and with qyv-rebuild and compares rows,
# generators and definitions.
round_trip() {
  local name="$1" db="$2" rebuilt started
  started=$SECONDS
  rebuilt="$(fb4_rebuild "$db" "$work/$name")" || return 1
  local isql_seconds=$((SECONDS - started))
  same_as_original "$name" "$db" "$rebuilt" isql
  grep -q 'CREATE TABLE' "$work/$name.original.x" || fail "$name: the original extract has no table"
  started=$SECONDS
  qyv_rebuild "$work/$name" "$work/$name.qyv.fdb" >/dev/null || return 1
  local qyv_seconds=$((SECONDS - started))
  # Every row the plug-in wrote is bound to a prepared statement, none runs as written.
  grep -q '^  as written' "$work/$name.qyv.fdb.out" &&
    fail "$name: qyv-rebuild ran rows as written: $(cat "$work/$name.qyv.fdb.out")"
  same_as_original "$name" "$db" "$work/$name.qyv.fdb" qyv-rebuild
  echo "$name: $(grep -c . "$work/$name.original.rows") row lines, $(grep -c . "$work/$name.original.x") definition lines equal" \
    "(isql ${isql_seconds} s, qyv-rebuild ${qyv_seconds} s)"
}

# ---------------------------------------------------------------------------------
# Every type, with the new ones at their extremes.
types="$work/types.fdb"
fb4_create "$types" 8192 UTF8 <<'SQL' >"$work/types.make" || { echo "FAIL: cannot create the types database"; exit 1; }
CREATE DOMAIN D_MONEY AS DECFLOAT(34) DEFAULT 0 NOT NULL;
CREATE DOMAIN D_WIDE AS NUMERIC(38, 6);
CREATE DOMAIN D_WHEN AS TIMESTAMP WITH TIME ZONE;
CREATE SEQUENCE S_PLAIN START WITH 10 INCREMENT BY 3;
CREATE SEQUENCE S_UNUSED START WITH 7;
CREATE TABLE COMMON (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, BI BIGINT, N18 NUMERIC(18,4),
  D9 DECIMAL(9,2), F FLOAT, DP DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, BO BOOLEAN,
  C CHAR(5), V VARCHAR(20) COLLATE UNICODE_CI, W VARCHAR(10) CHARACTER SET WIN1252,
  BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY);
CREATE TABLE FLOATS (ID INTEGER NOT NULL PRIMARY KEY, F FLOAT, D DOUBLE PRECISION);
CREATE TABLE WIDE (ID INTEGER NOT NULL PRIMARY KEY, I128 INT128, N38 NUMERIC(38,4), D38 DECIMAL(38,0),
  N20 NUMERIC(20,2), DF16 DECFLOAT(16), DF34 DECFLOAT(34), MONEY D_MONEY, BIGN D_WIDE);
CREATE TABLE ZONED (ID INTEGER NOT NULL PRIMARY KEY, TTZ TIME WITH TIME ZONE,
  TSTZ TIMESTAMP WITH TIME ZONE, WHEN_ D_WHEN);
CREATE TABLE BYTES (ID INTEGER NOT NULL PRIMARY KEY, B BINARY(4), VB VARBINARY(12),
  O CHAR(3) CHARACTER SET OCTETS);
CREATE TABLE ALWAYS_ID (ID INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5),
  V VARCHAR(10));
CREATE TABLE DEFAULT_ID (ID BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH -50 INCREMENT BY -2)
  PRIMARY KEY, V VARCHAR(10));
CREATE TABLE UNUSED_ID (ID SMALLINT GENERATED BY DEFAULT AS IDENTITY, V VARCHAR(10));
CREATE TABLE "Длинное_имя_таблицы_из_шестидесяти_трёх_символов_в_кодировке_UT" (
  "列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称列名称" INTEGER,
  "Ünïcødé ""quoted"" name" VARCHAR(63));
SET TERM ^;
CREATE PROCEDURE P_WIDE (A INT128, B DECFLOAT(16), C TIME WITH TIME ZONE)
  RETURNS (R NUMERIC(38,2), S TIMESTAMP WITH TIME ZONE) AS
BEGIN
  R = A / 100;
  S = CAST('2020-01-01 00:00 UTC' AS TIMESTAMP WITH TIME ZONE);
  SUSPEND;
END^
SET TERM ;^
COMMIT;

INSERT INTO COMMON VALUES (1, -32768, -9223372036854775808, 12345678901234.5678, -1234567.89,
  3.4028234e38, 1.7976931348623157e308, '0001-01-01', '23:59:59.9999', '9999-12-31 23:59:59.9999',
  TRUE, 'abc', 'Ünïcode', 'café', 'текст', X'00FF27');
INSERT INTO COMMON (ID) VALUES (2);
INSERT INTO WIDE VALUES (1, 170141183460469231731687303715884105727,
  17014118346046923173168730371588410.5727, 99999999999999999999999999999999999999,
  123456789012345678.99, 9.999999999999999E384, 9.999999999999999999999999999999999E6144,
  -1.5E-6000, -12345678901234567890123456789012.123456);
INSERT INTO WIDE VALUES (2, -170141183460469231731687303715884105728,
  -17014118346046923173168730371588410.5727 - 0.0001, -99999999999999999999999999999999999999,
  -0.01, 1E-398, -1E-6176, 0, 0);
INSERT INTO WIDE (ID, DF16, DF34) VALUES (3, CAST('NaN' AS DECFLOAT(16)), CAST('-Inf' AS DECFLOAT(34)));
INSERT INTO WIDE (ID, DF16, DF34) VALUES (4, CAST('-0' AS DECFLOAT(16)), CAST('Inf' AS DECFLOAT(34)));
INSERT INTO WIDE (ID, DF16, DF34) VALUES (5, CAST('1.500' AS DECFLOAT(16)), CAST('-NaN' AS DECFLOAT(34)));
INSERT INTO WIDE (ID, DF16, DF34) VALUES (6, CAST('sNaN' AS DECFLOAT(16)), CAST('-0E+20' AS DECFLOAT(34)));
INSERT INTO WIDE (ID, I128, N38) VALUES (7, 0, 0);
INSERT INTO ZONED VALUES (1, TIME '10:11:12.3456 Europe/Berlin', TIMESTAMP '2024-02-29 23:59:59.9999 +05:30',
  TIMESTAMP '2024-07-01 12:00:00 America/New_York');
INSERT INTO ZONED VALUES (2, TIME '00:00:00 -14:00', TIMESTAMP '2001-01-01 00:00:00 +14:00',
  TIMESTAMP '1999-12-31 23:59:59.9999 UTC');
INSERT INTO ZONED VALUES (3, TIME '23:59:59.9999 GMT', TIMESTAMP '2024-03-31 02:30:00 Asia/Kolkata',
  TIMESTAMP '2010-06-15 08:00:00 Australia/Lord_Howe');
INSERT INTO BYTES VALUES (1, X'00000000', X'', X'000102');
INSERT INTO BYTES VALUES (2, X'FF00FF00', X'0000000000000000000000FF', X'272727');
INSERT INTO ALWAYS_ID (V) VALUES ('a');
INSERT INTO ALWAYS_ID (V) VALUES ('b');
INSERT INTO DEFAULT_ID (V) VALUES ('c');
INSERT INTO DEFAULT_ID (ID, V) VALUES (1000, 'own');
INSERT INTO DEFAULT_ID (V) VALUES ('d');
INSERT INTO "Длинное_имя_таблицы_из_шестидесяти_трёх_символов_в_кодировке_UT" VALUES (1, 'ünï');
-- Floating-point values of every magnitude: Firebird 4 reads long numeric literals as
-- INT128 or DECFLOAT, so each text must still read back to its value.
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 300) DO BEGIN
    INSERT INTO FLOATS VALUES (:I, (RAND() - 0.5) * POWER(10e0, CAST(RAND() * 70 - 35 AS INTEGER)),
      (RAND() - 0.5) * POWER(10e0, CAST(RAND() * 600 - 300 AS INTEGER)));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SELECT NEXT VALUE FOR S_PLAIN FROM RDB$DATABASE;
SELECT NEXT VALUE FOR S_PLAIN FROM RDB$DATABASE;
SQL
ods="$(fb4_isql "$types" <<<'SET HEADING OFF; SELECT MON$ODS_MAJOR || '"'.'"' || MON$ODS_MINOR FROM MON$DATABASE;' | tr -d ' \n')"
[ "$ods" = 13.0 ] || fail "the Firebird 4 engine made ODS $ods, not 13.0"
round_trip types "$types"
# Stored values as the rebuild writes them.
grep -q "'-15E-6001'" "$work/types/WIDE.sql" || fail "WIDE.sql lacks the DECFLOAT literal '-15E-6001'"
grep -q "OVERRIDING SYSTEM VALUE VALUES (100, 'a')" "$work/types/ALWAYS_ID.sql" ||
  fail "ALWAYS_ID.sql does not insert its stored identity values"
# The engine's own objects of every ODS 13 database are not written.
grep -l 'TRANSITIONS\|DATABASE_VERSION\|RDB\$DEFAULT' "$work/types"/*.sql &&
  fail "the engine's own objects are in the rebuild scripts"
# isql shows 16 digits of a DOUBLE PRECISION; as DECFLOAT(34) every bit of it shows.
exact_floats() {
  fb4_isql "$1" <<'SQL' 2>&1
SET LIST ON;
SELECT ID, CAST(F AS DECFLOAT(34)) AS F, CAST(D AS DECFLOAT(34)) AS D FROM FLOATS ORDER BY ID;
SELECT ID, CAST(F AS DECFLOAT(34)) AS F, CAST(DP AS DECFLOAT(34)) AS DP FROM COMMON ORDER BY ID;
SQL
}
exact_floats "$types" >"$work/types.original.floats"
exact_floats "$(ls "$work"/types/Recovered_*.fdb)" >"$work/types.rebuilt.floats"
fb4_same "types: floating-point values" "$work/types.original.floats" "$work/types.rebuilt.floats"
exact_floats "$work/types.qyv.fdb" >"$work/types.qyv.floats"
fb4_same "types, qyv-rebuild: floating-point values" "$work/types.original.floats" "$work/types.qyv.floats"
[ "$(grep -c '^D ' "$work/types.original.floats")" -eq 300 ] || fail "the exact FLOATS values were not read"
# The rebuilt identity columns go on where the original ones stood.
next_values() {
  fb4_isql "$1" <<'SQL' 2>&1
SET LIST ON;
INSERT INTO ALWAYS_ID (V) VALUES ('next') RETURNING ID;
INSERT INTO DEFAULT_ID (V) VALUES ('next') RETURNING ID;
INSERT INTO UNUSED_ID (V) VALUES ('next') RETURNING ID;
SELECT NEXT VALUE FOR S_PLAIN AS S_PLAIN, NEXT VALUE FOR S_UNUSED AS S_UNUSED FROM RDB$DATABASE;
ROLLBACK;
SQL
}
next_values "$types" >"$work/types.original.next"
next_values "$(ls "$work"/types/Recovered_*.fdb)" >"$work/types.rebuilt.next"
fb4_same "types: next identity and sequence values" "$work/types.original.next" "$work/types.rebuilt.next"
next_values "$work/types.qyv.fdb" >"$work/types.qyv.next"
fb4_same "types, qyv-rebuild: next identity and sequence values" "$work/types.original.next" "$work/types.qyv.next"
grep -q '^ID *110$' "$work/types.original.next" || fail "ALWAYS_ID does not continue at 110: $(cat "$work/types.original.next")"

# A minor version above the known ones is read by the rules of the newest, with a log
# line that names it: the same scripts.
cp "$types" "$work/minor.fdb"
printf '\011\000' | dd of="$work/minor.fdb" bs=1 seek=64 conv=notrunc status=none
"$QYV_BIN/qyv-recover" --quiet --log "$work/minor.log" "$work/minor.fdb" "$work/minor" >/dev/null 2>&1 ||
  fail "ODS 13.9 is not recovered"
grep -q '^ODS 13.9 type 80 is newer than the versions known' "$work/minor.log" ||
  fail "no log line names ODS 13.9"
for script in WIDE.sql ZONED.sql COMMON.sql; do
  cmp -s <(sed "s/Recovered_minor/Recovered_types/; s#$work/minor/#$work/types/#g" "$work/minor/$script") \
    "$work/types/$script" ||
    fail "ODS 13.9: $script differs from the one of ODS 13.0"
done

# A zeroed header page: the pages still show a Firebird 4 file, and the tables come back.
cp "$types" "$work/headless.fdb"
dd if=/dev/zero of="$work/headless.fdb" bs=8192 count=1 conv=notrunc status=none
# The damaged header is a loss the run reports: exit 5.
"$QYV_BIN/qyv-recover" --quiet --log "$work/headless.log" "$work/headless.fdb" "$work/headless" >/dev/null 2>&1
[ $? -eq 5 ] || fail "a Firebird 4 file without its header is not recovered (with its loss reported)"
grep -q 'the pages store their own numbers: ODS 13 type 80 is used' "$work/headless.log" ||
  fail "a Firebird 4 file without its header is not read as ODS 13"
cmp -s <(sed "s/Recovered_headless/Recovered_types/; s#$work/headless/#$work/types/#g" "$work/headless/WIDE.sql") \
  "$work/types/WIDE.sql" || fail "a Firebird 4 file without its header: WIDE.sql differs"

# ---------------------------------------------------------------------------------
# The EMPLOYEE sample of the firebird4.0-examples package.
if [ -f "$QYV_FB4_ROOT/examples/employee.sql.gz" ]; then
  employee="$work/employee.fdb"
  zcat "$QYV_FB4_ROOT/examples/employee.sql.gz" |
    sed "s|^create database 'employee.fdb';|create database '$employee' user 'SYSDBA';|" >"$work/employee.sql"
  "$FB4_BIN/isql4" -q -user SYSDBA -i "$work/employee.sql" >"$work/employee.make" 2>&1
  if [ -s "$employee" ]; then
    round_trip employee "$employee"
  else
    fail "the EMPLOYEE script made no database: $(head -5 "$work/employee.make")"
  fi
else
  fail "no $QYV_FB4_ROOT/examples/employee.sql.gz (tools/firebird4_root.sh extracts firebird4.0-examples)"
fi

# The catalog objects of the Firebird 3 metadata round trip, made by Firebird 4: its
# schema is taken from tests/e2e/metadata_roundtrip.sh, so that both engines see every
# object that test adds.
awk '/<<.SQL. \| fb_create "\$work\/meta.fdb"/ { on = 1; next } on && /^SQL$/ { exit } on { print }' \
  "$QYV_SOURCE_DIR/tests/e2e/metadata_roundtrip.sh" >"$work/meta-body.sql"
if [ -s "$work/meta-body.sql" ]; then
  {
    # As that test does: generators enough to fill a second generator page.
    for i in $(seq 1 510); do echo "CREATE GENERATOR G_PAD_$i;"; done
    echo "SET GENERATOR G_PAD_497 TO 508508;"
    echo "SET GENERATOR G_PAD_498 TO 509509;"
    cat "$work/meta-body.sql"
  } | fb4_create "$work/meta.fdb" 4096 WIN1252 >"$work/meta.make" 2>&1 ||
    fail "Firebird 4 cannot make the metadata database: $(tail -5 "$work/meta.make")"
  [ -s "$work/meta.fdb" ] && round_trip metadata "$work/meta.fdb"
else
  fail "no schema found in tests/e2e/metadata_roundtrip.sh"
fi

# A Firebird 4 EMPLOYEE database that was damaged in use (from the tracker): the engine
# itself refuses it ("Implementation of text subtype ... not located"); every table and
# row of it is read. Its rows are the sample's, apart from the line ends its blobs
# carry; its definitions are the sample's.
broken="${QYV_OLDDB:-/work/shared/olddb}/jira-CORE-6528-broken.fdb"
if [ ! -f "$broken" ]; then
  echo "no $broken: the damaged Firebird 4 file is not read"
elif [ -f "$work/employee.original.rows" ]; then
  if rebuilt="$(fb4_rebuild "$broken" "$work/broken")"; then
    grep -q '^Tables *| *10$' "$work/broken.report" && grep -q '^Rows *| *265$' "$work/broken.report" ||
      fail "the damaged EMPLOYEE file does not give 10 tables and 265 rows: $(cat "$work/broken.report")"
    grep -v '^$' "$work/employee.original.rows" >"$work/employee.rows"
    for how in isql qyv-rebuild; do
      if [ "$how" = qyv-rebuild ]; then
        rebuilt="$(qyv_rebuild "$work/broken" "$work/broken.qyv.fdb")" || continue
      fi
      fb4_dump "$rebuilt" | grep -v '^$' >"$work/broken.$how.rows"
      fb4_same "the damaged EMPLOYEE file, $how: rows" "$work/employee.rows" "$work/broken.$how.rows"
      fb4_extract "$rebuilt" >"$work/broken.$how.x"
      fb4_same "the damaged EMPLOYEE file, $how: definitions" "$work/employee.original.x" "$work/broken.$how.x"
    done
  fi
fi

# A database without a user table: qyv-recover says so and exits with 4.
fb4_create "$work/empty.fdb" >/dev/null <<<'CREATE SEQUENCE ONLY_A_SEQUENCE;' || fail "cannot create the empty database"
"$QYV_BIN/qyv-recover" --quiet "$work/empty.fdb" "$work/empty" >/dev/null 2>"$work/empty.errors"
status=$?
[ "$status" -eq 4 ] || fail "a database without user tables exits with $status, not 4"
grep -q '^qyv-recover: not one user table could be read from ' "$work/empty.errors" ||
  fail "no line says that no user table was read: $(cat "$work/empty.errors")"

# ---------------------------------------------------------------------------------
# A database of two files: the second one starts at page 401.
two="$work/two.fdb"
printf "CREATE DATABASE '%s' USER 'SYSDBA' PAGE_SIZE 4096 LENGTH 400 PAGES FILE '%s' STARTING AT PAGE 401;\n%s\n" \
  "$two" "$work/two.fd2" "
CREATE TABLE SPREAD (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(250), N NUMERIC(38,2), T TIMESTAMP WITH TIME ZONE);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 8000) DO BEGIN
    INSERT INTO SPREAD VALUES (:I, LPAD('', 100 + MOD(:I, 100), 'x') || :I, :I * 1000000000000000000000.01,
      DATEADD(:I MINUTE TO TIMESTAMP '2020-01-01 00:00 Europe/Paris'));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;" | fb4_isql "" >"$work/two.make" 2>&1
if [ "$(stat -c %s "$work/two.fd2")" -gt 65536 ]; then
  round_trip two "$two"
  # A zeroed data page of the second file loses the rows it held and no other (a copy
  # named tw2, as long as two).
  relation="$(fb4_isql "$two" <<<"SET HEADING OFF; SELECT RDB\$RELATION_ID FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'SPREAD';" | tr -d ' \n')"
  cp "$two" "$work/tw2.fdb"
  cp "$work/two.fd2" "$work/tw2.fd2"
  # The continuation file is named in the primary header: the copy's header names the
  # copy.
  perl -pi -e "s#\Q$work/two.fd2\E#$work/tw2.fd2#" "$work/tw2.fdb"
  zeroed="" slots=0
  pages=$(( $(stat -c %s "$work/tw2.fd2") / 4096 ))
  for ((page = 1; page < pages; page++)); do
    read -r type < <(od -An -v -tu1 -j $((page * 4096)) -N 1 "$work/tw2.fd2")
    [ "$type" = 5 ] || continue
    read -r rel count < <(od -An -v -tu2 -j $((page * 4096 + 20)) -N 4 "$work/tw2.fd2")
    [ "$rel" = "$relation" ] || continue
    zeroed=$page slots=$count
    break
  done
  if [ -z "$zeroed" ]; then
    fail "no data page of SPREAD (relation $relation) in the second file"
  else
    dd if=/dev/zero of="$work/tw2.fd2" bs=4096 seek="$zeroed" count=1 conv=notrunc status=none
    "$QYV_BIN/qyv-recover" --quiet "$work/tw2.fdb" "$work/tw2" >/dev/null 2>&1
    [ $? -eq 5 ] || fail "the holed copy is not recovered (with its loss reported)"
    rows=$(cat "$work"/tw2/SPREAD*.sql | grep -c '^INSERT INTO "SPREAD"')
    [ "$rows" -eq $((8000 - slots)) ] ||
      fail "a zeroed page of $slots rows in the second file leaves $rows rows, not $((8000 - slots))"
    echo "two: page $zeroed of the second file zeroed ($slots rows): $rows rows left"
  fi
else
  fail "the two-file database has no second file: $(head -5 "$work/two.make")"
fi

# ---------------------------------------------------------------------------------
# A rebuild folder of a Firebird 3 database rebuilds on Firebird 4 with the same rows.
if fb_available; then
  fb3="$work/fb3.fdb"
  fb_create "$fb3" 4096 UTF8 <<'SQL' >/dev/null 2>&1
CREATE GENERATOR G3;
-- Left at its start value: Firebird 4 would leave a created one a step before it.
CREATE SEQUENCE S3 START WITH 100 INCREMENT BY 5;
CREATE TABLE T3 (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(20), N NUMERIC(18,3), D DATE,
  TS TIMESTAMP, B BLOB SUB_TYPE TEXT, BO BOOLEAN, F DOUBLE PRECISION);
COMMIT;
INSERT INTO T3 VALUES (1, 'Ünï', -12.345, '2020-02-29', '2020-02-29 12:34:56.7890', 'blob text', TRUE, 1e-300);
INSERT INTO T3 (ID) VALUES (2);
COMMIT;
SET GENERATOR G3 TO 41;
SQL
  if rebuilt="$(fb4_rebuild "$fb3" "$work/fb3")"; then
    fb_isql "$fb3" <<'SQL' >"$work/fb3.original.rows" 2>&1
SET LIST ON; SET BLOB ALL;
SELECT ID, V, N, D, TS, CAST(B AS VARCHAR(100)) AS B, BO, F FROM T3 ORDER BY ID;
SELECT GEN_ID(G3, 0) AS G3, GEN_ID(S3, 0) AS S3 FROM RDB$DATABASE;
SQL
    for how in isql qyv-rebuild; do
      if [ "$how" = qyv-rebuild ]; then
        rebuilt="$(qyv_rebuild "$work/fb3" "$work/fb3.qyv.fdb")" || continue
      fi
      fb4_isql "$rebuilt" <<'SQL' >"$work/fb3.$how.rows" 2>&1
SET LIST ON; SET BLOB ALL;
SELECT ID, V, N, D, TS, CAST(B AS VARCHAR(100)) AS B, BO, F FROM T3 ORDER BY ID;
SELECT GEN_ID(G3, 0) AS G3, GEN_ID(S3, 0) AS S3 FROM RDB$DATABASE;
SQL
      fb4_same "Firebird 3 folder on Firebird 4, $how: rows" "$work/fb3.original.rows" "$work/fb3.$how.rows"
    done
    # Rows edited by hand with values that only the statement's own text gives its
    # column: a zoned time for a column without a zone and a number beyond 64 bits for
    # a DOUBLE PRECISION (a row that loads), one for a NUMERIC(18,3) (a row the engine
    # refuses). qyv-rebuild runs them as written and holds what isql holds. A row of
    # the hex blob functions (declared by database.sql, never written by the plug-in
    # itself) gives the blob the function module gives.
    cp -r "$work/fb3" "$work/edited"
    rm -f "$work"/edited/Recovered_*.fdb
    cat >>"$work/edited/T3.sql" <<'SQL'
INSERT INTO "T3" (ID, TS, F) VALUES (3, TIMESTAMP '2/29/2020 12:0:0 UTC' AT TIME ZONE '+02:00', 12345678901234567890123);
INSERT INTO "T3" (ID, N) VALUES (4, 123456789012345678901.5);
INSERT INTO "T3" (ID, B) VALUES (5, BLOB_APPEND_HEX(HEX2BLOB('D0 96d0b6'), '2027 41'));
COMMIT;
SQL
    (cd "$work/edited" && ./runme.sh "$FB4_BIN/isql4" >"$work/edited.rebuild" 2>&1)
    if rebuilt="$(ls "$work"/edited/Recovered_*.fdb)"; then
      fb4_isql "$rebuilt" <<<'SET LIST ON; SELECT ID, TS, F, N, CAST(B AS VARCHAR(100)) AS B FROM T3 ORDER BY ID;' >"$work/edited.isql.rows" 2>&1
      # The refused row: exit status 1.
      run_qyv_rebuild "$work/edited" "$work/edited.qyv.fdb" &&
        fail "qyv-rebuild exits 0 although a row was refused"
      rebuilt="$work/edited.qyv.fdb"
      if [ -s "$rebuilt" ]; then
        fb4_isql "$rebuilt" <<<'SET LIST ON; SELECT ID, TS, F, N, CAST(B AS VARCHAR(100)) AS B FROM T3 ORDER BY ID;' >"$work/edited.qyv.rows" 2>&1
        fb4_same "rows edited by hand, qyv-rebuild against isql" "$work/edited.isql.rows" "$work/edited.qyv.rows"
        grep -q '^ID *3$' "$work/edited.isql.rows" && grep -q "^B *Жж 'A$" "$work/edited.isql.rows" ||
          fail "isql did not load the edited rows: $(cat "$work/edited.isql.rows")"
        grep -q '^  as written 1$' "$work/edited.qyv.fdb.out" ||
          fail "qyv-rebuild does not show the one row it ran as written: $(cat "$work/edited.qyv.fdb.out")"
        grep -q '^errors *1$' "$work/edited.qyv.fdb.out" ||
          fail "qyv-rebuild does not count the refused row: $(cat "$work/edited.qyv.fdb.out")"
      fi
    fi
    grep -q '^G3 *41$' "$work/fb3.original.rows" && grep -q '^S3 *100$' "$work/fb3.original.rows" ||
      fail "the Firebird 3 original lacks G3 = 41 and S3 = 100: $(cat "$work/fb3.original.rows")"
  fi
else
  echo "no Firebird 3 engine: the Firebird 3 folder is not rebuilt on Firebird 4"
fi

e2e_finish "round trip on Firebird 4: ok"
