#!/usr/bin/env bash
# The catalog objects of a database that Firebird 3 made survive recovery and
# rebuild: domains, generators (with their values, start values and steps),
# exceptions, external functions, primary, unique, foreign and check constraints,
# indices, views, procedures (with their parameters' NOT NULL, defaults and TYPE OF
# forms), triggers, roles and grants. The database is recovered with qyv-recover, rebuilt by
# running the scripts in runme.sh order with isql-fb, and the `isql -x` extracts of
# both databases are compared whole: tables with their columns (computed columns and
# columns of domains included), the page size and the default character set. No
# statement of the rebuild may fail except the CONNECT and DROP DATABASE that open
# database.sql, which find no earlier rebuild. The same folder is rebuilt a second time
# with qyv-rebuild, whose database must give the same extract and the same values.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }
build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/metadata_roundtrip.$$"
rm -rf "$work"
mkdir -p "$work"
keep_on_failure() { [ "$1" -eq 0 ] && rm -rf "$work" || echo "files kept in $work" >&2; }
trap 'keep_on_failure $?' EXIT


cd "$work"
# Enough generators that the later ones lie on the second generator page (a 4096-byte
# page holds 509 values): G_PAD_497 is the last value of the first page, G_PAD_498 the
# first of the second, G_LATE further on.
{
  for i in $(seq 1 510); do echo "CREATE GENERATOR G_PAD_$i;"; done
  echo "SET GENERATOR G_PAD_497 TO 508508;"
  echo "SET GENERATOR G_PAD_498 TO 509509;"
  echo "CREATE GENERATOR G_LATE;"
  echo "SET GENERATOR G_LATE TO 6000000000;"
} >generators.sql
{ cat generators.sql; cat; } <<'SQL' | fb_create "$work/meta.fdb" 4096 WIN1252 >create.log 2>&1 || { cat create.log >&2; fail "the engine could not create the database"; }
DECLARE EXTERNAL FUNCTION ADD_ONE INTEGER RETURNS INTEGER BY VALUE
  ENTRY_POINT 'add_one' MODULE_NAME 'meta_udf';
DECLARE EXTERNAL FUNCTION "Upper Name" CSTRING(80) CHARACTER SET WIN1252, SMALLINT
  RETURNS CSTRING(80) CHARACTER SET WIN1252 FREE_IT ENTRY_POINT 'upper_name' MODULE_NAME 'meta_udf';
DECLARE EXTERNAL FUNCTION TO_BLOB CSTRING(100), BLOB RETURNS PARAMETER 2
  ENTRY_POINT 'to_blob' MODULE_NAME 'meta_udf';
DECLARE EXTERNAL FUNCTION NUM_ARG NUMERIC(9,2), DOUBLE PRECISION, TIMESTAMP, DATE BY DESCRIPTOR,
  INTEGER NULL RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'num_arg' MODULE_NAME 'meta_udf';
DECLARE EXTERNAL FUNCTION BY_DESC INTEGER RETURNS CSTRING(10) BY DESCRIPTOR FREE_IT
  ENTRY_POINT 'by_desc' MODULE_NAME 'meta_udf';

CREATE EXCEPTION E_SIMPLE 'Simple message';
CREATE EXCEPTION "E_Quoted" 'It''s a ''quoted'' message';

CREATE GENERATOR G_BIG;
SET GENERATOR G_BIG TO 5000000000;
CREATE SEQUENCE "Seq_Mixed";
SET GENERATOR "Seq_Mixed" TO 77;
CREATE GENERATOR G_ZERO;
CREATE GENERATOR G_NEG;
SET GENERATOR G_NEG TO -12;
-- Sequences with a start value and a step: one moved on from its start, one not.
CREATE SEQUENCE S_STEP START WITH 100 INCREMENT BY 5;
CREATE SEQUENCE S_DOWN START WITH -3 INCREMENT BY -2;
SELECT NEXT VALUE FOR S_STEP FROM RDB$DATABASE;

