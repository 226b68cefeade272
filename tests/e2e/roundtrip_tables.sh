#!/usr/bin/env bash
# Round trip of user tables: databases made by the engine are recovered with
# qyv-recover, rebuilt by running the generated runme.sh with isql-fb (embedded, the
# function module taken from the build's bin folder), and every table, row and blob of
# the rebuilt database is compared with the original's value by value through the
# engine (EXECUTE STATEMENT ... ON EXTERNAL reads the other database). The same folder
# is then rebuilt a second time with qyv-rebuild (bound values, blobs through the blob
# API, no function module) and compared the same way.
#
# Then a data page of a copy is zeroed: the rebuild loses the rows of that page and
# nothing else.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
if ! fb_available; then
  echo "skipped: $FB_ENV_ERROR"
  exit 77
fi
for needed in qyv-recover qyv_udf.dll; do
  if [ ! -e "$QYV_BIN/$needed" ]; then
    echo "skipped: $QYV_BIN/$needed not built"
    exit 77
  fi
done

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/roundtrip_tables-$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The single-byte character sets come from the engine's intl module.
if ! echo "CREATE TABLE P (V VARCHAR(1) CHARACTER SET WIN1252);" |
     fb_create "$work/charset-probe.fdb" >/dev/null 2>&1; then
  echo "skipped: the engine has no WIN1252 character set"
  exit 77
fi

# ---------------------------------------------------------------------------------
# The original database.
original="$work/original.fdb"
fb_create "$original" 4096 <<'SQL' || { echo "FAIL: cannot create the original database"; exit 1; }
CREATE TABLE ALLTYPES (
  ID INTEGER, SI SMALLINT, I INTEGER, BI BIGINT,
  N4 NUMERIC(4,2), N9 NUMERIC(9,3), N18 NUMERIC(18,4), N0 NUMERIC(9,0),
  D4 DECIMAL(4,1), D9 DECIMAL(9,2), D18 DECIMAL(18,6),
  F FLOAT, DP DOUBLE PRECISION,
  DT DATE, TM TIME, TS TIMESTAMP,
  C1 CHAR(10) CHARACTER SET WIN1252, V1 VARCHAR(40) CHARACTER SET WIN1252,
  CU CHAR(5) CHARACTER SET UTF8, VU VARCHAR(30) CHARACTER SET UTF8 COLLATE UNICODE_CI,
  OC CHAR(4) CHARACTER SET OCTETS, BO BOOLEAN,
  BT BLOB SUB_TYPE 1 CHARACTER SET UTF8, BW BLOB SUB_TYPE 1 CHARACTER SET WIN1252,
  BB BLOB SUB_TYPE 0);
CREATE TABLE FLOATS (ID INTEGER, F FLOAT, D DOUBLE PRECISION);
CREATE TABLE BIG (ID INTEGER, V VARCHAR(40), N NUMERIC(18,2));
CREATE TABLE EMPTY (ID INTEGER, V VARCHAR(5));
CREATE TABLE "Order Lines" ("Id" INTEGER, "Qty" SMALLINT, "unit price" NUMERIC(9,2), "order" VARCHAR(10));
CREATE TABLE "abc" (ID INTEGER, V VARCHAR(10));
CREATE TABLE ABC (ID INTEGER, V VARCHAR(10));
CREATE TABLE "it's" (ID INTEGER, "a""b" VARCHAR(10));
CREATE TABLE "Domains" (ID INTEGER, V INTEGER);
-- Columns of the engine's own domains, which the domain pass does not write: they are
-- declared with their base types.
CREATE TABLE SYSDOM (ID INTEGER, N RDB$GENERATOR_NAME, F RDB$SYSTEM_FLAG);
CREATE TABLE LONGROWS (ID INTEGER, A VARCHAR(4000), B VARCHAR(4000), C VARCHAR(4000) CHARACTER SET WIN1252);
CREATE TABLE BLOBS (ID INTEGER, SMALL BLOB SUB_TYPE 0, PAGED BLOB SUB_TYPE 0, HUGE BLOB SUB_TYPE 0,
  TXT BLOB SUB_TYPE 1 CHARACTER SET UTF8);
