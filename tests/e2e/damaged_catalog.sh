#!/usr/bin/env bash
# A damaged catalog over intact user data pages: databases that Firebird 3 (pages of
# 4 KiB and 8 KiB) and Firebird 4 (16 KiB) made, with an EMPLOYEE-like schema and a
# table of a few thousand rows of mixed types with blobs, are damaged in the catalog
# only: the pages of RDB$RELATION_FIELDS, RDB$FIELDS, RDB$RELATIONS or RDB$FORMATS
# zeroed, one page of RDB$FIELDS or RDB$RELATIONS zeroed, garbage in the pages of
# RDB$FIELDS, RDB$RELATION_CONSTRAINTS or RDB$INDEX_SEGMENTS, the file overwritten from
# its start up to the first page of a user table (at most 1 MiB). Each copy is
# recovered, without and with a donor (the database restored from its backup, and an
# older one made before a column was added), and the folder rebuilt with qyv-rebuild;
# the engine's own rows of the undamaged file are the truth, and its `isql -x` extract
# the truth of the definitions with the restored donor. In every case every row comes
# back with its values (a table or column whose name is lost under its generic name
# RELATION_<id> or F_<field id>) and no row holds a value the truth does not.
set -u
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
for needed in qyv-recover qyv-rebuild; do
  [ -x "$QYV_BIN/$needed" ] || { echo "skipped: $QYV_BIN/$needed not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/damaged_catalog.$$"
rm -rf "$work"
mkdir -p "$work"
helper="$QYV_SOURCE_DIR/tests/support/catalog_damage.py"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

schema() {
  cat <<'SQL'
CREATE DOMAIN COUNTRYNAME AS VARCHAR(15);
CREATE DOMAIN PRODTYPE AS VARCHAR(12) DEFAULT 'software' NOT NULL CHECK (VALUE IN ('software', 'hardware', 'other', 'N/A'));
CREATE DOMAIN SALARY AS NUMERIC(10,2) DEFAULT 0 CHECK (VALUE > 0);
CREATE TABLE COUNTRY (COUNTRY COUNTRYNAME NOT NULL PRIMARY KEY, CURRENCY VARCHAR(10) NOT NULL);
CREATE TABLE EMPLOYEE (EMP_NO SMALLINT NOT NULL PRIMARY KEY, FIRST_NAME VARCHAR(15) NOT NULL,
  LAST_NAME VARCHAR(20) NOT NULL, HIRE_DATE TIMESTAMP DEFAULT 'NOW' NOT NULL,
  JOB_COUNTRY COUNTRYNAME REFERENCES COUNTRY, SALARY SALARY NOT NULL,
  FULL_NAME COMPUTED BY (LAST_NAME || ', ' || FIRST_NAME));
CREATE INDEX NAMEX ON EMPLOYEE (LAST_NAME, FIRST_NAME);
CREATE TABLE PROJECT (PROJ_ID CHAR(5) NOT NULL PRIMARY KEY, PROJ_NAME VARCHAR(20) NOT NULL UNIQUE,
  PROJ_DESC BLOB SUB_TYPE TEXT SEGMENT SIZE 800, TEAM_LEADER SMALLINT REFERENCES EMPLOYEE, PRODUCT PRODTYPE);
CREATE TABLE SALES (PO_NUMBER CHAR(8) NOT NULL PRIMARY KEY, ORDER_STATUS VARCHAR(7) DEFAULT 'new' NOT NULL,
  ORDER_DATE TIMESTAMP, SHIP_DATE DATE, QTY_ORDERED INTEGER DEFAULT 1 NOT NULL, TOTAL_VALUE DECIMAL(9,2) NOT NULL,
  DISCOUNT FLOAT DEFAULT 0 NOT NULL, PAID BOOLEAN, CHECK (QTY_ORDERED > 0));
CREATE TABLE ORDERS (ID BIGINT NOT NULL PRIMARY KEY, CODE CHAR(3), PRICE NUMERIC(15,2), WEIGHT DOUBLE PRECISION,
  CREATED TIMESTAMP, DAY_ DATE, AT_ TIME, NOTE VARCHAR(40), SMALLV SMALLINT, FLAG BOOLEAN,
  MEMO BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE BINARY);
COMMIT;
INSERT INTO COUNTRY VALUES ('USA', 'Dollar');
INSERT INTO COUNTRY VALUES ('England', 'Pound');
INSERT INTO COUNTRY VALUES ('Canada', 'CdnDlr');
INSERT INTO EMPLOYEE (EMP_NO, FIRST_NAME, LAST_NAME, HIRE_DATE, JOB_COUNTRY, SALARY)
  VALUES (2, 'Robert', 'Nelson', '1988-12-28 10:00:00', 'USA', 105900.00);
INSERT INTO EMPLOYEE (EMP_NO, FIRST_NAME, LAST_NAME, HIRE_DATE, JOB_COUNTRY, SALARY)
  VALUES (4, 'Bruce', 'Young', '1988-12-28', 'USA', 97500.00);
INSERT INTO EMPLOYEE (EMP_NO, FIRST_NAME, LAST_NAME, HIRE_DATE, JOB_COUNTRY, SALARY)
  VALUES (5, 'Kim', 'Lambert', '1989-02-06', 'England', 102750.00);
INSERT INTO PROJECT VALUES ('VBASE', 'Video Database', 'Design a video data base management system.', 2, 'software');
INSERT INTO PROJECT VALUES ('DGPII', 'DigiPizza', 'Develop second generation digital pizza maker.', 4, 'other');
INSERT INTO SALES VALUES ('V91E0210', 'shipped', '1991-03-04 09:00:00', '1991-03-05', 10, 770.01, 0.1, TRUE);
INSERT INTO SALES VALUES ('V92E0340', 'open', '1992-10-15 11:30:00.5', NULL, 7, 2693.00, 0, FALSE);
COMMIT;
-- Rows of two formats: a column added after rows were written.
ALTER TABLE COUNTRY ADD REGION VARCHAR(20);
COMMIT;
UPDATE COUNTRY SET REGION = 'North America' WHERE COUNTRY = 'USA';
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 3000) DO BEGIN
    INSERT INTO ORDERS VALUES (:I * 1000003, 'C' || MOD(:I, 97), :I * 1.01 + 0.5, :I / 7.0,
      DATEADD(:I MINUTE TO TIMESTAMP '2020-01-01 08:00:00.1234'), DATEADD(:I DAY TO DATE '1999-01-01'),
      TIME '12:00:00', 'note ' || :I, MOD(:I, 30000), MOD(:I, 2) = 0,
      IIF(MOD(:I, 50) = 0, LPAD('', 3000, 'memo' || :I), IIF(MOD(:I, 3) = 0, NULL, 'short memo ' || :I)),
      IIF(MOD(:I, 200) = 0, LPAD('', 9000, 'raw' || :I), NULL));
    I = I + 1;
  END
END^
SET TERM ;^
SQL
}

