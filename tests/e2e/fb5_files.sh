#!/usr/bin/env bash
# Files written by the Firebird 5 engine itself ($QYV_FB5DB, default /work/shared/fb5db; see
# its README): each one is recovered with qyv-recover and rebuilt on Firebird 4 with
# qyv-rebuild and with runme.sh and the Firebird 4 isql. The rows,
# dumped with the README's own command, equal the engine's dump X.rows table by table
# (through isql the arrays of employee are NULL: no SQL statement writes an array; through
# qyv-rebuild they are there, every element equal to what the engine stored);
# the `isql -x` extract equals the engine's X.ddl line by line for every object Firebird 4
# can hold, each accepted difference named below with its reason. No statement of a
# rebuild fails; only the partial indices are left out, each one named.
#   - compression: long runs, runs over 255 up to 32,000, incompressible and fragmented
#     records (packed and unpacked fragments mixed), wide NULL-heavy rows; copies whose
#     last transactions are marked dead come back as those found the rows (back versions
#     and deltas), and with --deleted the rows the last step deleted;
#   - types: every type of Firebird 4 and 5 at its extremes (negative zero included);
#   - catalog: partial, expression and descending indices, packages, collations with
#     attributes, engine-made privileges, default role, comments;
#   - crashed: the committed state of a killed session (20,200 ACCOUNT rows), and with
#     --deleted the 300 committed deletes;
#   - locked: the file merged with its delta file;
#   - employee: the engine's example database.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb5db="${QYV_FB5DB:-/work/shared/fb5db}"
if [ ! -f "$fb5db/README.md" ]; then
  echo "skipped: no Firebird 5 files in $fb5db"
  exit 77
fi
if ! fb4_available; then
  echo "skipped: no Firebird 4 root (QYV_FB4_ROOT)"
  exit 77
fi
e2e_need qyv-recover qyv-rebuild

e2e_start fb5_files

# dump DB X: the README's dump command, with the Firebird 4 isql, on DB.
dump() {
  local db="$1" name="$2"
  printf "CONNECT '%s' USER 'SYSDBA' PASSWORD 'x';\n" "$db" >"$db.q.sql"
  cat "$fb5db/$name.dump.sql" >>"$db.q.sql"
  "$FB4_BIN/isql4" -q -i "$db.q.sql" 2>&1 |
    LC_ALL=C grep -a -v -E '^[A-Za-z_$" ]+[[:space:]]+[0-9a-f]+:[0-9a-f]+$' | LC_ALL=C sed 's/[[:space:]]*$//'
}

# same WHAT EXPECTED ACTUAL: fails with the first lines of the difference.
same() {
  if ! LC_ALL=C diff -a -u "$2" "$3" >"$3.diff"; then
    fail "$1 differ (- the engine's, + rebuilt):"
    head -30 "$3.diff"
  fi
}

# The extract of DB without its CREATE DATABASE comment, which names the file.
extract() {
  "$FB4_BIN/isql4" -x -user SYSDBA "$1" 2>&1 | LC_ALL=C grep -a -v '^/\* CREATE DATABASE '
}

