#!/usr/bin/env bash
# The number of workers changes nothing in the output: the same database recovered
# with --jobs 1 and with several workers gives byte-identical rebuild folders. Made by
# the engine: a table of many pages (rows across the block ranges the workers share,
# short blobs on shared pages, long blobs on pages of their own, a blob that several
# rows name after an update, committed deletes, an uncommitted back version), a table
# with a zeroed data page in its middle, and small tables of every common type; then
# every real file of the shared corpora that is at hand.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
if [ ! -x "$QYV_BIN/qyv-recover" ]; then
  echo "skipped: $QYV_BIN/qyv-recover not built"
  exit 77
fi

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/parallel_output-$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
compared=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Recovers DB with --jobs 1 and with each further count into the same folder name (the
# scripts name their blob files by absolute path) and compares the folders byte for byte.
same_for_every_job_count() {
  local db="$1" label="$2" jobs
  shift 2
  rm -rf "$work/out" "$work/one"
  "$QYV_BIN/qyv-recover" --quiet --jobs 1 "$@" "$db" "$work/out" >"$work/one.stdout" 2>&1
  local one_status=$?
  [ -d "$work/out" ] && mv "$work/out" "$work/one"
  for jobs in 3 8; do
    rm -rf "$work/out"
    "$QYV_BIN/qyv-recover" --quiet --jobs "$jobs" "$@" "$db" "$work/out" >"$work/many.stdout" 2>&1
    local status=$?
    if [ "$status" != "$one_status" ]; then
      fail "$label: exit status $status with --jobs $jobs, $one_status with --jobs 1"
      continue
    fi
    if ! cmp -s "$work/one.stdout" "$work/many.stdout"; then
      fail "$label: the report differs with --jobs $jobs"
      diff "$work/one.stdout" "$work/many.stdout" | head -5
    fi
    if [ -d "$work/one" ] || [ -d "$work/out" ]; then
      if ! diff -r "$work/one" "$work/out" >"$work/diff.txt" 2>&1; then
        fail "$label: the folder differs with --jobs $jobs"
        head -10 "$work/diff.txt"
      fi
    fi
  done
  compared=$((compared + 1))
}

if fb_available; then
  db="$work/many-pages.fdb"
  # 4 KB pages, so the large table spans several hundred pages.
  fb_create "$db" 4096 <<'SQL' || fail "cannot create $db"
CREATE TABLE LARGE (ID INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT NUMERIC(15,2), RATIO DOUBLE PRECISION,
  CREATED TIMESTAMP, FLAG BOOLEAN, NOTE BLOB SUB_TYPE TEXT, DATA BLOB SUB_TYPE 0);
CREATE TABLE DAMAGED (ID INTEGER, V VARCHAR(200));
CREATE TABLE SMALL (ID SMALLINT, C CHAR(5), D DATE, T TIME, F FLOAT, B BIGINT);
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 40000) DO BEGIN
    INSERT INTO LARGE VALUES (:I, 'Name ' || :I || IIF(MOD(:I, 7) = 0, ' O''Neil', ''), :I * 1.25 - 900,
      :I / 3.0e0, DATEADD(:I SECOND TO TIMESTAMP '2021-03-04 05:06:07.1234'), MOD(:I, 2) = 0,
      IIF(MOD(:I, 5) = 0, 'note ' || :I, NULL),
      IIF(MOD(:I, 997) = 0, LPAD('', 9000, 'xyz'), NULL));
    I = I + 1;
  END
  I = 0;
  WHILE (I < 3000) DO BEGIN
    INSERT INTO DAMAGED VALUES (:I, LPAD('', 150, 'd') || :I);
    I = I + 1;
  END
END^
SET TERM ; ^
INSERT INTO SMALL VALUES (1, 'a''b', DATE '2020-02-29', TIME '23:59:59.9999', 1.5e-25, -9223372036854775808);
INSERT INTO SMALL VALUES (NULL, NULL, NULL, NULL, NULL, NULL);
COMMIT;
DELETE FROM LARGE WHERE MOD(ID, 13) = 0;
UPDATE LARGE SET NAME = 'updated' WHERE MOD(ID, 101) = 0;
COMMIT;
SQL
  # An uncommitted change stays behind as a back version: the embedded engine is
  # killed before it commits.
  if [ -n "${FB_ISQL:-}" ]; then
    printf "UPDATE LARGE SET NAME = 'never committed' WHERE ID < 500;\nSHELL kill -9 \$PPID;\n" |
      fb_isql "$db" >/dev/null 2>&1
  fi
  # A data page of DAMAGED, in the middle of its pages, zeroed.
  page="$(python3 - "$db" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
size = 4096
# Data pages (type 5) of DAMAGED, the second user relation (129).
pages = [n for n in range(len(data) // size)
         if data[n * size] == 5 and struct.unpack_from('<H', data, n * size + 20)[0] == 129]
print(pages[len(pages) // 2] if len(pages) > 2 else '')
PY
)"
  if [ -n "$page" ]; then
    cp "$db" "$work/damaged.fdb"
    dd if=/dev/zero of="$work/damaged.fdb" bs=4096 seek="$page" count=1 conv=notrunc status=none
  fi
  echo "zeroed page: ${page:-none}"
  same_for_every_job_count "$db" "many pages"
  same_for_every_job_count "$db" "many pages, deleted rows" --deleted
  [ -f "$work/damaged.fdb" ] && same_for_every_job_count "$work/damaged.fdb" "a zeroed data page"
  # The recovery must really have spread the large table: it has many block ranges.
  rows="$(grep -c '^INSERT INTO "LARGE"' "$work"/one/LARGE*.sql 2>/dev/null | awk -F: '{ s += $2 } END { print s + 0 }')"
  [ "$rows" -gt 30000 ] || fail "the large table came back with $rows rows"
else
  echo "note: $FB_ENV_ERROR; only the shared corpora are compared"
fi

# Real files made by other engines and versions.
for folder in "${QYV_FB5DB:-/work/shared/fb5db}" "${QYV_OLDDB:-/work/shared/olddb}"; do
  [ -d "$folder" ] || continue
  for db in "$folder"/*.fdb "$folder"/*.FDB "$folder"/*.gdb "$folder"/*.GDB "$folder"/*.ib "$folder"/*.IB; do
    [ -f "$db" ] || continue
    # The largest files of the corpora add minutes and no new kind of page.
    [ "$(stat -c %s "$db")" -le 40000000 ] || continue
    same_for_every_job_count "$db" "$(basename "$db")"
  done
done

echo "$compared databases compared"
if [ "$failures" -eq 0 ]; then
  rm -rf "$work"
  echo "PASS"
  exit 0
fi
echo "$failures failure(s); files kept in $work"
exit 1