# isql of a flavour: fb3 or fb4.
isql_of() {
  local flavour="$1"
  shift
  if [ "$flavour" = fb4 ]; then fb4_isql "$@"; else fb_isql "$@"; fi
}

# rebuild FLAVOUR FOLDER DB: qyv-rebuild through that engine's client library.
rebuild() {
  local flavour="$1" folder="$2" db="$3"
  rm -f "$db"
  if [ "$flavour" = fb4 ]; then
    (
      source "$QYV_FB4_ROOT/bin/fb4env"
      # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
      exec $FB4_RUN "$QYV_BIN/qyv-rebuild" --quiet "$folder" "$db"
    ) >"$db.out" 2>"$db.err"
  else
    "$QYV_BIN/qyv-rebuild" --quiet "$folder" "$db" >"$db.out" 2>"$db.err"
  fi
}

# columns FLAVOUR DB: "relation id|relation|field id|field|type|stored" of every user table.
columns() {
  isql_of "$1" "$2" <<'SQL' | sed 's/[[:space:]]*$//' | grep '|'
SET HEADING OFF;
SELECT R.RDB$RELATION_ID || '|' || TRIM(R.RDB$RELATION_NAME) || '|' || RF.RDB$FIELD_ID || '|' ||
       TRIM(RF.RDB$FIELD_NAME) || '|' || F.RDB$FIELD_TYPE || '|' || IIF(F.RDB$COMPUTED_BLR IS NULL, 1, 0)
  FROM RDB$RELATIONS R
  JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME
  JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
 WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL;
SQL
}

