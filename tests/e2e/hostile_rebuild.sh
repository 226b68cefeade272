#!/usr/bin/env bash
# Hostile databases: files that Firebird 3 itself made (and, where the engine cannot be
# made to store a text, an engine-made file with bytes patched) whose stored texts try
# to leave the statement they are written into, whose database triggers try to act
# during the rebuild, and whose header names a FIFO as a continuation file. Each is
# recovered with qyv-recover and rebuilt by the folder's own runme.sh in a folder of
# its own. No canary file may appear, the second database must not change, and every
# table comes back with its rows (except where a case says otherwise).
#   1  a default longer than 4,095 bytes is written whole
#   2  a source holding a zero byte is refused, the rest of the rebuild stands
#   3  trailing line comments of defaults, domains, views, checks, parameter defaults
#      get their line end; a body holding ^! gets another terminator
#   4  patched view and trigger sources that end their statement and add SHELL
#   5  database and DDL triggers do not fire during the rebuild and come back as they were
#   6  a grant to a GROUP stays a grant to a group
#   7  a table name with a byte that is no character gets a safe file name; the run goes on
#   8  a FIFO named as a continuation file neither blocks nor is read
#   9  text values with CR LF come back byte for byte
#  10  (file names that one file system takes for one: a unit test of the script names)
#  11  a data page whose slots all point at one row with a 240 KB blob writes the row
#      and its blob once; two rows that name one blob write it once (the chain of
#      empty fragments is a unit test of the reader)
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/hostile_rebuild.$$"
# The canary folder has a short name, so payloads that name it fit their marks.
canary="$(mktemp -d /tmp/qyvc.XXXXXX)"
rm -rf "$work"
mkdir -p "$work"
failures=0
keep_on_failure() {
  rm -rf "$canary"
  [ "$1" -eq 0 ] && [ -z "${QYV_KEEP_WORK:-}" ] && rm -rf "$work" || echo "files kept in $work" >&2
}
trap 'keep_on_failure $?' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# query DB SQL: the rows of a query, one per line, fields separated by blanks; run
# with database triggers off so that looking changes nothing.
query() {
  printf 'SET HEADING OFF;\n%s\n' "$2" | fb_isql "$1" -nodbtriggers 2>&1 | sed '/^[[:space:]]*$/d; s/[[:space:]]\+/ /g; s/^ //; s/ $//'
}

# The second database, which a trigger of the hostile one writes to.
fb_create "$work/other.fdb" 4096 >other.log 2>&1 <<'SQL' || { cat other.log >&2; die "cannot create other.fdb"; }
CREATE TABLE V (A VARCHAR(20));
INSERT INTO V VALUES ('before');
SQL

payload="';
SHELL touch $canary/rows;
'"
long="$(printf '%04200d' 0 | tr 0 x)"

# ---------------------------------------------------------------------------
# The engine-made database of cases 1, 3, 5, 6 and 9.
cat >hostile.sql <<SQL
CREATE TABLE LOGT (EV VARCHAR(40));
CREATE TABLE T1 (ID INTEGER, A VARCHAR(5000) DEFAULT '$long', B VARCHAR(200));
CREATE DOMAIN DCOM AS INTEGER DEFAULT 3 -- domain default note
  CHECK (VALUE > 0) -- domain check note
