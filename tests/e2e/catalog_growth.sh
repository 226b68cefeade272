#!/usr/bin/env bash
# The work of a recovery grows with the size of the catalog, not with its square: two
# schemas of every kind of object the passes look up (domains with checks, tables with
# keys, foreign keys, checks, indices, triggers, comments, grants, procedures with
# parameters, functions with arguments, packages, views, exceptions, sequences), one
# eight times the other, made by the engine and recovered. The records the recovery
# decodes (its log's "Records decoded") must grow at most 1.25 times as fast as the
# catalog: a lookup that walks a system table once per object would multiply them by
# the catalog's size.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover

e2e_start catalog_growth

# The schema of n tables, objects of the other kinds in proportion.
schema() {
  awk -v n="$1" '
    function t(i) { return sprintf("T%04d", i) }
    BEGIN {
      print "SET AUTODDL OFF;"
      print "CREATE ROLE READER;"
      for (i = 1; i <= n; i++) {
        printf "CREATE DOMAIN D%04d AS INTEGER CHECK (VALUE >= 0);\n", i
        printf "CREATE TABLE %s (ID INTEGER NOT NULL PRIMARY KEY, PARENT INTEGER, NAME VARCHAR(30), Q D%04d, CODE CHAR(6), CHECK (ID > 0));\n", t(i), i
        if (i % 8 == 0) printf "CREATE EXCEPTION E%04d %cfailed %d%c;\nCREATE SEQUENCE S%04d;\n", i, 39, i, 39, i
        if (i % 100 == 0) print "COMMIT;"
      }
      print "COMMIT;"
      for (i = 1; i <= n; i++) {
        if (i > 1) printf "ALTER TABLE %s ADD FOREIGN KEY (PARENT) REFERENCES %s (ID);\n", t(i), t(i - 1)
        printf "CREATE INDEX IX_%s_NAME ON %s (NAME);\nCREATE DESCENDING INDEX IX_%s_CODE ON %s (CODE, NAME);\n", t(i), t(i), t(i), t(i)
        printf "COMMENT ON TABLE %s IS %cTable %d%c;\nCOMMENT ON COLUMN %s.NAME IS %cName%c;\n", t(i), 39, i, 39, t(i), 39, 39
        printf "GRANT SELECT ON %s TO READER;\n", t(i)
        if (i % 100 == 0) print "COMMIT;"
      }
      print "COMMIT;"
      for (i = 1; i <= n; i++) printf "INSERT INTO %s VALUES (%d, NULL, %cn%d%c, %d, %cc%c);\n", t(i), i, 39, i, 39, i, 39, 39
      print "COMMIT;"
      print "SET TERM ^ ;"
      for (i = 1; i <= n; i++) {
        printf "CREATE TRIGGER TR_%s FOR %s BEFORE INSERT AS BEGIN NEW.NAME = UPPER(NEW.NAME); END^\n", t(i), t(i)
        if (i % 4 == 0) {
          printf "CREATE PROCEDURE P%04d (A INTEGER, B VARCHAR(10), C DATE) RETURNS (N INTEGER, M VARCHAR(30)) AS BEGIN SELECT COUNT(*), MAX(NAME) FROM %s WHERE ID > :A INTO :N, :M; SUSPEND; END^\n", i, t(i)
          printf "CREATE FUNCTION F%04d (A INTEGER, B INTEGER) RETURNS INTEGER AS BEGIN RETURN A + B; END^\n", i
        }
        if (i % 16 == 0)
          printf "CREATE PACKAGE K%04d AS BEGIN PROCEDURE R (X INTEGER); FUNCTION G (Y INTEGER) RETURNS INTEGER; END^\nCREATE PACKAGE BODY K%04d AS BEGIN PROCEDURE R (X INTEGER) AS BEGIN END FUNCTION G (Y INTEGER) RETURNS INTEGER AS BEGIN RETURN Y; END END^\n", i, i
        if (i % 100 == 0) print "COMMIT^"
      }
      print "COMMIT^"
      print "SET TERM ; ^"
      for (i = 8; i <= n; i += 8) printf "CREATE VIEW V%04d AS SELECT ID, NAME FROM %s WHERE Q > 0;\n", i, t(i)
      print "COMMIT;"
    }'
}

decoded() {
  local n="$1"
  schema "$n" | fb_create "$work/c$n.fdb" 8192 UTF8 >"$work/make$n.log" 2>&1 ||
    { fail "the schema of $n tables cannot be made: $(tail -5 "$work/make$n.log")"; return 1; }
  "$QYV_BIN/qyv-recover" --quiet --log "$work/c$n.log" "$work/c$n.fdb" "$work/out$n" >"$work/recover$n.out" 2>&1 ||
    { fail "qyv-recover of $n tables: $(tail -5 "$work/recover$n.out")"; return 1; }
  grep -c '^CREATE TABLE' "$work/out$n"/T0001.sql >/dev/null ||
    { fail "the recovery of $n tables wrote no table"; return 1; }
  sed -n 's/.*Records decoded: \([0-9]*\).*/\1/p' "$work/c$n.log" | tail -1
}

small=$(decoded 60) || small=""
large=$(decoded 480) || large=""
if [ -n "$small" ] && [ -n "$large" ]; then
  echo "records decoded: $small for 60 tables, $large for 480"
  # Eight times the catalog: at most ten times the records.
  [ "$large" -le $((small * 10)) ] ||
    fail "the records decoded grew from $small to $large for eight times the catalog"
  grep -q "^CREATE PROCEDURE" "$work/out480/Procedures.sql" || fail "no procedure was written"
else
  fail "no count of records decoded in the logs"
fi
e2e_finish "catalog work grows with the catalog"
