#!/usr/bin/env bash
# Small schemas, each with what real schemas lost on the way through recovery and
# rebuild, rebuilt by runme.sh with isql and by qyv-rebuild; the `isql -x` extract and
# the rows must equal the original's and no statement may fail:
#   collate    a UTF8 database whose UTF8 default collation is UNICODE_CI (columns
#              without COLLATE), non-ASCII text in a comment and in a procedure's
#              literal, and a foreign key whose catalog row precedes its primary key's
#              (a slot freed by a dropped table) and so does a later check, a column COLLATE equal to its
#              domain's, the database's LINGER, a view whose PLAN names an index, and a
#              procedure that writes to a join view made updatable by its trigger,
#              columns and parameters of the engine's own domains, a role granted to
#              SYSDBA;
#   dialect1   a dialect 1 database: NUMERIC(15,2) kept as a scaled double, a text in
#              double quotes in a procedure (a string there), rows; it stays dialect 1;
#   core2908   the dialect 1 file of $QYV_OLDDB rebuilds with no error, in dialect 1;
#   quoted1    a dialect 1 database with a name that needs quotes: its scripts run in
#              dialect 3 and qyv-rebuild gives it dialect 1 at the end;
#   fb4        Firebird 4 ($QYV_FB4_ROOT): a sequence that starts with 0.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/fb4_compare.sh"
source "$QYV_SOURCE_DIR/tests/support/round_trip.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
for needed in qyv-recover qyv-rebuild; do
  [ -x "$bin/$needed" ] || { echo "skipped: $needed is not built"; exit 77; }
done
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
e2e_start schema_causes

collate_schema() {
  cat <<'SQL'
ALTER CHARACTER SET UTF8 SET DEFAULT COLLATION UNICODE_CI;
ALTER DATABASE SET LINGER TO 30;
CREATE DOMAIN D_AI AS VARCHAR(10) COLLATE UNICODE_CI_AI;
CREATE TABLE NAMED (SAME D_AI COLLATE UNICODE_CI_AI, OTHER D_AI COLLATE UNICODE, PLAIN D_AI);
CREATE TABLE SCRATCH (ID INTEGER NOT NULL PRIMARY KEY, R INTEGER UNIQUE);
CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), CHECK (ID > 0));
COMMIT;
DROP TABLE SCRATCH;
COMMIT;
CREATE TABLE CHILD (ID INTEGER, PARENT_ID INTEGER REFERENCES PARENT (ID), NOTE VARCHAR(10) COLLATE UNICODE,
  CHECK (NOTE <> ''));
CREATE INDEX IX_NAME ON PARENT (NAME);
CREATE ROLE R_ADMIN;
GRANT R_ADMIN TO SYSDBA;
CREATE TABLE SYS_DOMAINS (D RDB$DESCRIPTION, N RDB$RELATION_NAME);
CREATE VIEW V_PLAN AS SELECT ID FROM PARENT WHERE NAME > '' PLAN (PARENT INDEX (IX_NAME));
CREATE VIEW V_RO (ID, NAME) AS SELECT P.ID, P.NAME FROM PARENT P JOIN CHILD C ON C.PARENT_ID = P.ID;
SET TERM ^ ;
CREATE TRIGGER V_RO_BU FOR V_RO BEFORE UPDATE AS
BEGIN
  UPDATE PARENT SET NAME = NEW.NAME WHERE ID = OLD.ID;
END^
CREATE PROCEDURE RENAME (I INTEGER, N VARCHAR(20)) AS
BEGIN
  UPDATE V_RO SET NAME = :N WHERE ID = :I;
END^
CREATE PROCEDURE P_SYS (A RDB$RELATION_NAME) RETURNS (B RDB$DESCRIPTION) AS
BEGIN
  B = A;
  SUSPEND;
END^
CREATE PROCEDURE GREETING RETURNS (G VARCHAR(30)) AS
BEGIN
  G = 'Grüße, Протокол';
  SUSPEND;
END^
SET TERM ; ^
COMMENT ON TABLE PARENT IS 'Протокол собрания';
INSERT INTO PARENT VALUES (1, 'Ärger');
INSERT INTO CHILD VALUES (1, 1, 'x');
SQL
}

