#!/usr/bin/env bash
# qyv-rebuild with the Firebird 4 engine: the folder recovered from a Firebird 3 database
# is built through Firebird 4's own client library (run with that root's loader), into
# an ODS 13 database whose rows and blobs are the original's, value by value as each
# engine's isql lists them.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
fb4_available || { echo "skipped: no Firebird 4 root (QYV_FB4_ROOT)"; exit 77; }
for needed in qyv-recover qyv-rebuild; do
  [ -x "$QYV_BIN/$needed" ] || { echo "skipped: $QYV_BIN/$needed not built"; exit 77; }
done

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/rebuild_fb4-$$"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; echo "files kept in $work"; exit 1; }

fb_create "$work/original.fdb" 8192 UTF8 <<'SQL' >/dev/null || fail "cannot create the database"
CREATE TABLE T (ID INTEGER, SI SMALLINT, BI BIGINT, N NUMERIC(18,4), D9 DECIMAL(9,2),
  F FLOAT, DP DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, BO BOOLEAN,
  V VARCHAR(30), C CHAR(5) CHARACTER SET WIN1252, OC CHAR(4) CHARACTER SET OCTETS,
  BT BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0);
COMMIT;
INSERT INTO T VALUES (1, -32768, -9223372036854775807 - 1, -922337203685477.5807 - 0.0001, 1234567.89,
  3.4028234e38, 1e300 * 1.7976931348623157, '0001-01-01', '13:05:09.5', '1999-12-31 23:59:59.9999', TRUE,
  'Жук it''s', 'abc', X'00FF0A27', 'текст', X'000102FF27');
INSERT INTO T VALUES (2, NULL, NULL, NULL, NULL, 1e-45, 1e-300 / 1e23, NULL, NULL, NULL, FALSE,
  '', NULL, NULL, CAST(LPAD('', 8000, 'ж') AS BLOB SUB_TYPE TEXT) || LPAD('', 8000, 'ж') || LPAD('', 8000, 'x'), NULL);
INSERT INTO T (ID) VALUES (3);
COMMIT;
SQL
"$QYV_BIN/qyv-recover" --quiet "$work/original.fdb" "$work/folder" >/dev/null 2>"$work/recover.err" ||
  fail "qyv-recover: $(cat "$work/recover.err")"

# The root's environment only for this one command: the Firebird 3 tools keep theirs.
(
  source "$QYV_FB4_ROOT/bin/fb4env"
  # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
  exec $FB4_RUN "$QYV_BIN/qyv-rebuild" --quiet "$work/folder" "$work/fb4.fdb"
) >"$work/rebuild.out" 2>"$work/rebuild.err" ||
  fail "qyv-rebuild with the Firebird 4 client: $(head -20 "$work/rebuild.err")"

listing() {
  "$@" <<'SQL' 2>&1
SET LIST ON;
SELECT ID, SI, BI, N, D9, F, DP, DT, TM, TS, BO, V, C, OC, OCTET_LENGTH(V) AS LV,
  HASH(BT) AS HT, OCTET_LENGTH(BT) AS LT, HASH(BB) AS HB, OCTET_LENGTH(BB) AS LB FROM T ORDER BY ID;
SQL
}
listing fb_isql "$work/original.fdb" >"$work/original.list"
listing fb4_isql "$work/fb4.fdb" >"$work/fb4.list"
grep -q '^ID  *3$' "$work/original.list" || fail "the original lists no rows: $(head "$work/original.list")"
diff -u "$work/original.list" "$work/fb4.list" || fail "the Firebird 4 rebuild holds other values"
ods="$(fb4_isql "$work/fb4.fdb" <<<"SET HEADING OFF; SELECT MON\$ODS_MAJOR FROM MON\$DATABASE;" | tr -d ' \n')"
[ "$ods" = 13 ] || fail "the rebuilt database has ODS $ods, not 13"
rm -rf "$work"
echo "qyv-rebuild with Firebird 4: ok"