COMMIT;

INSERT INTO ALLTYPES VALUES (1, 12, 123456, 9000000000000, 12.34, 1234.567, 12345678901234.5678, 7,
  123.4, 1234567.89, 123456789012.345678, 0.1, 0.30000000000000004,
  '2001-02-03', '13:05:09.5', '1999-12-31 23:59:59.9999',
  'O''Brien', X'436166E9206E6F6972', 'Жук', 'Ünïcode  ', X'00FF0A27', TRUE,
  'Привет, мир', X'E9E8E0', X'000102FF27');
INSERT INTO ALLTYPES VALUES (2, -32768, -2147483648, -9223372036854775807 - 1, -327.68, -2147483.648,
  -922337203685477.5807 - 0.0001, -2147483648, -999.9, -21474836.48, -9223372036854.775807 - 0.000001,
  3.4028234e38, 1e300 * 1.7976931348623157,
  '0001-01-01', '00:00:00.0001', '9999-12-31 23:59:59.9999',
  'x', '', '', '', X'00000000', FALSE, '', '', '');
INSERT INTO ALLTYPES VALUES (3, 32767, 2147483647, 9223372036854775807, 327.67, 2147483.647,
  922337203685477.5807, 0, 0, 0, 0,
  1e-45, 1e-300 / 1e23,
  '1582-10-04', '23:59:59.9999', '1582-10-15 12:00:00',
  'a;b', 'a''b;c -- d /* e */', 'x''y', 'line1' || ASCII_CHAR(10) || 'line2' || ASCII_CHAR(9) || 'x' || ASCII_CHAR(13),
  'ab', NULL, 'it''s', NULL, NULL);
