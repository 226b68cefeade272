#!/usr/bin/env bash
# Objects created once what they need exists: one small schema, made on Firebird 3 and
# on Firebird 4 ($QYV_FB4_ROOT), recovered and rebuilt by runme.sh with isql and by
# qyv-rebuild; no statement may fail and the `isql -x` extract and the rows must equal
# the original's. It holds
#   - a view over a view over a procedure whose body was made first (the engine refuses
#     that body once the views stand on its empty one);
#   - a procedure that writes to a join view its trigger makes updatable, and a view
#     trigger that calls that procedure;
#   - a table trigger that calls a procedure that selects from a view with a trigger,
#     and a database trigger that calls it too;
#   - PLANs that name a primary key's index (procedure), a unique key's (view), a
#     foreign key's (trigger) and an expression index (a check and a computed column);
#   - a procedure that reads a view over itself (a cycle, made through its empty body),
#     a function and a package body that read views that wait for procedures, and a
#     view that calls both;
#   - checks, a domain's check and computed columns that call a function or a
#     procedure, and a view over those columns; an index on a function, named by the
#     PLANs of a view and a procedure.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
source "$QYV_SOURCE_DIR/tests/support/fb4_compare.sh"
source "$QYV_SOURCE_DIR/tests/support/round_trip.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover qyv-rebuild
e2e_start script_order

