#!/usr/bin/env bash
# qyv-rebuild when things go wrong: a missing client library, a database that cannot be
# created, a folder without database.sql, a script cut inside a statement, a statement
# that fails and one it does not know, DDL that fails when it runs or when it commits,
# Ctrl-C; each gives a clear message and a non-zero
# exit status, and what was loaded before stays. Also: a folder that was moved still finds
# its blob files, and a database trigger of an earlier rebuild does not fire when the
# rebuild attaches to drop it.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
for needed in qyv-recover qyv-rebuild; do
  [ -x "$QYV_BIN/$needed" ] || { echo "skipped: $QYV_BIN/$needed not built"; exit 77; }
done
tool="$QYV_BIN/qyv-rebuild"

source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
e2e_start rebuild_errors

# A table of 2500 rows (three data scripts), every 10th with a blob.
fb_create "$work/original.fdb" 4096 UTF8 <<'SQL' >/dev/null || { echo "FAIL: cannot create the database"; exit 1; }
CREATE TABLE T (ID INTEGER, V VARCHAR(20), B BLOB SUB_TYPE 0);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < 2500) DO BEGIN
    INSERT INTO T VALUES (:I, 'row ' || :I, IIF(MOD(:I, 10) = 0, LPAD('', 100 + :I, 'b'), NULL));
    I = I + 1;
  END
END^
SET TERM ;^
SQL
"$QYV_BIN/qyv-recover" --quiet "$work/original.fdb" "$work/folder" >/dev/null 2>"$work/recover.err" ||
  { echo "FAIL: qyv-recover: $(cat "$work/recover.err")"; exit 1; }
[ -f "$work/folder/T_0003.sql" ] || { echo "FAIL: no third data script"; exit 1; }

# run NAME EXPECTED_STATUS MESSAGE_PATTERN ARGS...: runs qyv-rebuild, checks the exit
# status and that its standard error holds the pattern (empty: that it is empty).
run() {
  local name="$1" expected="$2" pattern="$3" status
  shift 3
  "$tool" --quiet "$@" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected; $(head -5 "$work/$name.err")"
  if [ -z "$pattern" ]; then
    [ ! -s "$work/$name.err" ] || fail "$name: messages: $(head -5 "$work/$name.err")"
  else
    grep -qE -- "$pattern" "$work/$name.err" || fail "$name: no message matching '$pattern': $(head -5 "$work/$name.err")"
  fi
}