CREATE DOMAIN D_POSITIVE AS INTEGER NOT NULL CHECK (VALUE > 0);
CREATE DOMAIN D_NAME AS VARCHAR(40) CHARACTER SET WIN1252 DEFAULT 'none' COLLATE PXW_INTL;
CREATE DOMAIN D_CODE AS CHAR(3) CHARACTER SET ASCII NOT NULL;
CREATE DOMAIN D_MONEY AS NUMERIC(12,2) DEFAULT 0 CHECK (VALUE >= 0);
CREATE DOMAIN D_SMALL_MONEY AS NUMERIC(4,2);
CREATE DOMAIN D_DEC AS DECIMAL(5,1);
CREATE DOMAIN D_BIG AS BIGINT DEFAULT -1;
CREATE DOMAIN D_MEMO AS BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8;
CREATE DOMAIN D_MEMO_CI AS BLOB SUB_TYPE TEXT SEGMENT SIZE 100 CHARACTER SET WIN1252 COLLATE PXW_INTL;
CREATE DOMAIN D_BIN AS BLOB SUB_TYPE 0 SEGMENT SIZE 512;
CREATE DOMAIN D_ARR AS INTEGER[1:10, 0:5];
CREATE DOMAIN D_CARR AS VARCHAR(8)[-2:3] CHARACTER SET ASCII;
CREATE DOMAIN D_TS AS TIMESTAMP DEFAULT CURRENT_TIMESTAMP;
CREATE DOMAIN D_DBL AS DOUBLE PRECISION;
CREATE DOMAIN D_FLT AS FLOAT;
CREATE DOMAIN D_SMALL AS SMALLINT CHECK (VALUE BETWEEN -5 AND 5);
CREATE DOMAIN D_BOOL AS BOOLEAN DEFAULT FALSE NOT NULL;
CREATE DOMAIN D_DATE AS DATE;
CREATE DOMAIN D_TIME AS TIME;
CREATE DOMAIN "d_Lower" AS VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI;
CREATE DOMAIN D_NONE AS CHAR(5) CHARACTER SET NONE;
CREATE DOMAIN D_OCTETS AS CHAR(16) CHARACTER SET OCTETS;
CREATE DOMAIN D_QUOTE AS VARCHAR(10) DEFAULT 'it''s' CHECK (VALUE <> 'don''t');

CREATE TABLE CUSTOMER (
  ID D_POSITIVE,
  NAME D_NAME,
  CODE D_CODE,
  "Mixed Case" VARCHAR(20),
  BALANCE D_MONEY,
  NOTE D_MEMO,
  CONSTRAINT PK_CUSTOMER PRIMARY KEY (ID),
  CONSTRAINT UQ_CUSTOMER_CODE UNIQUE (CODE)
);
CREATE TABLE ORDERS (
  ORDER_ID INTEGER NOT NULL PRIMARY KEY,
  CUSTOMER_ID INTEGER NOT NULL,
  AMOUNT NUMERIC(10,2) CHECK (AMOUNT > 0),
  QTY INTEGER,
  PRICE NUMERIC(10,2),
  TOTAL COMPUTED BY (QTY * PRICE),
  CREATED TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMER (ID)
    ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT CK_ORDERS_QTY CHECK (QTY IS NULL OR QTY >= 0)
);
CREATE TABLE ITEM (
  ORDER_ID INTEGER NOT NULL,
  LINE_NO SMALLINT NOT NULL,
  ITEM_NAME VARCHAR(30),
  PRIMARY KEY (ORDER_ID, LINE_NO),
  FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ORDER_ID),
  UNIQUE (ITEM_NAME, LINE_NO)
);
CREATE TABLE "order" (
  "Key" INTEGER NOT NULL,
  "value" VARCHAR(10),
  CONSTRAINT "pk order" PRIMARY KEY ("Key")
);
CREATE TABLE CHILD (
  ID INTEGER NOT NULL,
  PARENT_KEY INTEGER,
  CONSTRAINT FK_CHILD_ORDER FOREIGN KEY (PARENT_KEY) REFERENCES "order" ("Key") ON DELETE SET NULL
);
-- Columns declared with domains, adding their own NOT NULL, collation and default;
-- a domain whose check reads a table; computed columns that read a later column,
-- a table made after theirs, a blob, and one with a declared type.
CREATE DOMAIN D_LATE_CHECK AS INTEGER;
CREATE TABLE LOOKUP (CODE INTEGER NOT NULL);
CREATE DOMAIN D_IN_LOOKUP AS INTEGER CHECK (VALUE IS NULL OR VALUE IN (SELECT CODE FROM LOOKUP));
CREATE TABLE CALC (
  ID D_POSITIVE,
  LABEL D_NAME NOT NULL COLLATE WIN1252,
  OTHER D_NAME DEFAULT 'other',
  "Lower" "d_Lower" COLLATE UTF8,
  REF D_IN_LOOKUP,
  LATER INTEGER,
  DOUBLED COMPUTED BY (LATER * 2),
  TXT COMPUTED BY (LABEL || '!'),
  BODY BLOB SUB_TYPE TEXT,
  BODY_TOO COMPUTED BY (BODY || ''),
  TYPED NUMERIC(15,3) COMPUTED BY (LATER / 3.0),
  V D_LATE_CHECK,
  MONEY D_MONEY NOT NULL
);
CREATE TABLE CALC_LATE (ID INTEGER);
ALTER TABLE CALC ADD COUNTED COMPUTED BY ((SELECT COUNT(*) FROM CALC_LATE));
ALTER TABLE CALC ALTER COUNTED POSITION 7;
ALTER TABLE CALC ALTER LATER POSITION 8;
COMMIT;
INSERT INTO LOOKUP VALUES (1);
INSERT INTO CALC (ID, LABEL, "Lower", REF, LATER, BODY, V, MONEY) VALUES (1, 'a', 'b', 1, 10, 'text', 100, 2.5);
INSERT INTO CALC (ID, LABEL, REF, LATER, V, MONEY) VALUES (2, 'c', NULL, NULL, NULL, 0);
INSERT INTO CALC_LATE VALUES (5);
COMMIT;
-- A check that the rows before it do not meet, and a NOT NULL column (by its domain)
-- that the rows before it read as the domain's default.
ALTER DOMAIN D_LATE_CHECK ADD CHECK (VALUE < 10);
ALTER TABLE CALC ADD FLAG D_BOOL;
COMMIT;