INSERT INTO ALLTYPES VALUES (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO ALLTYPES (ID, DT, TS, DP, F) VALUES (5, '0050-06-15', '0999-12-31 00:00:01', -0.1 / 3, -2.5e-10);
INSERT INTO ALLTYPES (ID, DT, TS, DP, F) VALUES (6, '1900-02-28', '2000-02-29 00:00:00.0001', PI(), EXP(1));

INSERT INTO "Order Lines" VALUES (1, 3, 9.99, 'first');
INSERT INTO "Order Lines" VALUES (2, -1, NULL, NULL);
INSERT INTO "abc" VALUES (1, 'lower');
INSERT INTO ABC VALUES (1, 'UPPER');
INSERT INTO ABC VALUES (2, 'UPPER2');
INSERT INTO "it's" VALUES (1, 'quote''s');
INSERT INTO "Domains" VALUES (42, 43);
INSERT INTO SYSDOM VALUES (1, 'GEN_Ä', 1);
INSERT INTO SYSDOM VALUES (2, NULL, 0);
INSERT INTO LONGROWS VALUES (1, LPAD('', 4000, 'abc'), LPAD('', 4000, 'x''y'), LPAD('', 4000, 'z'));
INSERT INTO LONGROWS VALUES (2, LPAD('', 3999, 'q'), NULL, '');
-- An INSERT longer than 64 KiB: every apostrophe is doubled.
CREATE TABLE QUOTES (ID INTEGER, A VARCHAR(32000), B VARCHAR(32000));
COMMIT;
INSERT INTO QUOTES VALUES (1, LPAD('', 32000, ASCII_CHAR(39)), LPAD('', 31000, 'a' || ASCII_CHAR(39)));

-- Rows of older record formats: the columns changed type, were added and dropped.
CREATE TABLE ALTERED (ID INTEGER, A INTEGER, V VARCHAR(10), GONE INTEGER, S SMALLINT);
COMMIT;
INSERT INTO ALTERED VALUES (1, -7, 'short', 1, 300);
INSERT INTO ALTERED VALUES (2, 2147483647, NULL, 2, NULL);
COMMIT;
ALTER TABLE ALTERED ALTER A TYPE BIGINT, ALTER V TYPE VARCHAR(20), DROP GONE,
  ALTER S TYPE NUMERIC(9,2), ADD X INTEGER, ADD N NUMERIC(9,2) DEFAULT 1.5 NOT NULL;
COMMIT;
INSERT INTO ALTERED VALUES (3, 9000000000000, 'a longer text', 12.25, 5, 2.75);
COMMIT;

-- NOT NULL columns added with a DEFAULT to a table with rows: the older rows read the
-- default a column had when it was added, also after the default changed, and a text
-- default keeps its trailing blanks.
CREATE TABLE ADDED (ID INTEGER, V VARCHAR(10));
COMMIT;
INSERT INTO ADDED VALUES (1, 'one');
INSERT INTO ADDED VALUES (2, NULL);
COMMIT;
ALTER TABLE ADDED ADD N INTEGER DEFAULT 5 NOT NULL;
ALTER TABLE ADDED ADD S VARCHAR(10) DEFAULT 'x' NOT NULL;
ALTER TABLE ADDED ADD B BLOB SUB_TYPE TEXT DEFAULT 'bb' NOT NULL;
ALTER TABLE ADDED ADD T VARCHAR(10) DEFAULT 'y  ' NOT NULL;
COMMIT;
ALTER TABLE ADDED ALTER N SET DEFAULT 9;
COMMIT;
INSERT INTO ADDED (ID, V) VALUES (3, 'three');
INSERT INTO ADDED VALUES (4, 'four', 7, 'z', 'blob', 'w');
COMMIT;

SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
  DECLARE B BLOB SUB_TYPE 0;
BEGIN
  WHILE (I < 2500) DO BEGIN
    INSERT INTO BIG VALUES (:I, 'row ' || :I, :I * 1.25 - 1000);
    I = I + 1;
  END
  I = 0;
  WHILE (I < 300) DO BEGIN
    INSERT INTO FLOATS VALUES (:I, (RAND() - 0.5) * POWER(10e0, CAST(RAND() * 70 - 35 AS INTEGER)),
      (RAND() - 0.5) * POWER(10e0, CAST(RAND() * 600 - 300 AS INTEGER)));
    I = I + 1;
  END
  -- A blob in its record, one on pages, one whose page list needs pointer pages.
  B = LPAD('', 20000, 'ab') || LPAD('', 20000, 'cd');
  INSERT INTO BLOBS VALUES (1, 'small', :B, NULL, 'текст');
  I = 0;
  WHILE (I < 7) DO BEGIN B = B || B || ASCII_CHAR(65 + I); I = I + 1; END
  INSERT INTO BLOBS VALUES (2, '', LPAD('', 9000, 'p'), :B, '');
  INSERT INTO BLOBS VALUES (3, NULL, NULL, NULL, NULL);
END^
SET TERM ;^
SQL

# ---------------------------------------------------------------------------------
# Comparison. compare LOCAL REMOTE MODE TABLE KEY COLUMN:KIND... runs in LOCAL: every
# row of REMOTE must be in LOCAL with equal values (kinds: n plain, t text compared by
# bytes and length, b blob compared by length and content). MODE "all" also requires
# equal row counts. Prints one line per difference.
compare() {
  local local_db="$1" remote_db="$2" mode="$3" table="$4" key="$5"
  shift 5
  local declares="" list="$key" into=":K" local_into=":FOUND" checks="" n=0 entry column kind
  for entry in "$@"; do
    column="${entry%:*}"
    kind="${entry##*:}"
    n=$((n + 1))
    declares+="  DECLARE V$n TYPE OF COLUMN $table.$column; DECLARE W$n TYPE OF COLUMN $table.$column;
"
    list+=", $column"
    into+=", :V$n"
    local_into+=", :W$n"
    local diff="V$n IS DISTINCT FROM W$n"
    case "$kind" in
      t) diff+=" OR OCTET_LENGTH(V$n) IS DISTINCT FROM OCTET_LENGTH(W$n) OR CAST(V$n AS VARCHAR(32000) CHARACTER SET OCTETS) IS DISTINCT FROM CAST(W$n AS VARCHAR(32000) CHARACTER SET OCTETS)" ;;
      b) diff+=" OR OCTET_LENGTH(V$n) IS DISTINCT FROM OCTET_LENGTH(W$n) OR HASH(V$n) IS DISTINCT FROM HASH(W$n)" ;;
    esac
    checks+="      IF ($diff) THEN BEGIN MISMATCH = 'row ' || K || ' column $n'; SUSPEND; END