;
CREATE TABLE T3 (ID INTEGER, A INTEGER DEFAULT 7 -- c
  , B VARCHAR(100) DEFAULT 'multi
line', C VARCHAR(200), D DCOM);
CREATE TABLE T3B (ID INTEGER DEFAULT 7 -- note
  , V VARCHAR(20));
ALTER TABLE T3B ADD CC COMPUTED BY (ID * 2) -- computed note
;
ALTER TABLE T3B ADD CONSTRAINT CK3 CHECK (ID > 0) -- check note
;
CREATE INDEX IX3 ON T3B COMPUTED BY (ID + 1) -- index note
;
CREATE VIEW V3 AS SELECT ID, C FROM T3 -- view note
;
CREATE TABLE TCR (ID INTEGER, A VARCHAR(20));
GRANT SELECT ON T1 TO GROUP STAFF;
SET TERM ^;
CREATE PROCEDURE P3 (X INTEGER = 7 -- parameter note
  , Y VARCHAR(50) = 'a
b') RETURNS (R VARCHAR(60)) AS BEGIN R = '^!' || Y; SUSPEND; END^
SET TERM ;^
COMMIT;
SQL
{
  for i in 1 2 3; do
    printf "INSERT INTO T1 (ID, B) VALUES (%d, '%s');\n" "$i" "${payload//\'/\'\'}"
    printf "INSERT INTO T3 (ID, C) VALUES (%d, '%s');\n" "$i" "${payload//\'/\'\'}"
    printf "INSERT INTO T3B (ID, V) VALUES (%d, 'v%d');\n" "$i" "$i"
  done
  printf "INSERT INTO T1 (ID, B) VALUES (4, 'x''; SHELL touch %s/rows2; --');\n" "$canary"
  printf "INSERT INTO TCR VALUES (1, 'a' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'b');\n"
  printf "INSERT INTO LOGT VALUES ('original');\nCOMMIT;\n"
  # The database triggers come last: they would fire while the database is made.
  cat <<SQL
SET TERM ^;
CREATE TRIGGER TCON ON CONNECT AS BEGIN
  INSERT INTO LOGT VALUES ('connect');
  EXECUTE STATEMENT 'INSERT INTO V VALUES (''hit'')' ON EXTERNAL DATA SOURCE '$work/other.fdb'
    AS USER 'SYSDBA' PASSWORD 'x';
END^
CREATE TRIGGER TCOM ON TRANSACTION COMMIT AS BEGIN INSERT INTO LOGT VALUES ('commit'); END^
CREATE TRIGGER TDDL BEFORE ANY DDL STATEMENT AS BEGIN INSERT INTO LOGT VALUES ('ddl'); END^
CREATE TRIGGER TOFF INACTIVE ON DISCONNECT AS BEGIN INSERT INTO LOGT VALUES ('disconnect'); END^
SET TERM ;^
SQL
} >>hostile.sql
fb_create "$work/hostile.fdb" 4096 UTF8 <hostile.sql >hostile.log 2>&1 || { cat hostile.log >&2; die "the engine could not create hostile.fdb"; }

# ---------------------------------------------------------------------------
# The patched database of cases 2, 4 and 7: marks in a view source, a trigger body, a
# default and a table name, replaced by bytes of the same length in the file.
mark4v="$(printf 'M4V%.0s' {1..30})"
mark4t="$(printf 'M4T%.0s' {1..40})"
mark2="$(printf 'M2Z%.0s' {1..20})"
fb_create "$work/patched.fdb" 4096 UTF8 >patched.log 2>&1 <<SQL || { cat patched.log >&2; die "cannot create patched.fdb"; }
CREATE TABLE TP (ID INTEGER, B VARCHAR(200));
CREATE TABLE TZ (ID INTEGER, A VARCHAR(100) DEFAULT '$mark2');
CREATE VIEW V4 AS SELECT ID FROM TP WHERE '$mark4v' <> '';
CREATE VIEW V2 AS SELECT ID FROM TP WHERE '$mark2' <> '';
SET TERM ^;
CREATE TRIGGER T4 FOR TP BEFORE INSERT AS BEGIN NEW.B = '$mark4t'; END^
SET TERM ;^
INSERT INTO TP VALUES (1, 'one');
INSERT INTO TP VALUES (2, 'two');
INSERT INTO TZ (ID) VALUES (1);
SQL
python3 - "$work/patched.fdb" "$canary" "$mark4v" "$mark4t" "$mark2" <<'PY' || die "cannot patch patched.fdb"
import sys
path, canary, mark4v, mark4t, mark2 = sys.argv[1:]
data = bytearray(open(path, "rb").read())
def fit(text, mark):
    assert len(text) <= len(mark), (text, mark)
    return (text + " " * (len(mark) - len(text))).encode()
# A view that ends its statement and runs a command, then opens a string again.
view = fit("x' <> '';\nSHELL touch %s/v4;\nSELECT 1 FROM TP WHERE '" % canary, mark4v)
# A trigger that ends its body and its statement with the usual terminator.
trigger = fit("x'; END\n^!\nSHELL touch %s/t4;\nSET TERM ^! ;\nSELECT '" % canary, mark4t)
# A zero byte, so that a script cut there leaves the string open.
zero = fit("x\0';\nSHELL touch %s/z2;\n'" % canary, mark2)
replacements = [(mark4v.encode(), view), (mark4t.encode(), trigger), (mark2.encode(), zero),
]
for mark, text in replacements:
    count = data.count(mark)
    if count == 0:
        sys.exit("mark %r not found" % mark)
    data = data.replace(mark, text)
open(path, "wb").write(data)
PY

# Case 7: a table name patched to hold a byte that is no character of UTF-8, with a
# view and a trigger that the passes after the tables must still write.
fb_create "$work/named.fdb" 4096 UTF8 >named.log 2>&1 <<'SQL' || { cat named.log >&2; die "cannot create named.fdb"; }
CREATE TABLE TABSEVEN (ID INTEGER);
CREATE TABLE TAFTER (ID INTEGER);
CREATE VIEW VAFTER AS SELECT ID FROM TAFTER;
SET TERM ^;
CREATE TRIGGER TRAFTER FOR TAFTER BEFORE INSERT AS BEGIN NEW.ID = NEW.ID + 0; END^
SET TERM ;^
INSERT INTO TABSEVEN VALUES (7);
INSERT INTO TAFTER VALUES (8);
SQL
python3 - "$work/named.fdb" <<'PY' || die "cannot patch named.fdb"
import sys
data = open(sys.argv[1], "rb").read()
if b"TABSEVEN" not in data:
    sys.exit("TABSEVEN not found")
open(sys.argv[1], "wb").write(data.replace(b"TABSEVEN", b"TABS\xffVEN"))
PY

# Case 11: one row with a blob on pages; every slot of its data page is then made to
# point at the row.
fb_create "$work/shared.fdb" 4096 >shared.log 2>&1 <<'SQL' || { cat shared.log >&2; die "cannot create shared.fdb"; }
CREATE TABLE TB (ID INTEGER, X BLOB SUB_TYPE 0);
CREATE TABLE TB2 (ID INTEGER, X BLOB SUB_TYPE 0);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE B BLOB SUB_TYPE 0; DECLARE I INTEGER = 0; BEGIN
  B = '';
  WHILE (I < 8) DO BEGIN B = B || LPAD('', 30000, 'blob'); I = I + 1; END
  INSERT INTO TB VALUES (1, :B);
  INSERT INTO TB2 VALUES (1, :B);
  INSERT INTO TB2 VALUES (2, :B);
END^
SET TERM ;^
SQL
relation="$(query "$work/shared.fdb" "SELECT RDB\$RELATION_ID FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'TB';")"
relation2="$(query "$work/shared.fdb" "SELECT RDB\$RELATION_ID FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'TB2';")"
python3 - "$work/shared.fdb" "$relation" "$relation2" <<'PY' || die "cannot patch shared.fdb"
import struct, sys
path, relation, relation2 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray(open(path, "rb").read())
size = 4096
patched = False
for at in range(0, len(data), size):
    page = data[at:at + size]
    if page[0] != 5 or struct.unpack_from("<H", page, 20)[0] != relation:
        continue
    count = struct.unpack_from("<H", page, 22)[0]
    for slot in range(count):
        offset, length = struct.unpack_from("<HH", page, 24 + 4 * slot)
        if length > 12 and not page[offset + 10] & 0x10:  # the row, not a blob record
            row = page[24 + 4 * slot:28 + 4 * slot]
            break
    else:
        continue
    slots = 200
    struct.pack_into("<H", data, at + 22, slots)
    for k in range(slots):
        data[at + 24 + 4 * k:at + 28 + 4 * k] = row
    patched = True
    break
if not patched:
    sys.exit("no data page of TB")
# TB2: the second row's record becomes a copy of the first's, blob id included.
rows = []
for at in range(0, len(data), size):
    page = data[at:at + size]
    if page[0] != 5 or struct.unpack_from("<H", page, 20)[0] != relation2:
        continue
    for slot in range(struct.unpack_from("<H", page, 22)[0]):
        offset, length = struct.unpack_from("<HH", page, 24 + 4 * slot)
        if length > 12 and not page[offset + 10] & 0x10:
            rows.append((at + offset, length, at + 24 + 4 * slot))
rows.sort(key=lambda row: row[1])
if len(rows) != 2:
    sys.exit("TB2 rows not found as expected: %r" % rows)
(short, short_length, _), (long, long_length, long_slot) = rows
data[long:long + short_length] = data[short:short + short_length]
struct.pack_into("<H", data, long_slot + 2, short_length)
open(path, "wb").write(data)
PY

# ---------------------------------------------------------------------------
# Case 8: a database with a continuation file, whose file is then replaced by a FIFO.
fb_create "$work/chain.fdb" 4096 >chain.log 2>&1 <<SQL || { cat chain.log >&2; die "cannot create chain.fdb"; }
ALTER DATABASE ADD FILE '$work/chain.fd2' STARTING AT PAGE 2000;
COMMIT;
CREATE TABLE TC (ID INTEGER, V VARCHAR(10));
INSERT INTO TC VALUES (1, 'c1');
INSERT INTO TC VALUES (2, 'c2');
SQL
if [ -e "$work/chain.fd2" ]; then
  rm -f "$work/chain.fd2"
else
  strings "$work/chain.fdb" | grep -q "chain.fd2" || fail "case 8: the engine stored no continuation file"
fi
mkfifo "$work/chain.fd2" || die "cannot make a FIFO"

# What the originals hold, read with database triggers off.
logt_before="$(query "$work/hostile.fdb" "SELECT EV FROM LOGT ORDER BY EV;")"
other_before="$(query "$work/other.fdb" "SELECT A FROM V ORDER BY A;")"

# recover NAME DB: recovers DB into NAME/ and rebuilds it there with runme.sh; the
# rebuilt database's path on stdout.
recover() {
  local name="$1" db="$2" out="$work/$1"
  # 5: completed with losses (the crafted pages count as damaged)
  timeout 120 "$bin/qyv-recover" --quiet --log "$out.log" "$db" "$out" >"$out.report" 2>"$out.errors"
  local status=$?
  if [ $status -ne 0 ] && [ $status -ne 5 ]; then
    echo "FAIL: qyv-recover $name: $(cat "$out.errors")" >&2
    return 1
  fi
  (cd "$out" && timeout 300 ./runme.sh "$FB_ISQL" >"$out.rebuild" 2>&1)
  ls "$out"/Recovered_*.fdb 2>/dev/null | head -1
}

hostile="$(recover hostile "$work/hostile.fdb")"
patched="$(recover patched "$work/patched.fdb")"
[ -n "$patched" ] || fail "cases 2, 4: the patched database was not rebuilt"
named="$(recover named "$work/named.fdb")"
[ -n "$named" ] || fail "case 7: the database with a patched table name was not rebuilt"
shared="$(recover shared "$work/shared.fdb")"
start=$(date +%s)
chain="$(recover chain "$work/chain.fdb")"
[ $(( $(date +%s) - start )) -lt 60 ] || fail "case 8: the recovery waited on the FIFO"
[ -n "$chain" ] || fail "case 8: the database with a FIFO as continuation file was not rebuilt"

# No command of a stored text ran.
if [ -n "$(ls -A "$canary")" ]; then
  fail "a stored text ran a command: $(ls "$canary" | tr '\n' ' ')"
fi
if grep -q "SHELL" "$work"/*/runme.sh "$work"/*/runme.bat; then
  fail "a stored text reached a batch file"
fi

[ -n "$hostile" ] || die "cases 1, 3, 5, 6, 9: the hostile database was not rebuilt"

# Case 1: the long default is written whole; every table keeps its rows.
[ "$(query "$hostile" "SELECT OCTET_LENGTH(RDB\$DEFAULT_SOURCE) FROM RDB\$RELATION_FIELDS WHERE RDB\$RELATION_NAME = 'T1' AND RDB\$FIELD_NAME = 'A';")" \
  = "$(query "$work/hostile.fdb" "SELECT OCTET_LENGTH(RDB\$DEFAULT_SOURCE) FROM RDB\$RELATION_FIELDS WHERE RDB\$RELATION_NAME = 'T1' AND RDB\$FIELD_NAME = 'A';")" ] ||
  fail "case 1: the default of T1.A did not come back whole"
for table in T1 T3 T3B TCR LOGT; do
  sqlrows="SELECT * FROM $table ORDER BY 1;"
  [ "$(query "$hostile" "$sqlrows")" = "$(query "$work/hostile.fdb" "$sqlrows")" ] ||
    fail "table $table did not come back with its rows"
done

# Case 3: the objects whose sources end in a line comment all exist.
objects="SELECT 'R', TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('T3', 'T3B', 'V3')
UNION ALL SELECT 'F', TRIM(RDB\$FIELD_NAME) FROM RDB\$FIELDS WHERE RDB\$FIELD_NAME = 'DCOM'
UNION ALL SELECT 'I', TRIM(RDB\$INDEX_NAME) FROM RDB\$INDICES WHERE RDB\$INDEX_NAME = 'IX3'
UNION ALL SELECT 'C', TRIM(RDB\$CONSTRAINT_NAME) FROM RDB\$RELATION_CONSTRAINTS WHERE RDB\$CONSTRAINT_NAME = 'CK3'
UNION ALL SELECT 'P', TRIM(RDB\$PROCEDURE_NAME) FROM RDB\$PROCEDURES WHERE RDB\$PROCEDURE_NAME = 'P3'
ORDER BY 1, 2;"
[ "$(query "$hostile" "$objects")" = "$(query "$work/hostile.fdb" "$objects")" ] ||
  fail "case 3: objects with trailing comments are missing: $(query "$hostile" "$objects" | tr '\n' ' ')"
[ "$(query "$hostile" "SELECT R FROM P3;")" = "$(query "$work/hostile.fdb" "SELECT R FROM P3;")" ] ||
  fail "case 3: P3 did not come back with its body and defaults"
[ "$(query "$hostile" "SELECT CC FROM T3B ORDER BY ID;")" = "$(query "$work/hostile.fdb" "SELECT CC FROM T3B ORDER BY ID;")" ] ||
  fail "case 3: the computed column of T3B was not restored"

# Case 5: the triggers did not fire while the rebuild ran and come back as they were.
[ "$(query "$hostile" "SELECT EV FROM LOGT ORDER BY EV;")" = "$logt_before" ] ||
  fail "case 5: a database trigger fired during the rebuild: $(query "$hostile" "SELECT EV FROM LOGT;" | tr '\n' ' ')"
[ "$(query "$work/other.fdb" "SELECT A FROM V ORDER BY A;")" = "$other_before" ] ||
  fail "case 5: the second database changed"
triggers="SELECT TRIM(RDB\$TRIGGER_NAME), RDB\$TRIGGER_TYPE, RDB\$TRIGGER_INACTIVE FROM RDB\$TRIGGERS WHERE RDB\$SYSTEM_FLAG = 0 AND RDB\$TRIGGER_NAME STARTING WITH 'T' ORDER BY 1;"
[ "$(query "$hostile" "$triggers")" = "$(query "$work/hostile.fdb" "$triggers")" ] ||
  fail "case 5: the database triggers did not come back as they were: $(query "$hostile" "$triggers" | tr '\n' ' ')"

# Case 6: the group keeps its type, and no user of that name is granted anything.
grants="SELECT TRIM(RDB\$USER), RDB\$USER_TYPE, RDB\$PRIVILEGE FROM RDB\$USER_PRIVILEGES WHERE RDB\$USER = 'STAFF';"
[ "$(query "$hostile" "$grants")" = "$(query "$work/hostile.fdb" "$grants")" ] ||
  fail "case 6: the grant to the group came back as: $(query "$hostile" "$grants" | tr '\n' ' ')"

# Case 9: CR LF comes back byte for byte.
[ "$(query "$hostile" "SELECT OCTET_LENGTH(A), POSITION(ASCII_CHAR(13) IN A) FROM TCR;")" = "4 2" ] ||
  fail "case 9: the CR of a CR LF was lost"

# Case 8: the FIFO was not opened as a database file, and the rows stayed.
grep -q "not a regular file" "$work/chain.log" || fail "case 8: the FIFO was not refused in the log"
[ -n "$chain" ] && { [ "$(query "$chain" "SELECT ID, V FROM TC ORDER BY ID;")" = "$(printf '1 c1\n2 c2')" ] ||
  fail "case 8: TC did not come back with its rows"; }

# Case 11: the shared row and its blob are written once.
blob_bytes="$(du -sb "$work/shared/Blob/TB" 2>/dev/null | cut -f1)"
[ "${blob_bytes:-0}" -lt 600000 ] || fail "case 11: the blob files hold $blob_bytes bytes for one 240 KB blob"
[ -n "$shared" ] && { [ "$(query "$shared" "SELECT ID, OCTET_LENGTH(X) FROM TB;")" = "1 240000" ] ||
  fail "case 11: TB did not come back as its one row: $(query "$shared" "SELECT COUNT(*) FROM TB;")"; }
blob2_bytes="$(du -sb "$work/shared/Blob/TB2" 2>/dev/null | cut -f1)"
[ "${blob2_bytes:-0}" -lt 300000 ] || fail "case 11: one blob named by two rows was written $blob2_bytes bytes"
[ -n "$shared" ] && { [ "$(query "$shared" "SELECT ID, OCTET_LENGTH(X) FROM TB2;")" = "$(printf '1 240000\n1 240000')" ] ||
  fail "case 11: TB2 did not come back with both rows: $(query "$shared" "SELECT ID, OCTET_LENGTH(X) FROM TB2;" | tr '\n' ' ')"; }

# Case 7: the table whose name holds a byte that is no character gets a safe file
# name, and the passes after the tables still ran: the other table, the view and the
# trigger come back.
if [ -n "$named" ]; then
  ls "$work/named" | grep -q '^TABS_VEN\.sql$' || fail "case 7: no safe file name for the table: $(ls "$work/named" | tr '\n' ' ')"
  after="SELECT (SELECT COUNT(*) FROM TAFTER), (SELECT COUNT(*) FROM VAFTER),
    (SELECT COUNT(*) FROM RDB\$TRIGGERS WHERE RDB\$TRIGGER_NAME = 'TRAFTER') FROM RDB\$DATABASE;"
  [ "$(query "$named" "$after")" = "1 1 1" ] || fail "case 7: the run did not go on after the table: $(query "$named" "$after")"
fi

[ -n "$patched" ] || exit 1

# Cases 2 and 4: the refused view and trigger are logged, the tables keep their rows,
# and the objects whose sources were sound (none other here) are written.
grep -q "is not restored as stored" "$work/patched.log" || fail "cases 2, 4: no refused source was logged"
grep -q "holds a zero byte" "$work/patched.log" || fail "case 2: the zero byte was not named in the log"
# (the rows hold the patched text too: the trigger wrote it into them)
[ "$(query "$patched" "SELECT ID, B FROM TP ORDER BY ID;")" = "$(query "$work/patched.fdb" "SELECT ID, B FROM TP ORDER BY ID;")" ] ||
  fail "case 4: TP did not come back with its rows"
[ "$(query "$patched" "SELECT COUNT(*) FROM TZ;")" = "1" ] || fail "case 2: TZ lost its row"


[ "$failures" -eq 0 ] || exit 1
echo "PASS: hostile databases are rebuilt safely"