CREATE INDEX IX_ORDERS_CREATED ON ORDERS (CREATED);
CREATE DESCENDING INDEX IX_ORDERS_AMOUNT_DESC ON ORDERS (AMOUNT);
CREATE UNIQUE INDEX IX_ITEM_NAME ON ITEM (ITEM_NAME, ORDER_ID);
CREATE UNIQUE DESCENDING INDEX "ix Mixed" ON CUSTOMER ("Mixed Case");
CREATE INDEX IX_CHILD_MULTI ON CHILD (ID, PARENT_KEY);
CREATE INDEX IX_CUSTOMER_UPPER ON CUSTOMER COMPUTED BY (UPPER("Mixed Case"));
COMMIT;

CREATE VIEW V_CUSTOMER_ORDERS (CUST_NAME, ORDER_ID, AMOUNT) AS
  SELECT C.NAME, O.ORDER_ID, O.AMOUNT FROM CUSTOMER C JOIN ORDERS O ON O.CUSTOMER_ID = C.ID;
CREATE VIEW V_THREE AS
  SELECT C.ID, O.ORDER_ID, I.LINE_NO FROM CUSTOMER C, ORDERS O, ITEM I
  WHERE O.CUSTOMER_ID = C.ID AND I.ORDER_ID = O.ORDER_ID;
CREATE VIEW "View Mixed" AS SELECT "Key", "value" FROM "order";
CREATE VIEW V_OVER_VIEW (N) AS SELECT COUNT(*) FROM V_THREE;
CREATE VIEW V_CHECKED AS SELECT ID, PARENT_KEY FROM CHILD WHERE ID > 0 WITH CHECK OPTION;

SET TERM ^ ;
CREATE PROCEDURE P_EXEC (A INTEGER, B VARCHAR(20) CHARACTER SET WIN1252)
AS
BEGIN
  INSERT INTO "order" ("Key", "value") VALUES (:A, :B);
END^
CREATE PROCEDURE P_SELECT (MIN_AMOUNT NUMERIC(10,2))
RETURNS (ORDER_ID INTEGER, AMOUNT NUMERIC(10,2), NOTE D_MEMO)
AS
BEGIN
  FOR SELECT ORDER_ID, AMOUNT, NULL FROM ORDERS WHERE AMOUNT >= :MIN_AMOUNT
    INTO :ORDER_ID, :AMOUNT, :NOTE DO
    SUSPEND;
END^
CREATE PROCEDURE P_NOARGS
RETURNS (N BIGINT)
AS
BEGIN
  N = GEN_ID(G_BIG, 0);
  IF (N < 0) THEN EXCEPTION E_SIMPLE;
  SUSPEND;