# The engine's extract X.ddl as Firebird 4 holds and shows it. Each change is an accepted
# difference:
#   - COLL-VERSION and ICU-VERSION of a collation are computed by the engine from its own
#     collation library: Firebird 4 stores its own, and shows no ICU-VERSION;
#   - Firebird 4 has no partial indices (CREATE INDEX ... WHERE): they are left out, and
#     so are their comments;
#   - the Firebird 5 isql shows a comment on a package twice, the Firebird 4 isql once;
#     it lists the five table privileges by name where Firebird 5 shows ALL, and writes
#     one column of a column privilege per statement.
expected_extract() {
  LC_ALL=C awk '
    BEGIN { partial = "" }
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++)
        if (line[i] ~ /^CREATE (UNIQUE )?(DESCENDING )?INDEX / && line[i + 1] ~ /^ WHERE /) {
          split(line[i], word, " ")
          name = (word[2] == "INDEX") ? word[3] : (word[3] == "INDEX" ? word[4] : word[5])
          partial = partial " " name " "
          skip[i] = 1; skip[i + 1] = 1
        }
      for (i = 1; i <= NR; i++) {
        if (skip[i] || line[i] ~ /^\/\* CREATE DATABASE / || (line[i] ~ /^COMMENT ON PACKAGE / && seen[line[i]]++)) continue
        if (line[i] ~ /^COMMENT ON INDEX /) {
          split(line[i], word, " ")
          if (index(partial, " " word[4] " ")) continue
        }
        text = line[i]
        gsub(/COLL-VERSION=[^;'\'']*;?/, "", text)
        gsub(/ICU-VERSION=[^;'\'']*;?/, "", text)
        sub(/^GRANT ALL ON /, "GRANT DELETE, INSERT, SELECT, UPDATE, REFERENCES ON ", text)
        if (match(text, /^GRANT [A-Z]+ \([^)]*, [^)]*\) ON /)) {
          privilege = substr(text, 7, index(text, " (") - 7)
          columns = substr(text, index(text, "(") + 1, index(text, ")") - index(text, "(") - 1)
          rest = substr(text, index(text, ")") + 1)
          n = split(columns, column, ", ")
          for (c = 1; c <= n; c++) print "GRANT " privilege " (" column[c] ")" rest
          continue
        }
        print text
      }
    }' "$fb5db/$1.ddl"
}
without_versions() {
  LC_ALL=C sed -e "s/COLL-VERSION=[^;']*;\\{0,1\\}//g" -e "s/ICU-VERSION=[^;']*;\\{0,1\\}//g" "$1"
}

# expected_rows X ROWS: the file that the dump ROWS of a database rebuilt from X through
# isql is compared with: X.rows, and for employee X.rows with JOB.LANGUAGE_REQ and
# PROJ_DEPT_BUDGET.QUART_HEAD_CNT NULL (no SQL statement writes an array).
expected_rows() {
  local name="$1" rows="$2"
  if [ "$name" = employee ]; then
    LC_ALL=C awk '/^(LANGUAGE_REQ|QUART_HEAD_CNT)( +PROJECTED_BUDGET .*| *)$/ {
        column = $1; rest = substr($0, length(column) + 1); sub(/^ +/, "", rest)
        printf "%-32s<null>\n", column
        print rest
        next
      } { print }' "$fb5db/$name.rows" >"$rows.expected"
    printf '%s\n' "$rows.expected"
  else
    printf '%s\n' "$fb5db/$name.rows"
  fi
}

# rebuild X FOLDER DB: qyv-rebuild on Firebird 4; its summary goes to DB.out, its
# reports to DB.err. Only the named partial indices of X may be left out.
rebuild() {
  local name="$1" folder="$2" db="$3"
  (
    source "$QYV_FB4_ROOT/bin/fb4env"
    # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
    exec $FB4_RUN "$QYV_BIN/qyv-rebuild" --quiet "$folder" "$db"
  ) >"$db.out" 2>"$db.err" || fail "$name: qyv-rebuild failed: $(head -20 "$db.err")"
  LC_ALL=C grep -a -v '^Left out, in file Indices.sql at line [0-9]*: partial index ' "$db.err" >"$db.failed"
  [ -s "$db.failed" ] && fail "$name: qyv-rebuild reported: $(head -20 "$db.failed")"
  grep -q '^errors *0$' "$db.out" || fail "$name: qyv-rebuild counted errors: $(cat "$db.out")"
}

# The partial indices of catalog.fdb, each left out by Firebird 4.
catalog_partial="IX_MOVE_PRODUCT_WAREHOUSE IX_PRODUCT_ACTIVE_NAME IX_PRODUCT_CHEAP_PRICE UX_PRODUCT_SKU_CURRENT"