dialect1_schema() {
  cat <<'SQL'
CREATE TABLE MONEY (ID INTEGER NOT NULL, AMOUNT NUMERIC(15,2), RATE DECIMAL(10,4), D_DAY DATE);
CREATE DOMAIN D_MONEY AS NUMERIC(18,3);
CREATE TABLE LEDGER (ID INTEGER, TOTAL D_MONEY);
SET TERM ^ ;
CREATE PROCEDURE LABEL RETURNS (L VARCHAR(20)) AS
BEGIN
  L = "dialect one";
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO MONEY VALUES (1, 1234567890123.45, 12.3456, '2001-02-03 04:05:06');
INSERT INTO LEDGER VALUES (1, 123456789012345.678);
SQL
}

# The collate schema: the fixture must hold the foreign key's row before the key's.
# Made through a UTF8 connection, so the non-ASCII texts are stored as they are.
rm -f "$work/collate.fdb"
{ printf "CREATE DATABASE '%s' DEFAULT CHARACTER SET UTF8;\n" "$work/collate.fdb"; collate_schema; echo "COMMIT;"; } |
  "$FB_ISQL" -q -b -user SYSDBA -ch UTF8 >"$work/collate.create" 2>&1 ||
  fail "cannot create the collate database: $(cat "$work/collate.create")"
order=$(fb_isql "$work/collate.fdb" <<'SQL' | tr -s ' \n' ' '
SET HEADING OFF;
SELECT TRIM(RDB$CONSTRAINT_TYPE) FROM RDB$RELATION_CONSTRAINTS
 WHERE RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY');
SQL
)
case "$order" in *FOREIGN*PRIMARY*) ;; *) fail "the fixture's foreign key row does not precede the key: $order" ;; esac
round_trip collate "$work/collate.fdb" fb_isql
grep -q 'SET DEFAULT COLLATION UNICODE_CI' "$work/collate.original.x" && grep -q 'Протокол собрания' "$work/collate.original.x" &&
  grep -q 'SAME D_AI.*COLLATE UNICODE_CI_AI' "$work/collate.original.x" ||
  fail "the collate extract lacks what the test is about"
for how in isql tool; do
  [ "$(fb_isql "$work/collate.$how.fdb" <<<'SET HEADING OFF; SELECT RDB$LINGER FROM RDB$DATABASE;' | tr -d ' \n')" = 30 ] ||
    fail "collate, $how: the database does not linger for 30 seconds"
done

# A dialect 1 database, made by isql in dialect 1.
rm -f "$work/dialect1.fdb"
{ printf "SET SQL DIALECT 1;\nCREATE DATABASE '%s';\n" "$work/dialect1.fdb"; dialect1_schema; echo "COMMIT;"; } |
  "$FB_ISQL" -q -b -user SYSDBA >"$work/dialect1.create" 2>&1 || fail "cannot create the dialect 1 database: $(cat "$work/dialect1.create")"
export FB_COMPARE_DIALECT1=1
round_trip dialect1 "$work/dialect1.fdb" fb_isql
unset FB_COMPARE_DIALECT1
for how in original isql tool; do
  grep -q '^SET SQL DIALECT 1;' "$work/dialect1.$how.x" 2>/dev/null || fail "dialect1, $how: not of dialect 1"
done
grep -q 'NUMERIC(15, 2)\|NUMERIC(15,2)' "$work/dialect1.original.x" || fail "the dialect 1 extract lacks its NUMERIC"

# The dialect 1 file of the older databases: qyv-rebuild runs every statement and the
# database stays dialect 1.
old_dialect1="$(ls "${QYV_OLDDB:-/work/shared/olddb}"/jira-CORE-2908* 2>/dev/null | head -1)"
if [ -n "$old_dialect1" ]; then
  "$bin/qyv-recover" --quiet "$old_dialect1" "$work/core2908" >/dev/null 2>"$work/core2908.err" ||
    fail "qyv-recover $old_dialect1: $(cat "$work/core2908.err")"
  "$bin/qyv-rebuild" --quiet "$work/core2908" "$work/core2908.fdb" >"$work/core2908.summary" 2>"$work/core2908.rebuild" ||
    fail "qyv-rebuild of $old_dialect1 failed: $(head -12 "$work/core2908.rebuild")"
  # isql warns of the client's dialect 3 on stdout: only the number counts.
  [ "$(fb_isql "$work/core2908.fdb" <<<'SET HEADING OFF; SELECT MON$SQL_DIALECT FROM MON$DATABASE;' 2>/dev/null | grep -v WARNING | tr -d ' \n')" = 1 ] ||
    fail "the rebuild of $old_dialect1 is not of dialect 1"
