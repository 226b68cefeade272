#!/usr/bin/env bash
# Infinities, NaN of both signs and negative zero in DOUBLE PRECISION and FLOAT columns
# of databases that the engine made (Firebird 3, and Firebird 4 when its root is there):
# every row is recovered, the folder is rebuilt by runme.sh with isql and by
# qyv-rebuild, both rebuilt databases show the same values as the original, and a second
# recovery of each gives the same data script byte for byte (so the sign bits came back).
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/float_nan_infinity.$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
trap '[ $failures -eq 0 ] && [ -z "${QYV_KEEP_WORK:-}" ] && rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cd "$work"

rows="CREATE TABLE TF (ID INTEGER, D DOUBLE PRECISION, F FLOAT);
INSERT INTO TF VALUES (1, LOG(1, 2), LOG(1, 2));
INSERT INTO TF VALUES (2, -LOG(1, 2), -LOG(1, 2));
INSERT INTO TF VALUES (3, LOG(1, 1), LOG(1, 1));
INSERT INTO TF VALUES (4, -LOG(1, 1), -LOG(1, 1));
INSERT INTO TF VALUES (5, -0e0, -0e0);
INSERT INTO TF VALUES (6, 0.1, 0.1);
INSERT INTO TF VALUES (7, 1e308 * 1.5, 3e38);"
show="SET LIST ON; SELECT ID, D, F FROM TF ORDER BY ID;"

check() {  # NAME ISQL-FUNCTION CLIENT
  local name="$1" isql="$2" client="$3" db="$work/$1.fdb" out="$work/$1"
  "${isql/_isql/_create}" "$db" 8192 <<<"$rows" >"$name.create" 2>&1 || { fail "$name: the engine refused the rows: $(cat "$name.create")"; return; }
  "$isql" "$db" <<<"$show" >"$name.original" 2>&1
  "$bin/qyv-recover" --quiet --log "$out.log" "$db" "$out" >/dev/null 2>"$out.errors" || { fail "$name: qyv-recover: $(cat "$out.errors")"; return; }
  grep -q "fields were not recovered" "$out.log" && fail "$name: rows were refused: $(grep -m3 'not recovered' "$out.log")"
  [ "$(grep -c '^INSERT INTO' "$out/TF.sql")" -eq 7 ] || fail "$name: not every row is in TF.sql"
  (cd "$out" && ./runme.sh "$client" >"$out.runme" 2>&1)
  local first second
  first="$(ls "$out"/Recovered_*.fdb 2>/dev/null | head -1)"
  [ -n "$first" ] || { fail "$name: runme.sh made no database: $(head -5 "$out.runme")"; return; }
  second="$work/$name.rebuilt.fdb"
  if [ "$name" = fb3 ]; then
    "$bin/qyv-rebuild" "$out" "$second" >"$out.rebuild" 2>&1
  else
    # The Firebird 4 root's client, with its loader, for this one command.
    # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
    (source "$QYV_FB4_ROOT/bin/fb4env" && exec $FB4_RUN "$bin/qyv-rebuild" "$out" "$second") >"$out.rebuild" 2>&1
  fi || fail "$name: qyv-rebuild: $(tail -3 "$out.rebuild")"
  grep -q "as written" "$out.rebuild" && fail "$name: qyv-rebuild ran rows as written instead of binding them"
  for rebuilt in "$first" "$second"; do
    [ -f "$rebuilt" ] || continue
    "$isql" "$rebuilt" <<<"$show" >"$rebuilt.shown" 2>&1
    diff "$name.original" "$rebuilt.shown" >/dev/null || fail "$name: $(basename "$rebuilt") shows other values: $(diff "$name.original" "$rebuilt.shown" | head -10)"
    rm -rf "$rebuilt.again"
    "$bin/qyv-recover" --quiet "$rebuilt" "$rebuilt.again" >/dev/null 2>&1
    cmp -s <(grep '^INSERT' "$out/TF.sql") <(grep '^INSERT' "$rebuilt.again/TF.sql") ||
      fail "$name: the values of $(basename "$rebuilt") differ in their bits: $(diff <(grep '^INSERT' "$out/TF.sql") <(grep '^INSERT' "$rebuilt.again/TF.sql") | head)"
  done
}
check fb3 fb_isql "$FB_ISQL"
if fb4_available; then
  check fb4 fb4_isql "$FB4_BIN/isql4"
else
  echo "note: no Firebird 4 root (QYV_FB4_ROOT); Firebird 3 only"
fi
grep -h '^INSERT' "$work"/fb3/TF.sql
[ "$failures" -eq 0 ] || { echo "$failures failure(s); files in $work" >&2; exit 1; }
echo "PASS"