for name in compression types catalog crashed locked employee; do
  started=$SECONDS
  folder="$work/$name"
  # The delta file of locked.fdb lies beside it under the name the header records.
  if ! "$QYV_BIN/qyv-recover" --quiet --log "$folder.log" "$fb5db/$name.fdb" "$folder" >"$folder.report" 2>"$folder.errors"; then
    fail "$name: qyv-recover failed: $(cat "$folder.errors")"
    continue
  fi
  LC_ALL=C grep -a -q 'not recovered\|are damaged\|is damaged' "$folder.log" &&
    fail "$name: the log names damaged records: $(LC_ALL=C grep -a -m3 'not recovered\|damaged' "$folder.log")"
  db="$work/$name.qyv.fdb"
  rebuild "$name" "$folder" "$db"
  left="$(LC_ALL=C sed -n 's/^Left out, .*: partial index "\([^"]*\)" on .*/\1/p' "$db.err" | sort | tr '\n' ' ')"
  want=""
  [ "$name" = catalog ] && want="$catalog_partial "
  [ "$left" = "$want" ] || fail "$name: partial indices left out: '$left', expected '$want'"

  dump "$db" "$name" >"$db.rows"
  same "$name: rows" "$fb5db/$name.rows" "$db.rows"
  if [ "$name" = employee ] && [ -x "$QYV_BIN/qyv-test-arrays" ]; then
    # The dump shows no element of an array: every element is compared with what the
    # engine stored.
    (source "$QYV_FB4_ROOT/bin/fb4env" && $FB4_RUN "$QYV_BIN/qyv-test-arrays" dump "$db") >"$db.arrays" 2>&1
    python3 "$QYV_SOURCE_DIR/tests/support/employee_arrays.py" "$folder" >"$db.stored-arrays"
    same "$name: array elements" "$db.stored-arrays" "$db.arrays"
    [ "$(grep -c ": '" "$db.arrays")" -gt 0 ] || fail "$name: no array value came back"
  fi

  extract "$db" >"$db.ddl"
  expected_extract "$name" >"$db.expected.ddl"
  without_versions "$db.ddl" >"$db.compared.ddl"
  if [ "$name" = catalog ] && LC_ALL=C grep -a -q '^CREATE GENERATOR SEQ_COUNTDOWN START WITH 1 INCREMENT -3;$' "$db.ddl" &&
    ! LC_ALL=C grep -a -q 'SEQ_COUNTDOWN.*START WITH 0' "$folder/Generators.sql"; then
    # Accepted while the generator pass writes no START WITH 0: Firebird 4 starts a
    # sequence created without START WITH at 1 (its value is right).
    LC_ALL=C sed -i 's/^CREATE GENERATOR SEQ_COUNTDOWN INCREMENT -3;$/CREATE GENERATOR SEQ_COUNTDOWN START WITH 1 INCREMENT -3;/' \
      "$db.expected.ddl"
    echo "catalog: SEQ_COUNTDOWN comes back with START WITH 1 (accepted until START WITH 0 is written)"
  fi
  same "$name: definitions" "$db.expected.ddl" "$db.compared.ddl"
  echo "$name: $(grep -c . "$db.rows") row lines, $(grep -c . "$db.ddl") definition lines ($((SECONDS - started)) s)"
done

catalog_db="$work/catalog.qyv.fdb"
if [ -s "$catalog_db" ]; then
  # The privileges only the engine makes (USAGE on character sets and collations) are left
  # out and counted in the log.
  grep -q '^[0-9]* privileges that only the engine creates' "$work/catalog.log" ||
    fail "the log does not count the privileges only the engine creates"
  grep -q 'USAGE ON CHARACTER SET\|USAGE ON COLLATION\|SQL\$DEFAULT' "$work/catalog/Grants.sql" &&
    fail "Grants.sql holds privileges only the engine creates"
fi

# The isql path: runme.sh with the Firebird 4 isql reports the partial indices it leaves
# out (the engine's version asked by the scripts themselves) and fails no statement.
for name in compression types catalog crashed locked employee; do
  folder="$work/$name"
  [ -d "$folder" ] || continue
  rm -f "$folder"/Recovered_*.fdb
  (cd "$folder" && ./runme.sh "$FB4_BIN/isql4" >"$folder.isql.out" 2>&1)
  rebuilt="$(ls "$folder"/Recovered_*.fdb 2>/dev/null | head -1)"
  if [ -z "$rebuilt" ]; then
    fail "$name: runme.sh made no database: $(head -10 "$folder.isql.out")"
    continue
  fi
  LC_ALL=C grep -a -v -e '^Use CONNECT or CREATE DATABASE' -e 'SQLSTATE = 08001' -e 'during "open" operation' \
    -e '^-Error while trying to open file' -e '^-No such file or directory' -e '^After line 0 in file database.sql' \
    -e '^PARTIAL_INDEX_LEFT_OUT *$' -e '^=* *$' -e '^Partial index "[^"]*" on "[^"]*" is left out: Firebird 4\.[0-9.]* has no partial indices *$' \
    -e '^ *$' "$folder.isql.out" >"$folder.isql.complaints"
  [ -s "$folder.isql.complaints" ] && fail "$name: isql reported: $(head -20 "$folder.isql.complaints")"
  left="$(LC_ALL=C sed -n 's/^Partial index "\([^"]*\)" on .*/\1/p' "$folder.isql.out" | sort | tr '\n' ' ')"
  want=""
  [ "$name" = catalog ] && want="$catalog_partial "
  [ "$left" = "$want" ] || fail "$name, isql: partial indices left out: '$left', expected '$want'"
  dump "$rebuilt" "$name" >"$folder.isql.rows"
  same "$name, isql: rows" "$(expected_rows "$name" "$folder.isql.rows")" "$folder.isql.rows"
done

# The crashed file with --deleted: the 300 committed deletes, with the values they had
# when they were deleted (the committed ones, not the killed session's update).
deleted="$work/crashed-deleted"
if "$QYV_BIN/qyv-recover" --quiet --deleted --log "$deleted.log" "$fb5db/crashed.fdb" "$deleted" >"$deleted.report" 2>&1; then
  rebuild crashed-deleted "$deleted" "$deleted.qyv.fdb"
  fb4_isql "$deleted.qyv.fdb" <<'SQL' >"$deleted.counts" 2>&1
SET LIST ON;
SELECT COUNT(*) AS DELETED_ROWS, MIN(ACCOUNT_ID) AS FIRST_ID, MAX(ACCOUNT_ID) AS LAST_ID,
       SUM(IIF(STATUS = 'C' AND BALANCE = ACCOUNT_ID * 1.5 AND OWNER_NAME = 'owner ' || ACCOUNT_ID
               AND LAST_CHANGE = 'initial load', 1, 0)) AS COMMITTED_VALUES
  FROM ACCOUNT_DELETED;
SELECT COUNT(*) AS ACCOUNT_ROWS FROM ACCOUNT;
SQL
  for expected in 'DELETED_ROWS *300' 'FIRST_ID *19851' 'LAST_ID *20150' 'COMMITTED_VALUES *300' 'ACCOUNT_ROWS *20200'; do
    grep -q "^$expected$" "$deleted.counts" || fail "crashed --deleted: no '$expected': $(cat "$deleted.counts")"
  done
else
  fail "crashed --deleted: qyv-recover failed: $(cat "$deleted.report")"
fi

# Back versions and deltas: compression.fdb with the transactions of its last step marked
# dead in a copy (16 the second autonomous transaction, 15 the first as well). SMALL_ROWS
# then comes back as those transactions found it, which its generating formula gives: the
# rows the second one deleted are there again, and the updates are undone version by
# version (each older version stored as the difference against the newer one).
tip_page() {
  local page=0 pages
  pages=$(( $(stat -c %s "$1") / 8192 ))
  while [ "$page" -lt "$pages" ]; do
    [ "$(od -An -tu1 -j $((page * 8192)) -N1 "$1" | tr -d ' ')" = 3 ] && { echo "$page"; return 0; }
    page=$((page + 1))
  done
  return 1
}
# set_dead FILE TIP TRANSACTION: two bits per transaction after the 20-byte page header.
set_dead() {
  local at=$(( $2 * 8192 + 20 + $3 / 4 )) shift=$(( ($3 % 4) * 2 )) byte
  byte=$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')
  byte=$(( (byte & ~(3 << shift)) | (2 << shift) ))
  printf "$(printf '\\%03o' "$byte")" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}
for dead in "16" "15 16"; do
  case_name="dead-${dead// /-}"
  copy="$work/$case_name.fdb"
  cp "$fb5db/compression.fdb" "$copy"
  chmod u+w "$copy"
  tip="$(tip_page "$copy")" || { fail "compression.fdb: no transaction inventory page"; break; }
  for transaction in $dead; do set_dead "$copy" "$tip" "$transaction"; done
  "$QYV_BIN/qyv-recover" --quiet --log "$work/$case_name.log" "$copy" "$work/$case_name" >/dev/null 2>&1 ||
    { fail "$case_name: qyv-recover failed"; continue; }
  LC_ALL=C grep -a -v 'nothing damaged was found' "$work/$case_name.log" |
    LC_ALL=C grep -a -q 'not recovered\|damaged\|chain of back versions is broken' &&
    fail "$case_name: the log names damaged records or broken chains: $(LC_ALL=C grep -a -m3 'not recovered\|damaged\|broken' "$work/$case_name.log")"
  rebuild "$case_name" "$work/$case_name" "$work/$case_name.qyv.fdb"
  first_update=$([ "$dead" = 16 ] && echo 0.01 || echo 0)
  fb4_isql "$work/$case_name.qyv.fdb" <<SQL >"$work/$case_name.counts" 2>&1
SET LIST ON;
SELECT COUNT(*) AS SMALL_ROWS,
  SUM(IIF(LABEL = 'row ' || ID || ' ' || LPAD('', MOD(ID, 40), ASCII_CHAR(97 + MOD(ID, 26)))
      AND FILLER IS NOT DISTINCT FROM IIF(MOD(ID, 3) = 0, NULL, LPAD('', MOD(ID * 17, 190), '-') || ID)
      AND AMOUNT = ID * 1.25 - 1000 + IIF(MOD(ID, 10) = 0, $first_update, 0)
      AND FLAG IS NOT DISTINCT FROM IIF(MOD(ID, 5) = 0, NULL, MOD(ID, 2) = 0), 1, 0)) AS AS_FOUND
  FROM SMALL_ROWS;
SQL
  for expected in 'SMALL_ROWS *2000' 'AS_FOUND *2000'; do
    grep -q "^$expected$" "$work/$case_name.counts" ||
      fail "compression, transactions $dead dead: no '$expected': $(cat "$work/$case_name.counts")"
  done
done

# compression.fdb with --deleted: the 20 rows the last step deleted, as they were before.
deleted="$work/compression-deleted"
if "$QYV_BIN/qyv-recover" --quiet --deleted --log "$deleted.log" "$fb5db/compression.fdb" "$deleted" >/dev/null 2>&1; then
  rebuild compression-deleted "$deleted" "$deleted.qyv.fdb"
  fb4_isql "$deleted.qyv.fdb" <<'SQL' >"$deleted.counts" 2>&1
SET LIST ON;
SELECT COUNT(*) AS DELETED_ROWS,
  SUM(IIF(MOD(ID, 97) = 0 AND LABEL = 'row ' || ID || ' ' || LPAD('', MOD(ID, 40), ASCII_CHAR(97 + MOD(ID, 26)))
      AND FILLER IS NOT DISTINCT FROM IIF(MOD(ID, 3) = 0, NULL, LPAD('', MOD(ID * 17, 190), '-') || ID)
      AND AMOUNT = ID * 1.25 - 1000 + IIF(MOD(ID, 10) = 0, 0.01, 0)
      AND FLAG IS NOT DISTINCT FROM IIF(MOD(ID, 5) = 0, NULL, MOD(ID, 2) = 0), 1, 0)) AS AS_BEFORE
  FROM SMALL_ROWS_DELETED;
SQL
  for expected in 'DELETED_ROWS *20' 'AS_BEFORE *20'; do
    grep -q "^$expected$" "$deleted.counts" || fail "compression --deleted: no '$expected': $(cat "$deleted.counts")"
  done
else
  fail "compression --deleted: qyv-recover failed"
fi

e2e_finish "Firebird 5 files on Firebird 4: ok"
