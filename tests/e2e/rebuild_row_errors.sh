#!/usr/bin/env bash
# qyv-rebuild sends rows to the engine many at a time (a batch on Firebird 4, a store request
# on Firebird 3): a row that fails among them is named with its file, line
# and the engine's message, and every other row of its group goes in. Checked with both
# engines' client libraries on the same folder, with a value too long for its column and
# a NULL for a NOT NULL column among rows with blobs.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover qyv-rebuild

e2e_start rebuild_row_errors

fb_create "$work/original.fdb" 4096 UTF8 <<'SQL' >/dev/null || { echo "FAIL: cannot create the database"; exit 1; }
CREATE TABLE T (ID INTEGER NOT NULL, V VARCHAR(20), D DOUBLE PRECISION, B BLOB SUB_TYPE 0);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 2500) DO BEGIN
    INSERT INTO T VALUES (:I, 'row ' || :I, :I / 7.0e0, IIF(MOD(:I, 10) = 0, LPAD('', 100 + :I, 'b'), NULL));
    I = I + 1;
  END
END^
SET TERM ;^
SQL
"$QYV_BIN/qyv-recover" --quiet "$work/original.fdb" "$work/folder" >/dev/null 2>"$work/recover.err" ||
  { echo "FAIL: qyv-recover: $(cat "$work/recover.err")"; exit 1; }
[ -f "$work/folder/T_0002.sql" ] || { echo "FAIL: no second data script"; exit 1; }

# Two rows of the second script fail: one with a value longer than its column, one with a
# NULL where the column takes none. Their neighbours hold blobs. A third fails among the
# table's first rows, which go through the attachment that runs the DDL, where the later
# ones go through a lane of their own.
first="$work/folder/T.sql"
sed -i -e "s/VALUES (100, 'row 100'/VALUES (100, 'another value too long'/" "$first"
first_line=$(grep -n "another value too long" "$first" | cut -d: -f1)
script="$work/folder/T_0002.sql"
sed -i -e "s/VALUES (1501, 'row 1501'/VALUES (1501, 'a value far longer than twenty'/" \
  -e "s/VALUES (1709, /VALUES (NULL, /" "$script"
long_line=$(grep -n "a value far longer" "$script" | cut -d: -f1)
null_line=$(grep -n "VALUES (NULL, " "$script" | cut -d: -f1)
[ -n "$first_line" ] && [ -n "$long_line" ] && [ -n "$null_line" ] || { echo "FAIL: the rows to break are not in $script"; exit 1; }

# check NAME ISQL RUNNER...: rebuilds the folder through RUNNER, then checks the reports,
# the summary and, read with ISQL, the rows.
check() {
  local name="$1" isql="$2" status listing expected
  shift 2
  "$@" "$QYV_BIN/qyv-rebuild" --quiet "$work/folder" "$work/$name.fdb" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  [ "$status" = 1 ] || fail "$name: exit status $status, expected 1: $(head -5 "$work/$name.err")"
  grep -q "^Statement failed, SQLSTATE = 22001, in file T_0002\\.sql at line $long_line:" "$work/$name.err" ||
    fail "$name: the long value is not reported at line $long_line: $(cat "$work/$name.err")"
  grep -q "string right truncation" "$work/$name.err" || fail "$name: no engine message for the long value"
  grep -q "^Statement failed, SQLSTATE = 22001, in file T\\.sql at line $first_line:" "$work/$name.err" ||
    fail "$name: the long value of the first script is not reported at line $first_line: $(cat "$work/$name.err")"
  grep -q "^Statement failed, SQLSTATE = 23000, in file T_0002\\.sql at line $null_line:" "$work/$name.err" ||
    fail "$name: the NULL is not reported at line $null_line: $(cat "$work/$name.err")"
  grep -q "validation error for column .*ID" "$work/$name.err" || fail "$name: no engine message for the NULL"
  [ "$(grep -c '^Statement failed' "$work/$name.err")" = 3 ] || fail "$name: other reports: $(cat "$work/$name.err")"
  grep -q '^rows *2,497$' "$work/$name.out" || fail "$name: summary $(cat "$work/$name.out")"
  grep -q '^errors *3$' "$work/$name.out" || fail "$name: summary $(cat "$work/$name.out")"
  listing="$("$isql" "$work/$name.fdb" <<'SQL' 2>&1
SET HEADING OFF;
SELECT COUNT(*) || ' ' || COUNT(B) || ' ' || SUM(ID) || ' ' || SUM(OCTET_LENGTH(B)) FROM T;
SELECT COUNT(*) FROM T WHERE ID IN (100, 1501, 1709);
SQL
)"
  # Every other row with its values: 2500 rows less 3, their ids and blob bytes.
  expected="$(fb_isql "$work/original.fdb" <<'SQL' 2>&1
SET HEADING OFF;
SELECT COUNT(*) || ' ' || COUNT(B) || ' ' || SUM(ID) || ' ' || SUM(OCTET_LENGTH(B)) FROM T WHERE ID NOT IN (100, 1501, 1709);
SELECT 0 FROM RDB$DATABASE;
SQL
)"
  [ "$(echo $listing)" = "$(echo $expected)" ] || fail "$name: T holds '$(echo $listing)', expected '$(echo $expected)'"
  diff <(fb_isql "$work/original.fdb" <<<"SET LIST ON; SELECT ID, V, D FROM T WHERE ID NOT IN (100, 1501, 1709) ORDER BY ID;") \
    <("$isql" "$work/$name.fdb" <<<"SET LIST ON; SELECT ID, V, D FROM T ORDER BY ID;") >/dev/null ||
    fail "$name: the rows that went in hold other values"
}

check fb3 fb_isql env
if fb4_available; then
  # The Firebird 4 client library and engine for the rebuild only.
  fb4_run() {
    ( source "$QYV_FB4_ROOT/bin/fb4env"
      # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
      exec $FB4_RUN "$@" )
  }
  check fb4 fb4_isql fb4_run
else
  echo "Firebird 4 part skipped: no Firebird 4 root (QYV_FB4_ROOT)"
fi

e2e_finish "qyv-rebuild failing rows among many: ok"