schema() {
  cat <<'SQL'
CREATE TABLE T (ID INTEGER NOT NULL, N VARCHAR(20), CONSTRAINT PK_T PRIMARY KEY (ID), CONSTRAINT UQ_T_N UNIQUE (N));
CREATE INDEX IX_T_N_DESC ON T COMPUTED BY (UPPER(N));
CREATE TABLE J (ID INTEGER NOT NULL, T_ID INTEGER, CONSTRAINT FK_J_T FOREIGN KEY (T_ID) REFERENCES T (ID));
CREATE DOMAIN D_POSITIVE AS INTEGER;
CREATE TABLE LOG_T (ID D_POSITIVE, WHAT VARCHAR(40));
SET TERM ^ ;
CREATE FUNCTION F_TWICE (X INTEGER) RETURNS INTEGER DETERMINISTIC AS
BEGIN
  RETURN X * 2;
END^
CREATE PROCEDURE P_HALF (X INTEGER) RETURNS (Y INTEGER) AS
BEGIN
  Y = X / 2;
  SUSPEND;
END^
-- Its body comes first: views over views over it follow.
CREATE PROCEDURE P_ROWS RETURNS (ID INTEGER, N VARCHAR(20)) AS
BEGIN
  FOR SELECT ID, N FROM T WHERE ID > 0 PLAN (T INDEX (PK_T)) INTO :ID, :N DO SUSPEND;
END^
SET TERM ; ^
CREATE VIEW V_ROWS AS SELECT ID, N FROM P_ROWS;
CREATE VIEW V_ROWS2 AS SELECT ID, N FROM V_ROWS;
CREATE VIEW V_ROWS3 AS SELECT ID FROM V_ROWS2 WHERE F_TWICE(ID) > 0;
CREATE VIEW V_PLAN AS SELECT ID FROM T WHERE N > '' PLAN (T INDEX (UQ_T_N));
CREATE VIEW V_JOIN (ID, N) AS SELECT T.ID, T.N FROM T JOIN J ON J.T_ID = T.ID;
CREATE VIEW V_JOIN2 (ID, N) AS SELECT T.ID, T.N FROM T JOIN J ON J.T_ID = T.ID WHERE J.ID > 0;
SET TERM ^ ;
CREATE TRIGGER V_JOIN_BU FOR V_JOIN BEFORE UPDATE AS
BEGIN
  UPDATE T SET N = NEW.N WHERE ID = OLD.ID;
END^
-- A procedure that writes to a view its trigger makes updatable.
CREATE PROCEDURE P_RENAME (I INTEGER, N VARCHAR(20)) AS
BEGIN
  UPDATE V_JOIN SET N = :N WHERE ID = :I;
END^
-- A view trigger that calls a procedure writing to another such view.
CREATE TRIGGER V_JOIN2_BU FOR V_JOIN2 BEFORE UPDATE AS
BEGIN
  EXECUTE PROCEDURE P_RENAME OLD.ID, NEW.N;
END^
CREATE PROCEDURE P_COUNT RETURNS (C INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM V_JOIN INTO :C;
  SUSPEND;
END^
-- A table trigger that calls a procedure that selects from a view with a trigger.
CREATE TRIGGER LOG_T_BI FOR LOG_T BEFORE INSERT AS
DECLARE C INTEGER;
BEGIN
  SELECT C FROM P_COUNT INTO :C;
  NEW.WHAT = COALESCE(NEW.WHAT, '') || C;
END^
-- A trigger whose PLAN names a foreign key's index.
CREATE TRIGGER J_BI FOR J BEFORE INSERT AS
DECLARE K INTEGER;
BEGIN
  SELECT COUNT(*) FROM J WHERE T_ID = NEW.T_ID PLAN (J INDEX (FK_J_T)) INTO :K;
END^
-- A procedure that reads a view that waits for a procedure, which calls it in turn.
CREATE PROCEDURE P_CYCLE RETURNS (ID INTEGER) AS
BEGIN
  SUSPEND;
END^
SET TERM ; ^
CREATE VIEW V_CYCLE AS SELECT ID FROM P_CYCLE;
SET TERM ^ ;
ALTER PROCEDURE P_CYCLE RETURNS (ID INTEGER) AS
BEGIN
  IF (CURRENT_USER = 'NOBODY') THEN
    FOR SELECT ID FROM V_CYCLE INTO :ID DO SUSPEND;
  FOR SELECT ID FROM V_ROWS2 INTO :ID DO SUSPEND;
END^
CREATE FUNCTION F_COUNT RETURNS INTEGER AS
BEGIN
  RETURN (SELECT COUNT(*) FROM V_ROWS2);
END^
CREATE PACKAGE PK_ORDER AS
BEGIN
  FUNCTION SUM_ROWS RETURNS INTEGER;
END^
CREATE PACKAGE BODY PK_ORDER AS
BEGIN
  FUNCTION SUM_ROWS RETURNS INTEGER AS
  BEGIN
    RETURN (SELECT SUM(ID) FROM V_ROWS3);
  END
END^
CREATE TRIGGER ON_CONNECT ON CONNECT AS
DECLARE C INTEGER;
BEGIN
  IF (CURRENT_USER = 'NOBODY') THEN SELECT C FROM P_COUNT INTO :C;
END^
SET TERM ; ^
CREATE VIEW V_FUNCS (A, B) AS SELECT F_COUNT(), PK_ORDER.SUM_ROWS() FROM RDB$DATABASE;
-- Checks and computed columns that call routines.
ALTER TABLE J ADD CONSTRAINT CK_J_TWICE CHECK (F_TWICE(ID) >= 0);
ALTER DOMAIN D_POSITIVE ADD CHECK (F_TWICE(VALUE) > 0);
ALTER TABLE LOG_T ADD CONSTRAINT CK_LOG_PLAN
  CHECK (NOT EXISTS (SELECT 1 FROM T WHERE UPPER(N) = 'NONE' PLAN (T INDEX (IX_T_N_DESC))));
ALTER TABLE LOG_T ADD UPPERS COMPUTED BY ((SELECT COUNT(*) FROM T WHERE UPPER(N) = 'ONE' PLAN (T INDEX (IX_T_N_DESC))));
ALTER TABLE J ADD CONSTRAINT CK_J_HALF CHECK ((SELECT Y FROM P_HALF(ID)) >= 0);
ALTER TABLE T ADD TWICE COMPUTED BY (F_TWICE(ID));
ALTER TABLE T ADD HALF COMPUTED BY ((SELECT Y FROM P_HALF(ID)));
CREATE VIEW V_COMPUTED AS SELECT ID, TWICE, HALF FROM T;
-- An index on a function, named by the PLANs of a view and a procedure.
CREATE INDEX IX_T_TWICE ON T COMPUTED BY (F_TWICE(ID));
CREATE VIEW V_PLAN_TWICE AS SELECT ID FROM T WHERE F_TWICE(ID) > 0 PLAN (T INDEX (IX_T_TWICE));
SET TERM ^ ;
CREATE PROCEDURE P_PLAN_TWICE RETURNS (ID INTEGER) AS
BEGIN
  FOR SELECT ID FROM T WHERE F_TWICE(ID) > 2 PLAN (T INDEX (IX_T_TWICE)) INTO :ID DO SUSPEND;
END^
SET TERM ; ^
COMMIT;
INSERT INTO T (ID, N) VALUES (1, 'one');
INSERT INTO T (ID, N) VALUES (2, 'two');
INSERT INTO J VALUES (1, 1);
INSERT INTO LOG_T (ID) VALUES (1);
SQL
}

schema | fb_create "$work/fb3.fdb" >"$work/fb3.create" 2>&1 ||
  fail "cannot create the Firebird 3 database: $(cat "$work/fb3.create")"
round_trip fb3 "$work/fb3.fdb" fb_isql
if fb4_available; then
  schema | fb4_create "$work/fb4.fdb" >"$work/fb4.create" 2>&1 ||
    fail "cannot create the Firebird 4 database: $(cat "$work/fb4.create")"
  round_trip fb4 "$work/fb4.fdb" fb4_isql
else
  echo "Firebird 4 part skipped: QYV_FB4_ROOT names no Firebird 4 root"
fi
# The fixture holds what the test is about.
grep -q 'CREATE VIEW V_ROWS2' "$work/fb3.original.x" && grep -q 'PLAN (J INDEX (FK_J_T))' "$work/fb3.original.x" ||
  fail "the extract lacks what the test is about"

# isql runs the scripts of runme.bat in the order of runme.sh, which qyv-rebuild follows.
for engine in fb3 fb4; do
  [ -d "$work/$engine" ] || continue
  sed -n "s/^\"\$ISQL\" .* -i '\(.*\)'\$/\1/p" "$work/$engine/runme.sh" >"$work/$engine.sh.order"
  sed -n 's/^%1isql.exe .* -i \(.*\)$/\1/p' "$work/$engine/runme.bat" | tr -d '\r' >"$work/$engine.bat.order"
  grep -qx Procedures.sql "$work/$engine.sh.order" && cmp -s "$work/$engine.sh.order" "$work/$engine.bat.order" ||
    fail "$engine: runme.sh and runme.bat run other scripts or another order: $(diff "$work/$engine.sh.order" "$work/$engine.bat.order")"
done

e2e_finish "ok: every object is created once what it needs exists"