END^
CREATE PROCEDURE "P_Mixed" (X D_POSITIVE, "y" CHAR(3))
AS
BEGIN
  EXCEPTION "E_Quoted";
END^
-- Parameters that take a column's or a domain's type, NOT NULL ones and defaults.
CREATE PROCEDURE P_DEFAULTS (K TYPE OF COLUMN ORDERS.QTY, T TYPE OF D_NAME,
  A INTEGER NOT NULL DEFAULT 7, B VARCHAR(10) CHARACTER SET WIN1252 = 'it''s',
  C D_POSITIVE NOT NULL DEFAULT 1)
RETURNS (R INTEGER NOT NULL, Q TYPE OF COLUMN ORDERS.AMOUNT)
AS
BEGIN
  R = A + C;
  Q = K;
  SUSPEND;
END^
SET TERM ; ^
COMMIT;
SET TERM ^ ;
CREATE PROCEDURE P_AFTER
AS
BEGIN
  EXECUTE PROCEDURE P_EXEC(1, 'x');
END^
ALTER PROCEDURE P_EXEC (A INTEGER, B VARCHAR(20) CHARACTER SET WIN1252)
AS
BEGIN
  EXECUTE PROCEDURE P_AFTER;
END^

CREATE TRIGGER T_BI FOR ORDERS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ORDER_ID IS NULL) THEN NEW.ORDER_ID = GEN_ID(G_BIG, 1);
END^
CREATE TRIGGER T_AI FOR ORDERS ACTIVE AFTER INSERT POSITION 5 AS
BEGIN
END^
CREATE TRIGGER T_BU FOR ORDERS ACTIVE BEFORE UPDATE AS
BEGIN
END^
CREATE TRIGGER T_AU FOR ORDERS INACTIVE AFTER UPDATE AS
BEGIN
END^
CREATE TRIGGER T_BD FOR CUSTOMER ACTIVE BEFORE DELETE AS
BEGIN
END^
CREATE TRIGGER T_AD FOR CUSTOMER ACTIVE AFTER DELETE AS
BEGIN
END^
CREATE TRIGGER T_BIU FOR ITEM ACTIVE BEFORE INSERT OR UPDATE AS
BEGIN
END^
CREATE TRIGGER T_AIUD FOR ITEM INACTIVE AFTER INSERT OR UPDATE OR DELETE AS
BEGIN
END^
CREATE TRIGGER "t Mixed" FOR "order" ACTIVE BEFORE INSERT OR DELETE POSITION 3 AS
BEGIN
  EXCEPTION "E_Quoted";
END^
CREATE TRIGGER T_CONNECT ACTIVE ON CONNECT AS
BEGIN
END^
CREATE TRIGGER T_COMMIT INACTIVE ON TRANSACTION COMMIT AS
BEGIN
END^
CREATE TRIGGER T_DDL ACTIVE AFTER CREATE TABLE OR DROP TABLE AS
BEGIN
END^
SET TERM ; ^
COMMIT;

CREATE VIEW V_PROC AS SELECT ORDER_ID, AMOUNT FROM P_SELECT(0);
CREATE VIEW V_OVER_PROC (N) AS SELECT COUNT(*) FROM V_PROC;

CREATE ROLE MANAGER;
CREATE ROLE "Auditor";
GRANT SELECT ON CUSTOMER TO ANN;
GRANT UPDATE ON ORDERS TO ANN WITH GRANT OPTION;
GRANT INSERT, DELETE ON ITEM TO BOB;
GRANT REFERENCES ON CUSTOMER TO BOB;
GRANT SELECT ON V_THREE TO MANAGER;
GRANT MANAGER TO ANN;
GRANT "Auditor" TO CAROL WITH ADMIN OPTION;
GRANT EXECUTE ON PROCEDURE P_SELECT TO BOB;
GRANT SELECT ON "order" TO "Auditor";
GRANT UPDATE (NAME, CODE) ON CUSTOMER TO CAROL;
GRANT ALL ON CHILD TO PUBLIC;
GRANT INSERT ON "order" TO PROCEDURE P_EXEC;
GRANT SELECT ON ORDERS TO TRIGGER T_BI;
SQL

