#!/usr/bin/env bash
# A table of very many columns is outside input too: its recovery must take time that
# grows with the columns, not with their square (each column's catalog lookup once went
# through the whole column list: 10,000 columns took 25 to 34 s). Firebird 3 makes a
# table of 10,000 columns with one row; it comes back whole, in seconds.
set -u
: "${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover
e2e_start safety_wide_table

columns=10000
python3 - "$columns" >"$work/wide.sql" <<'PY' || { echo "FAIL: python3 is needed"; exit 1; }
import sys
n = int(sys.argv[1])
print("CREATE TABLE W (%s);" % ", ".join("C%d SMALLINT" % i for i in range(n)))
print("COMMIT;")
print("INSERT INTO W (C0, C1, C%d) VALUES (11, 22, 33);" % (n - 1))
PY
fb_create "$work/wide.fdb" 16384 <"$work/wide.sql" >"$work/create.log" 2>&1 || { cat "$work/create.log"; exit 1; }

start=$EPOCHREALTIME
"$QYV_BIN/qyv-recover" --quiet "$work/wide.fdb" "$work/out" >"$work/recover.log" 2>&1 ||
  fail "qyv-recover failed: $(tail -3 "$work/recover.log")"
seconds="$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
awk -v s="$seconds" 'BEGIN { exit !(s < 10) }' || fail "recovering $columns columns took $seconds s"

# The one row: its first two values, 9,997 NULLs, and its last value.
row="$(grep -o 'VALUES (.*)' "$work/out/W.sql" 2>/dev/null)"
nulls="$(grep -o 'NULL' <<<"$row" | wc -l)"
[[ "$row" == "VALUES (11, 22, NULL, "*", NULL, 33)" ]] && [ "$nulls" -eq $((columns - 3)) ] ||
  fail "the row did not come back whole (${#row} bytes, $nulls NULLs)"
grep -q "C$((columns - 1)) SMALLINT" "$work/out/database.sql" "$work/out/W.sql" ||
  fail "the last column is not in the table's definition"
e2e_finish "PASS ($columns columns in $seconds s)"