# rows FLAVOUR DB QUERIES SIDE: the rows of the SELECTs of side O or R, one line each.
rows() {
  local flavour="$1" db="$2" queries="$3" side="$4"
  { echo "SET HEADING OFF;"
    awk -F '\t' -v side="$side" '$1 == side && $3 != "-" { print $3 }' "$queries"
  } | isql_of "$flavour" "$db" 2>&1 | sed 's/[[:space:]]*$//' | grep -v '^$'
}

# An extract without what legitimately differs: the database's path.
normalize() {
  awk '
    /^\/\* CREATE DATABASE / { next }
    /^\/\*.*\*\/$/ || /^[[:space:]]*$/ { next }
    /^(SET TERM|SET AUTODDL|COMMIT WORK;|SET SQL DIALECT)/ { next }
    { print }' "$1"
}

# one_case FLAVOUR NAME ORIGINAL MODE ARG [DONOR [older]]: damages a copy, recovers (with
# the donor when given), rebuilds, compares the rows and, with a donor of the same
# schema, the extracts.
one_case() {
  local flavour="$1" name="$2" original="$3" mode="$4" arg="$5" donor="${6:-}" older="${7:-}"
  local dir="$work/$name.$mode.$arg${donor:+.donor}${older:+.older}" status
  local options=()
  [ -n "$donor" ] && options=(--metadata "$donor")
  mkdir -p "$dir"
  python3 "$helper" damage "$original" "$dir/damaged.fdb" "$mode" "$arg" >"$dir/pages" ||
    { fail "$name $mode $arg: cannot damage the copy"; return; }
  "$QYV_BIN/qyv-recover" --quiet --log "$dir/recover.log" "${options[@]}" "$dir/damaged.fdb" "$dir/folder" \
    >"$dir/recover.out" 2>&1
  status=$?
  # Damage was met, so the run completes with losses (5), or with none where the damaged
  # pages held nothing the recovery needed (0).
  [ "$status" -eq 5 ] || [ "$status" -eq 0 ] ||
    { fail "$name $mode $arg: qyv-recover exit $status: $(tail -2 "$dir/recover.out")"; return; }
  # Every statement of the folder must run: a definition the damage left incomplete is
  # left out, never written half.
  rebuild "$flavour" "$dir/folder" "$dir/rebuilt.fdb" ||
    fail "$name $mode $arg: qyv-rebuild: $(head -3 "$dir/rebuilt.fdb.err")"
  columns "$flavour" "$dir/rebuilt.fdb" >"$dir/rebuilt.columns"
  python3 "$helper" query "$work/$name.columns" "$dir/rebuilt.columns" >"$dir/queries"
  rows "$flavour" "$dir/rebuilt.fdb" "$dir/queries" R >"$dir/rebuilt.rows"
  python3 "$helper" compare "$work/$name.truth" "$dir/rebuilt.rows" >"$dir/differences"
  if [ -s "$dir/differences" ]; then
    fail "$name $mode $arg${donor:+ (donor)}: $(wc -l <"$dir/differences") rows differ from the truth:"
    head -5 "$dir/differences"
  fi
  [ -n "$donor" ] && [ -z "$older" ] || return
  # With the donor every name, domain, constraint and index comes back.
  isql_of "$flavour" "$dir/rebuilt.fdb" -x </dev/null >"$dir/rebuilt.x" 2>&1
  normalize "$dir/rebuilt.x" >"$dir/rebuilt.n"
  if ! diff -u "$work/$name.n" "$dir/rebuilt.n" >"$dir/definitions.diff"; then
    fail "$name $mode $arg (donor): the definitions differ from the original's:"
    head -20 "$dir/definitions.diff"
  fi
}