# Recover, with private copies of the binaries whose companion profile names the
# default password of the rebuild (the host sets none).
mkdir host
cp "$bin/qyv-recover" "$bin/qyvdll.so" "$bin/vqcmn.so" host/ || fail "cannot copy the binaries"
password="Pr0file it's"
printf '[Product]\nDEFAULT_PASSWORD=%s\n' "$password" >host/vqcmn.ini
host/qyv-recover --log recover.log meta.fdb rebuild >recover.out 2>recover.err ||
  fail "qyv-recover failed: $(tail -3 recover.err)"
[ -f rebuild/runme.sh ] || fail "no runme.sh in the rebuild folder"
grep -qF "CREATE DATABASE 'Recovered_meta.fdb' USER 'SYSDBA' PASSWORD 'Pr0file it''s' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;" rebuild/database.sql ||
  fail "database.sql does not create the database with the profile's password, page size and character set"
grep -qxF "CONNECT 'Recovered_meta.fdb' USER 'SYSDBA' PASSWORD 'Pr0file it''s';" rebuild/CALC.sql ||
  fail "the scripts do not connect with the profile's password"
! grep -qF "Pr0file" recover.log recover.out recover.err || fail "the password reached the log or the output"

# Where the statements went: foreign keys only in Constraints_part2.sql, names the
# engine generated (INTEG_...) left to the engine, indices before the views and the
# procedures (a PLAN may name one), procedures in their own script after the views.
grep -q 'FOREIGN KEY' rebuild/Constraints_part2.sql || fail "no foreign key in Constraints_part2.sql"
! grep -q 'FOREIGN KEY' rebuild/Constraints_part1.sql || fail "a foreign key in Constraints_part1.sql"
! grep -q 'INTEG_' rebuild/Constraints_part1.sql rebuild/Constraints_part2.sql ||
  fail "a generated constraint name was written"
order="$(sed -n "s/^\"\$ISQL\" -q\( -b\)\{0,1\} -nodbtriggers -i '\(.*\)'$/\2/p" rebuild/runme.sh | grep -E '^(Constraints_part[12]|Views|Procedures|Indices|Roles|Grants|Triggers)\.sql$' | tr '\n' ' ')"
[ "$order" = "Constraints_part1.sql Constraints_part2.sql Indices.sql Views.sql Procedures.sql Roles.sql Grants.sql Triggers.sql " ] ||
  fail "scripts out of order in runme.sh: $order"

# Rebuild, script by script in runme.sh order, recording every isql error.
cd rebuild
scripts="$(sed -n "s/^\"\$ISQL\" -q\( -b\)\{0,1\} -nodbtriggers -i '\(.*\)'$/\2/p" runme.sh)"
[ -n "$scripts" ] || fail "runme.sh runs no script"
: >"$work/rebuild.err"
while IFS= read -r script; do
  "$FB_ISQL" -q -sqldialect 3 -i "$script" >>"$work/rebuild.out" 2>"$work/script.err" </dev/null
  # database.sql opens with CONNECT and DROP DATABASE of an earlier rebuild: without
  # one both fail (lines 1 and 3 of the script, each followed by its marker). Every
  # other error block, ended by its "After line N in file NAME", is kept.
  if [ "$script" = database.sql ]; then
    awk '/^After line [0-9]+ in file database.sql$/ { if ($3 + 0 <= 3) { block = ""; next } }
         { block = block $0 "\n" }
         /^After line / { printf "%s", block; block = "" }
         END { printf "%s", block }' "$work/script.err" >"$work/script.kept"
    mv "$work/script.kept" "$work/script.err"
  fi
  if [ -s "$work/script.err" ]; then
    { echo "== $script"; cat "$work/script.err"; } >>"$work/rebuild.err"
  fi
done <<<"$scripts"
cd "$work"
rebuilt="$(ls rebuild/*.fdb 2>/dev/null | head -1)"
[ -n "$rebuilt" ] || fail "the rebuild made no database: $(cat rebuild.err)"