"
  done
  local select="SELECT $list FROM $table"
  local count_check=""
  if [ "$mode" = all ]; then
    count_check="  EXECUTE STATEMENT 'SELECT COUNT(*) FROM ${table//\'/\'\'}' ON EXTERNAL '$remote_db' AS USER 'SYSDBA' PASSWORD 'x' INTO :N1;
  SELECT COUNT(*) FROM $table INTO :N2;
  IF (N1 <> N2) THEN BEGIN MISMATCH = 'rows ' || N1 || ' <> ' || N2; SUSPEND; END"
  fi
  local output
  output="$(fb_isql "$local_db" 2>&1 <<SQL
SET HEADING OFF;
SET TERM ^;
EXECUTE BLOCK RETURNS (MISMATCH VARCHAR(200)) AS
  DECLARE K TYPE OF COLUMN $table.$key;
  DECLARE FOUND INTEGER;
  DECLARE N1 BIGINT;
  DECLARE N2 BIGINT;
$declares
BEGIN
  FOR EXECUTE STATEMENT '${select//\'/\'\'}' ON EXTERNAL '$remote_db' AS USER 'SYSDBA' PASSWORD 'x'
      INTO $into DO
  BEGIN
    FOUND = 0;
    FOR SELECT 1, ${list#*, } FROM $table WHERE $key = :K INTO $local_into DO BEGIN END
    IF (FOUND = 0) THEN BEGIN MISMATCH = 'row ' || K || ' missing'; SUSPEND; END
    ELSE BEGIN
$checks    END
  END
$count_check
END^
SET TERM ;^
SQL
)"
  output="$(printf '%s\n' "$output" | grep -v '^[[:space:]]*$')"
  if [ -n "$output" ]; then
    fail "table $table differs:"
    printf '%s\n' "$output" | head -20
  fi
}

compare_all() {
  local local_db="$1" remote_db="$2" mode="$3"
  compare "$local_db" "$remote_db" "$mode" ALLTYPES ID SI:n I:n BI:n N4:n N9:n N18:n N0:n D4:n D9:n \
    D18:n F:n DP:n DT:n TM:n TS:n C1:t V1:t CU:t VU:t OC:t BO:n BT:b BW:b BB:b
  compare "$local_db" "$remote_db" "$mode" FLOATS ID F:n D:n
  compare "$local_db" "$remote_db" "$mode" BIG ID V:t N:n
  compare "$local_db" "$remote_db" "$mode" EMPTY ID V:t
  compare "$local_db" "$remote_db" "$mode" '"Order Lines"' '"Id"' '"Qty":n' '"unit price":n' '"order":t'
  compare "$local_db" "$remote_db" "$mode" '"abc"' ID V:t
  compare "$local_db" "$remote_db" "$mode" ABC ID V:t
  compare "$local_db" "$remote_db" "$mode" '"it'"'"'s"' ID '"a""b":t'
  compare "$local_db" "$remote_db" "$mode" '"Domains"' ID V:n
  compare "$local_db" "$remote_db" "$mode" SYSDOM ID N:t F:n
  compare "$local_db" "$remote_db" "$mode" LONGROWS ID A:t B:t C:t
  compare "$local_db" "$remote_db" "$mode" QUOTES ID A:t B:t
  compare "$local_db" "$remote_db" "$mode" BLOBS ID SMALL:b PAGED:b HUGE:b TXT:b
  compare "$local_db" "$remote_db" "$mode" ALTERED ID A:n V:t S:n X:n N:n
  compare "$local_db" "$remote_db" "$mode" ADDED ID V:t N:n S:t B:b T:t
}