# flavour_cases FLAVOUR NAME PAGE_SIZE
flavour_cases() {
  local flavour="$1" name="$2" page_size="$3" db="$work/$2.fdb"
  if [ "$flavour" = fb4 ]; then
    schema | fb4_create "$db" "$page_size" >"$work/$name.create" 2>&1
  else
    schema | fb_create "$db" "$page_size" >"$work/$name.create" 2>&1
  fi || { fail "$name: the engine could not make the database: $(head -3 "$work/$name.create")"; return; }
  # The truth: the engine's rows of the undamaged file.
  columns "$flavour" "$db" >"$work/$name.columns"
  python3 "$helper" query "$work/$name.columns" "$work/$name.columns" >"$work/$name.queries"
  rows "$flavour" "$db" "$work/$name.queries" O >"$work/$name.truth"
  [ "$(wc -l <"$work/$name.truth")" -ge 3010 ] || { fail "$name: the truth has too few rows"; return; }
  isql_of "$flavour" "$db" -x </dev/null >"$work/$name.x" 2>&1
  normalize "$work/$name.x" >"$work/$name.n"
  local c
  for c in "zero-rel 5" "zero-rel 2" "zero-rel 6" "zero-rel 8" "zero-rel-one 2" "zero-rel-one 6" \
           "garbage-rel 2" "garbage-rel 22" "garbage-rel 3" "head-catalog 1"; do
    # shellcheck disable=SC2086  # mode and argument
    one_case "$flavour" "$name" "$db" $c
  done
  # The donor: the same database restored from its backup.
  local donor="$work/$name.donor.fdb"
  if [ "$flavour" = fb4 ]; then
    "$FB4_BIN/gbak4" -b -user SYSDBA "$db" "$work/$name.fbk" >"$work/$name.gbak" 2>&1 &&
      "$FB4_BIN/gbak4" -c -user SYSDBA "$work/$name.fbk" "$donor" >>"$work/$name.gbak" 2>&1
  else
    "$FB_GBAK" -b -user SYSDBA "$db" "$work/$name.fbk" >"$work/$name.gbak" 2>&1 &&
      "$FB_GBAK" -c -user SYSDBA "$work/$name.fbk" "$donor" >>"$work/$name.gbak" 2>&1
  fi || { fail "$name: gbak could not make the donor: $(head -3 "$work/$name.gbak")"; return; }
  for c in "zero-rel 5" "zero-rel 2" "zero-rel 6" "zero-rel-one 2" "garbage-rel 2" "garbage-rel 22" \
           "head-catalog 1"; do
    # shellcheck disable=SC2086  # mode and argument
    one_case "$flavour" "$name" "$db" $c "$donor"
  done
  # An older donor: made from the schema before COUNTRY gained its third column. Its
  # rows are the damaged file's own, the column the donor lacks comes back as F_2.
  local older="$work/$name.older.fdb"
  if [ "$flavour" = fb4 ]; then
    schema | sed '/^-- Rows of two formats/,/^UPDATE COUNTRY/d' | fb4_create "$older" "$page_size" >"$work/$name.older.create" 2>&1
  else
    schema | sed '/^-- Rows of two formats/,/^UPDATE COUNTRY/d' | fb_create "$older" "$page_size" >"$work/$name.older.create" 2>&1
  fi || { fail "$name: the engine could not make the older donor: $(head -3 "$work/$name.older.create")"; return; }
  for c in "zero-rel 5" "zero-rel 2" "zero-rel 6"; do
    # shellcheck disable=SC2086  # mode and argument
    one_case "$flavour" "$name" "$db" $c "$older" older
  done
}

flavour_cases fb3 fb3_4k 4096
flavour_cases fb3 fb3_8k 8192
if fb4_available; then
  flavour_cases fb4 fb4_16k 16384
else
  echo "Firebird 4 cases skipped: no Firebird 4 root (QYV_FB4_ROOT)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures; files kept in $work"
  exit 1
fi
rm -rf "$work"
echo "damaged catalogs: every row recovered with its values"