# Extracts, without what legitimately differs: the database's path and the
# functions database.sql declares for the rebuild itself.
normalize() {
  awk '
    /^\/\* CREATE DATABASE / { sub(/^\/\* CREATE DATABASE \047[^\047]*\047/, "/* CREATE DATABASE <path>"); print; next }
    /^\/\*.*\*\/$/ || /^[[:space:]]*$/ { next }
    /^(SET TERM|SET AUTODDL|COMMIT WORK;|SET SQL DIALECT)/ { next }
    { statement = statement $0 "\n" }
    /(;|\^)[[:space:]]*$/ {
      if (statement ~ /^DECLARE EXTERNAL FUNCTION/ && statement ~ /MODULE_NAME .qyv_udf.dll.;/) {
        # the functions database.sql declares for the rebuild itself
      } else {
        printf "%s", statement
      }
      statement = ""
    }' "$1"
}
fb_isql meta.fdb -x </dev/null >original.x 2>&1 || fail "cannot extract the original"
fb_isql "$rebuilt" -x </dev/null >rebuilt.x 2>&1 || fail "cannot extract the rebuilt database"
normalize original.x >original.n
normalize rebuilt.x >rebuilt.n

status=0
if [ -s rebuild.err ]; then
  echo "isql reported errors while rebuilding:" >&2
  cat rebuild.err >&2
  status=1
fi
if ! diff -u original.n rebuilt.n >definitions.diff; then
  echo "definitions differ (- original, + rebuilt):" >&2
  cat definitions.diff >&2
  status=1
fi

# Generator values are not in the extract, nor what a procedure's defaults give, nor
# the rows of CALC: those before the
# check and the column added later, and the values of its computed columns.
values() {
  fb_isql "$1" <<'SQL' 2>&1
SET LIST ON;
SELECT GEN_ID(G_BIG, 0) AS G_BIG, GEN_ID("Seq_Mixed", 0) AS SEQ_MIXED,
       GEN_ID(G_ZERO, 0) AS G_ZERO, GEN_ID(G_NEG, 0) AS G_NEG,
       GEN_ID(G_PAD_497, 0) AS G_PAD_497, GEN_ID(G_PAD_498, 0) AS G_PAD_498,
       GEN_ID(G_LATE, 0) AS G_LATE, GEN_ID(S_STEP, 0) AS S_STEP, GEN_ID(S_DOWN, 0) AS S_DOWN
  FROM RDB$DATABASE;
SELECT R FROM P_DEFAULTS(2, 'x');
SELECT ID, LABEL, OTHER, "Lower", REF, COUNTED, DOUBLED, LATER, TXT, CAST(BODY AS VARCHAR(20)) AS BODY,
       CAST(BODY_TOO AS VARCHAR(20)) AS BODY_TOO, TYPED, V, MONEY, FLAG FROM CALC ORDER BY ID;
SQL
}
values meta.fdb >original.values
values "$rebuilt" >rebuilt.values
if ! diff -u original.values rebuilt.values >&2; then
  echo "generator values or rows differ" >&2
  status=1
fi
grep -q '^G_BIG *5000000000$' original.values && grep -q '^G_LATE *6000000000$' original.values &&
  grep -q '^COUNTED *1$' original.values && grep -q '^V *100$' original.values &&
  grep -q '^S_STEP *105$' original.values && grep -q '^R *8$' original.values ||
  fail "the original lacks its generator values or rows: $(cat original.values)"

# The same folder rebuilt with qyv-rebuild: every statement runs, same extract, same values.
if [ -x "$bin/qyv-rebuild" ]; then
  tool_db="$work/tool-rebuilt.fdb"
  if ! "$bin/qyv-rebuild" --quiet rebuild "$tool_db" >tool.summary 2>tool.errors; then
    echo "qyv-rebuild failed:" >&2
    cat tool.errors >&2
    status=1
  fi
  if [ -f "$tool_db" ]; then
    fb_isql "$tool_db" -x </dev/null >tool.x 2>&1 || fail "cannot extract the database qyv-rebuild made"
    normalize tool.x >tool.n
    if ! diff -u original.n tool.n >tool-definitions.diff; then
      echo "definitions of the qyv-rebuild database differ (- original, + rebuilt):" >&2
      cat tool-definitions.diff >&2
      status=1
    fi
    values "$tool_db" >tool.values
    if ! diff -u original.values tool.values >&2; then
      echo "generator values or rows of the qyv-rebuild database differ" >&2
      status=1
    fi
  else
    echo "qyv-rebuild made no database" >&2
    status=1
  fi
fi

[ "$status" -eq 0 ] || exit 1
echo "ok: $(grep -c . original.n) definition lines equal"
