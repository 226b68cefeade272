#!/usr/bin/env bash
# Makes the seed corpus of the fuzz target: small databases that Firebird 3 creates,
# with rows short and long (fragment chains), blobs in the record and on pages,
# domains, defaults, checks, computed columns, views, procedures, triggers and grants.
# Usage: make_corpus.sh FOLDER  (QYV_BIN or QYV_BUILD_DIR names the build of the engine root)
set -u
out="${1:?usage: make_corpus.sh FOLDER}"
source "$(dirname "$0")/../support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR" >&2; exit 77; }
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

make_db() {
  local name="$1"
  fb_create "$tmp/$name.fdb" 4096 UTF8 >"$tmp/$name.log" 2>&1 || { cat "$tmp/$name.log" >&2; return 1; }
  cp "$tmp/$name.fdb" "$out/$name.fdb"
}

make_db rows <<'SQL'
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(10,2), D DATE, B BOOLEAN);
INSERT INTO T VALUES (1, 'one', 1.5, '2020-01-02', TRUE);
INSERT INTO T VALUES (2, 'two''s', -2.25, NULL, FALSE);
INSERT INTO T VALUES (3, NULL, NULL, '1999-12-31', NULL);
COMMIT;
SQL

make_db blobs <<'SQL'
CREATE TABLE N (ID INTEGER, TXT VARCHAR(6000), MEMO BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE BINARY);
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 12) DO BEGIN
    INSERT INTO N VALUES (:I, LPAD('', 5000 + :I, 'L' || :I), LPAD('', 100 * :I * :I, 'memo'),
                          IIF(MOD(:I, 3) = 0, LPAD('', 9000, 'raw'), NULL));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL

make_db metadata <<'SQL'
CREATE DOMAIN DPOS AS INTEGER DEFAULT 1 CHECK (VALUE > 0);
CREATE SEQUENCE G1;
CREATE EXCEPTION E1 'bad';
CREATE TABLE A (ID DPOS NOT NULL PRIMARY KEY, S VARCHAR(20) DEFAULT 'x' -- note
  , C COMPUTED BY (ID * 2), CHECK (ID < 1000));
CREATE TABLE B (ID INTEGER REFERENCES A (ID), V VARCHAR(10));
CREATE INDEX AX ON A COMPUTED BY (UPPER(S));
CREATE VIEW V1 AS SELECT ID, S FROM A;
SET TERM ^;
CREATE PROCEDURE P1 (X INTEGER = 3) RETURNS (Y INTEGER) AS BEGIN Y = X + 1; SUSPEND; END^
CREATE TRIGGER TA FOR A BEFORE INSERT AS BEGIN NEW.S = UPPER(NEW.S); END^
CREATE TRIGGER TC ON CONNECT AS BEGIN END^
SET TERM ;^
CREATE ROLE R1;
GRANT SELECT ON A TO R1;
INSERT INTO A (ID, S) VALUES (1, 'a');
INSERT INTO B VALUES (1, 'b');
COMMIT;
SQL