count() {
  fb_isql "$1" <<<"SET HEADING OFF; SELECT COUNT(*) || ' ' || COUNT(B) FROM T;" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# The three that stop before anything is loaded.
run client 3 "cannot load the engine's client library .*no-such-client\\.so" --client "$work/no-such-client.so" "$work/folder" "$work/a.fdb"
run create 3 "cannot create the database $work/no-such-folder/x\\.fdb" "$work/folder" "$work/no-such-folder/x.fdb"
mkdir "$work/empty"
run nodatabase 3 "holds no database\\.sql" "$work/empty"
run usage 2 "FOLDER is needed"
run pagesize 2 "--page-size takes" --page-size 1000 "$work/folder"
run pagesize-small 2 "--page-size takes 4096, 8192, 16384 or 32768" --page-size 1024 "$work/folder"

# The whole folder: every statement runs.
run whole 0 "" "$work/folder" "$work/whole.fdb"
[ "$(count "$work/whole.fdb")" = "2500 250" ] || fail "whole: T holds $(count "$work/whole.fdb")"
grep -q '^blobs *250$' "$work/whole.out" || fail "whole: summary $(cat "$work/whole.out")"

# The new database's page size and character set, and the user and password, from the
# command line instead of database.sql.
printf 'other secret\n' >"$work/password"
run options 0 "" --page-size 16384 --charset WIN1252 --user SYSDBA --password-file "$work/password" \
  "$work/folder" "$work/options.fdb"
settings="$(fb_isql "$work/options.fdb" <<<"SET HEADING OFF; SELECT MON\$PAGE_SIZE || ' ' || TRIM(RDB\$CHARACTER_SET_NAME) FROM MON\$DATABASE, RDB\$DATABASE;" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
[ "$settings" = "16384 WIN1252" ] || fail "options: the new database has page size and character set '$settings'"
[ "$(count "$work/options.fdb")" = "2500 250" ] || fail "options: T holds $(count "$work/options.fdb")"
! grep -q "other secret" "$work/options.out" "$work/options.err" || fail "options: the password was shown"
grep -q '^page size *16384$' "$work/options.out" || fail "options: the summary names no page size: $(cat "$work/options.out")"
# A page size the engine makes smaller (Firebird 3, the engine here, makes 16384 of
# 32768) is named.
run bigpages 0 "made the database with pages of 16384 bytes, not 32768" --page-size 32768 \
  "$work/folder" "$work/bigpages.fdb"
grep -q '^page size *16384$' "$work/bigpages.out" || fail "bigpages: the summary does not give the page size"

# One command from the file to the database, in a UTF8 database: the function module's
# declarations that a UTF8 database refuses are not needed and not run.
"$QYV_BIN/qyv-recover" --quiet --rebuild "$work/original.fdb" "$work/onecommand" >"$work/onecommand.out" 2>&1 ||
  fail "qyv-recover --rebuild: $(tail -5 "$work/onecommand.out")"
[ "$(count "$work/onecommand/Recovered_original.fdb")" = "2500 250" ] ||
  fail "qyv-recover --rebuild: T holds $(count "$work/onecommand/Recovered_original.fdb")"
"$QYV_BIN/qyv-recover" --quiet --rebuild="$work/named.fdb" "$work/original.fdb" "$work/named" >"$work/named.out" 2>&1 ||
  fail "qyv-recover --rebuild=: $(tail -5 "$work/named.out")"
[ "$(count "$work/named.fdb")" = "2500 250" ] || fail "qyv-recover --rebuild=: T holds $(count "$work/named.fdb")"

# A script cut inside an INSERT: the rows before the cut and every later script load.
cp -r "$work/folder" "$work/cut"
size=$(stat -c %s "$work/cut/T_0002.sql")
truncate -s $((size / 2)) "$work/cut/T_0002.sql"
before=$(grep -c '^INSERT .*);$' "$work/cut/T_0002.sql")
run cut 1 "in file T_0002\\.sql at line [0-9]+:" "$work/cut" "$work/cut.fdb"
grep -q "ends inside this statement" "$work/cut.err" || fail "cut: $(cat "$work/cut.err")"
rows="$(count "$work/cut.fdb" | cut -d' ' -f1)"
[ "$rows" = $((2500 - 1000 + before)) ] || fail "cut: T holds $rows rows, expected $((2500 - 1000 + before))"

# ROLLBACK and QUIT undo only what came after the script's last COMMIT, also while the
# rows before it wait for a full transaction.
cp -r "$work/folder" "$work/rollback"
printf "INSERT INTO T (ID, V) VALUES (-2, 'gone');\nROLLBACK;\n" >>"$work/rollback/T_0002.sql"
printf "INSERT INTO T (ID, V) VALUES (-3, 'gone');\nQUIT;\nINSERT INTO T (ID, V) VALUES (-4, 'never');\n" \
  >>"$work/rollback/T_0003.sql"
run rollback 0 "" "$work/rollback" "$work/rollback.fdb"
[ "$(count "$work/rollback.fdb")" = "2500 250" ] || fail "rollback: T holds $(count "$work/rollback.fdb")"

# Ctrl-C: the rebuild stops after the statement it runs and commits what it loaded. The
# second data script is a pipe that the test fills, so the signal comes while the tool
# waits for it, after the first script's 1,000 rows.
cp -r "$work/folder" "$work/cancel"
rm "$work/cancel/T_0002.sql"
mkfifo "$work/cancel/T_0002.sql"
"$tool" --quiet "$work/cancel" "$work/cancel.fdb" >"$work/cancel.out" 2>"$work/cancel.err" &
pid=$!
exec 3>"$work/cancel/T_0002.sql"
sleep 1
kill -INT "$pid"
cat "$work/folder/T_0002.sql" >&3
exec 3>&-
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "cancel: exit status $status, expected 130: $(cat "$work/cancel.err")"
# Only that line: no commit failed (an embedded engine shuts its attachments down on
# Ctrl-C unless the tool takes the signal back).
[ "$(cat "$work/cancel.err")" = "qyv-rebuild: cancelled; what was loaded is committed" ] ||
  fail "cancel: $(cat "$work/cancel.err")"
rows="$(count "$work/cancel.fdb" | cut -d' ' -f1)"
[ "${rows:-0}" -ge 1000 ] && [ "$rows" -lt 2500 ] || fail "cancel: T holds $rows rows, expected the first script's 1000 and not all"

# A statement that fails is reported with its file and line and the rest loads; a
# statement the loader does not know runs as it stands.
cp -r "$work/folder" "$work/edited"
{
  echo "INSERT INTO NO_SUCH_TABLE (A) VALUES (1);"
  echo "INSERT INTO T (ID, V) VALUES (-1, 'hand' || 'made');"
  echo "COMMIT;"
} >>"$work/edited/T_0003.sql"
line=$(($(wc -l <"$work/folder/T_0003.sql") + 1))
run edited 1 "in file T_0003\\.sql at line $line:" "$work/edited" "$work/edited.fdb"
grep -q "NO_SUCH_TABLE" "$work/edited.err" || fail "edited: no engine message: $(cat "$work/edited.err")"
grep -q '^errors *1$' "$work/edited.out" || fail "edited: summary $(cat "$work/edited.out")"
[ "$(count "$work/edited.fdb")" = "2501 250" ] || fail "edited: T holds $(count "$work/edited.fdb")"
fb_isql "$work/edited.fdb" <<<"SET HEADING OFF; SELECT V FROM T WHERE ID = -1;" | grep -q handmade ||
  fail "edited: the statement run as it stands did not insert its row"

# DDL that follows one another: one statement that the engine refuses when it runs and
# one that it refuses only at the commit (duplicates under a unique index) are each
# reported at their own line; the statements around them, one of which needs the one
# before it, are made.
cp -r "$work/folder" "$work/ddl"
first=$(($(wc -l <"$work/folder/T_0003.sql") + 1))
{
  echo "CREATE INDEX I_ID ON T (ID);"
  echo "CREATE INDEX I_BAD ON T (NO_SUCH_COLUMN);"
  echo "CREATE UNIQUE INDEX U_BAD ON T COMPUTED BY (MOD(ID, 2));"
  echo "CREATE DOMAIN D_AFTER AS INTEGER;"
  echo "CREATE TABLE T_AFTER (A D_AFTER);"
  echo "CREATE INDEX I_V ON T (V);"
} >>"$work/ddl/T_0003.sql"
run ddl 1 "in file T_0003\\.sql at line $((first + 1)):" "$work/ddl" "$work/ddl.fdb"
grep -q "in file T_0003\\.sql at line $((first + 2)):" "$work/ddl.err" ||
  fail "ddl: the commit that failed is not reported at its line: $(cat "$work/ddl.err")"
grep -q '^errors *2$' "$work/ddl.out" || fail "ddl: summary $(cat "$work/ddl.out")"
made="$(fb_isql "$work/ddl.fdb" <<<"SET HEADING OFF;
SELECT CAST(LIST(TRIM(N), ' ') AS VARCHAR(200)) FROM (SELECT RDB\$INDEX_NAME AS N FROM RDB\$INDICES
  WHERE RDB\$RELATION_NAME IN ('T', 'T_AFTER') ORDER BY 1);
SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'T_AFTER';" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
[ "$made" = "I_ID I_V 1" ] || fail "ddl: the database holds indices and tables '$made', expected 'I_ID I_V 1'"
[ "$(count "$work/ddl.fdb")" = "2500 250" ] || fail "ddl: T holds $(count "$work/ddl.fdb")"

# Tables of several scripts are created together ahead of their rows: one that the engine
# refuses is reported at its own script and line, and only its rows are missing.
fb_create "$work/tables.fdb" 4096 UTF8 <<'SQL' >/dev/null || fail "cannot create the database of five tables"
CREATE TABLE A1 (ID INTEGER); CREATE TABLE A2 (ID INTEGER); CREATE TABLE A3 (ID INTEGER);
CREATE TABLE A4 (ID INTEGER); CREATE TABLE A5 (ID INTEGER);
COMMIT;
INSERT INTO A1 VALUES (1); INSERT INTO A2 VALUES (2); INSERT INTO A3 VALUES (3);
INSERT INTO A4 VALUES (4); INSERT INTO A5 VALUES (5);
SQL
"$QYV_BIN/qyv-recover" --quiet "$work/tables.fdb" "$work/tables" >/dev/null 2>"$work/tables-recover.err" ||
  fail "qyv-recover of five tables: $(cat "$work/tables-recover.err")"
line="$(grep -n '^CREATE TABLE "A3"' "$work/tables/A3.sql" | cut -d: -f1)"
[ -n "$line" ] || fail "tables: A3.sql has no CREATE TABLE: $(head -5 "$work/tables/A3.sql")"
sed -i 's/^CREATE TABLE "A3" (/CREATE TABLE "A3" (X NO_SUCH_DOMAIN, /' "$work/tables/A3.sql"
run tables 1 "in file A3\\.sql at line $line:" "$work/tables" "$work/tables-new.fdb"
grep -Eq '^errors +2$' "$work/tables.out" && grep -Eq '^tables +4$' "$work/tables.out" ||
  fail "tables: summary $(cat "$work/tables.out")"
made="$(fb_isql "$work/tables-new.fdb" <<<"SET HEADING OFF;
SELECT (SELECT MIN(ID) FROM A1) || (SELECT MIN(ID) FROM A2) || (SELECT MIN(ID) FROM A4) ||
  (SELECT MIN(ID) FROM A5) || (SELECT COUNT(*) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'A3')
  FROM RDB\$DATABASE;" | tr -d ' \n')"
[ "$made" = "12450" ] || fail "tables: the rebuilt tables hold '$made', expected '12450'"

# A moved folder: the blob files are found below it.
mv "$work/edited" "$work/moved"
sed -i '/NO_SUCH_TABLE/d' "$work/moved/T_0003.sql"
run moved 0 "" "$work/moved"
[ "$(count "$work/moved/Recovered_original.fdb")" = "2501 250" ] ||
  fail "moved: T holds $(count "$work/moved/Recovered_original.fdb")"

# An earlier rebuild with a database trigger that refuses every connection: it is kept
# without --replace; with it the rebuild attaches without database triggers, drops it and
# builds anew.
fb_isql "$work/moved/Recovered_original.fdb" <<'SQL' >/dev/null || fail "cannot add the trigger"
CREATE EXCEPTION E_NO 'no connections';
SET TERM ^;
CREATE TRIGGER NO_CONNECT ON CONNECT AS BEGIN EXCEPTION E_NO; END^
SET TERM ;^
COMMIT;
SQL
run refused 3 "Recovered_original\\.fdb exists; it is replaced only with --replace" "$work/moved"
run again 0 "" --replace "$work/moved"
[ "$(count "$work/moved/Recovered_original.fdb")" = "2501 250" ] || fail "again: T holds $(count "$work/moved/Recovered_original.fdb")"

e2e_finish "qyv-rebuild error cases: ok"