else
  echo "older dialect 1 file skipped: not in ${QYV_OLDDB:-/work/shared/olddb}"
fi

# A dialect 1 database with a name only quotes can write (a word the engine now reserves;
# made in dialect 3 and then given dialect 1, as an older engine's file restored now is):
# its scripts run in dialect 3, and qyv-rebuild gives the database dialect 1 at the end.
rm -f "$work/quoted1.fdb"
"$FB_ISQL" -q -b -user SYSDBA >"$work/quoted1.create" 2>&1 <<SQL || fail "cannot create the quoted dialect 1 database: $(cat "$work/quoted1.create")"
CREATE DATABASE '$work/quoted1.fdb';
CREATE DOMAIN "YEAR" AS CHAR(4);
CREATE TABLE T ("YEAR" "YEAR", N DOUBLE PRECISION);
INSERT INTO T VALUES ('1999', 1.5);
COMMIT;
SQL
if "$FB_GFIX" -user SYSDBA -sql_dialect 1 "$work/quoted1.fdb" >"$work/quoted1.gfix" 2>&1; then
  "$bin/qyv-recover" --quiet "$work/quoted1.fdb" "$work/quoted1" >/dev/null 2>"$work/quoted1.err" ||
    fail "qyv-recover of the quoted dialect 1 database: $(cat "$work/quoted1.err")"
  grep -q '^final-dialect: 1$' "$work/quoted1/qyv-folder.txt" || fail "quoted1: the folder does not record dialect 1"
  "$bin/qyv-rebuild" --quiet "$work/quoted1" "$work/quoted1.rebuilt.fdb" >"$work/quoted1.summary" 2>"$work/quoted1.rebuild" ||
    fail "qyv-rebuild of the quoted dialect 1 database failed: $(head -12 "$work/quoted1.rebuild")"
  [ "$(fb_isql "$work/quoted1.rebuilt.fdb" <<<'SET HEADING OFF; SELECT MON$SQL_DIALECT FROM MON$DATABASE;' 2>/dev/null | grep -v WARNING | tr -d ' \n')" = 1 ] ||
    fail "quoted1: the rebuilt database is not of dialect 1"
  [ "$(fb_isql "$work/quoted1.rebuilt.fdb" <<<'SET HEADING OFF; SELECT * FROM T;' 2>/dev/null | grep -v WARNING | tr -d ' \n')" = 19991.500000000000000 ] ||
    fail "quoted1: the row did not come back"
else
  fail "gfix cannot give the database dialect 1: $(cat "$work/quoted1.gfix")"
fi

if fb4_available; then
  fb4_create "$work/fb4.fdb" 8192 UTF8 >"$work/fb4.create" 2>&1 <<'SQL' || fail "cannot create the Firebird 4 database: $(cat "$work/fb4.create")"
CREATE SEQUENCE S_ZERO START WITH 0;
CREATE SEQUENCE S_TEN START WITH 10 INCREMENT BY 5;
CREATE TABLE T (ID INTEGER);
INSERT INTO T VALUES (NEXT VALUE FOR S_TEN);
SQL
  round_trip fb4 "$work/fb4.fdb" fb4_isql
  for how in isql tool; do
    [ "$(fb4_isql "$work/fb4.$how.fdb" <<<"SET HEADING OFF; SELECT RDB\$INITIAL_VALUE FROM RDB\$GENERATORS WHERE RDB\$GENERATOR_NAME = 'S_ZERO';" | tr -d ' \n')" = 0 ] ||
      fail "fb4, $how: S_ZERO does not start with 0"
  done
else
  echo "Firebird 4 part skipped: QYV_FB4_ROOT names no Firebird 4 root"
fi

e2e_finish "ok: every small schema round-trips"