# recover DB OUT: recovers and rebuilds; the rebuilt database's path on stdout.
recover() {
  local db="$1" out="$2"
  if ! "$QYV_BIN/qyv-recover" --quiet --log "$out.log" "$db" "$out" >"$out.report" 2>"$out.errors"; then
    fail "qyv-recover $db: $(cat "$out.errors")"
    return 1
  fi
  if [ ! -x "$out/runme.sh" ]; then
    fail "$out/runme.sh is missing or not executable"
    return 1
  fi
  (cd "$out" && ./runme.sh "$FB_ISQL" >"$out.rebuild" 2>&1)
  local rebuilt
  rebuilt="$(ls "$out"/Recovered_*.fdb 2>/dev/null | head -1)"
  if [ -z "$rebuilt" ]; then
    fail "runme.sh made no database; its output:"
    head -20 "$out.rebuild"
    return 1
  fi
  printf '%s\n' "$rebuilt"
}

out="$work/rebuild"
rebuilt="$(recover "$original" "$out")" || { echo "FAIL: no rebuild"; exit 1; }

# Every script of the table pass ran without an error.
for script in "$out"/*.sql; do
  case "$(basename "$script")" in
    database.sql|UDFs.sql|Exceptions.sql|Generators.sql|Domains.sql|Indices.sql|Views.sql|\
    Procedures.sql|Roles.sql|Grants.sql|Constraints_part1.sql|Constraints_part2.sql|Triggers.sql) ;;
    *) grep -q "in file $(basename "$script")\$" "$out.rebuild" &&
         fail "errors while running $(basename "$script"): $(grep -B4 "in file $(basename "$script")\$" "$out.rebuild" | head -12)" ;;
  esac
done

# The scripts of the table pass, in the order runme.sh runs them.
order="$(grep -o "^\"\$ISQL\" -q -nodbtriggers -i '.*'\$" "$out/runme.sh" |
  sed "s/^\"\$ISQL\" -q -nodbtriggers -i '//; s/'\$//; s/'\\\\''/'/g" | tr '\n' ' ')"
for expected in "BIG.sql BIG_0002.sql BIG_0003.sql" "abc.sql" "ABC_2.sql" "it's.sql" "Domains_2.sql" "EMPTY.sql"; do
  case " $order " in
    *" $expected "*) ;;
    *) fail "runme.sh does not run $expected in order: $order" ;;
  esac
done
grep -q '^%1isql.exe -q -nodbtriggers -i "it'"'"'s.sql"$' "$out/runme.bat" || fail "runme.bat does not quote it's.sql"
tail -1 "$out/runme.bat" | grep -qx ':exit' || fail "runme.bat does not end with :exit"
grep -q "HUGE" "$out/BLOBS.sql" || fail "BLOBS.sql is missing"
# Dates and times in the ISO forms of the engine's own extract.
grep -qF "DATE '0001-01-01', TIME '00:00:00.0001', TIMESTAMP '9999-12-31 23:59:59.9999'" "$out/ALLTYPES.sql" ||
  fail "ALLTYPES.sql does not write dates and times in the ISO forms: $(grep -m1 -o "DATE '[^']*'.\{60\}" "$out/ALLTYPES.sql")"
# Columns of the engine's own domains keep them (every new database has them); the
# fallback definition has their base types.
grep -q '^CREATE TABLE "SYSDOM" (ID INTEGER, N RDB\$GENERATOR_NAME, F RDB\$SYSTEM_FLAG);$' "$out/SYSDOM.sql" &&
  grep -q "CREATE TABLE \"SYSDOM\" (ID INTEGER, N CHAR(31) CHARACTER SET UNICODE_FSS, F SMALLINT)'" "$out/SYSDOM.sql" ||
  fail "SYSDOM is not declared with its system domains: $(grep 'CREATE TABLE' "$out/SYSDOM.sql")"

compare_all "$rebuilt" "$original" all

# ---------------------------------------------------------------------------------
# The same folder rebuilt with qyv-rebuild into a database of its own.
if [ -x "$QYV_BIN/qyv-rebuild" ]; then
  tool_db="$work/tool-rebuilt.fdb"
  "$QYV_BIN/qyv-rebuild" --quiet "$out" "$tool_db" >"$work/tool.summary" 2>"$work/tool.errors"
  tool_status=$?
  # The errors isql reports too are allowed; every table script runs clean.
  if grep -E '^Statement failed(, SQLSTATE = [0-9A-Z]+)?, in file ' "$work/tool.errors" |
       grep -vE 'in file (database|UDFs|Exceptions|Generators|Domains|Indices|Views|Procedures|Roles|Grants|Constraints_part1|Constraints_part2|Triggers)\.sql at line' >/dev/null; then
    fail "qyv-rebuild reported errors in table scripts: $(head -20 "$work/tool.errors")"
  fi
  isql_errors="$(grep -c '^Statement failed' "$out.rebuild")"
  tool_errors="$(sed -n 's/^errors *//p' "$work/tool.summary" | tr -d ,)"
  [ "${tool_errors:-x}" = "$isql_errors" ] ||
    fail "qyv-rebuild counted ${tool_errors:-no} errors where isql reported $isql_errors"
  [ "$tool_status" = 0 ] || [ "${tool_errors:-0}" != 0 ] || fail "qyv-rebuild exited $tool_status without errors"
  tool_rows="$(sed -n 's/^rows  *\([0-9,]*\)$/\1/p' "$work/tool.summary" | tr -d ,)"
  [ "${tool_rows:-0}" -gt 2800 ] || fail "qyv-rebuild loaded ${tool_rows:-no} rows: $(cat "$work/tool.summary")"
  if [ -f "$tool_db" ]; then
    compare_all "$tool_db" "$original" all
  else
    fail "qyv-rebuild made no database: $(head -5 "$work/tool.errors")"
  fi
fi

# ---------------------------------------------------------------------------------
# A zeroed data page loses only the rows it held.
damaged="$work/damaged.fdb"
cp "$original" "$damaged"
relation="$(fb_isql "$original" <<'SQL' | tr -d ' \n'
SET HEADING OFF;
SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'BIG';
SQL
)"
page_size=4096
pages=$(( $(stat -c %s "$original") / page_size ))
seen=0
zeroed=""
slots=0
for ((page = 1; page < pages; page++)); do
  read -r type < <(od -An -v -tu1 -j $((page * page_size)) -N 1 "$original")
  [ "$type" = 5 ] || continue
  read -r rel count < <(od -An -v -tu2 -j $((page * page_size + 20)) -N 4 "$original")
  [ "$rel" = "$relation" ] || continue
  seen=$((seen + 1))
  if [ "$seen" = 3 ]; then
    zeroed=$page
    slots=$count
    break
  fi
done
if [ -z "$zeroed" ]; then
  fail "no third data page of BIG (relation $relation) found"
else
  dd if=/dev/zero of="$damaged" bs="$page_size" seek="$zeroed" count=1 conv=notrunc status=none
  echo "zeroed page $zeroed, the third data page of BIG, which held $slots rows"
  out="$work/damaged-rebuild"
  if rebuilt_damaged="$(recover "$damaged" "$out")"; then
    count="$(fb_isql "$rebuilt_damaged" <<'SQL' | tr -d ' \n'
SET HEADING OFF;
SELECT COUNT(*) FROM BIG;
SQL
)"
    [ "$count" = $((2500 - slots)) ] ||
      fail "after zeroing page $zeroed ($slots rows) BIG has $count rows, expected $((2500 - slots))"
    # Every row left is the original's, every other table is whole.
    compare "$original" "$rebuilt_damaged" some BIG ID V:t N:n
    compare "$rebuilt_damaged" "$original" all BLOBS ID SMALL:b PAGED:b HUGE:b TXT:b
    compare "$rebuilt_damaged" "$original" all ALLTYPES ID SI:n I:n BI:n F:n DP:n DT:n TS:n C1:t V1:t BT:b
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files kept in $work"
  exit 1
fi
rm -rf "$work"
echo "round trip of user tables: ok"
