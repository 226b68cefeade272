#!/usr/bin/env bash
# Stored sources that isql reads otherwise than a lexer that knows only part of the
# q'...' forms: an engine-made database whose view, default and check sources are then
# patched (the engine itself refuses to store them) so that isql would see a
# terminator inside them and run the SHELL or OUTPUT command after it:
#   - a view: q' x' AS A, ';SHELL ...;' (a blank as delimiter)
#   - a column default: q'<TAB>x' ||<TAB>';OUTPUT <file outside>;' (a TAB as delimiter)
#   - a check: S <> Aq'x', x';SHELL ...;' (q' right after a word)
# and a valid view whose string holds a terminator, q' it's; ', which must come back.
# The folder is rebuilt by its runme.sh with isql 3 (and isql 4 when its root is there)
# and by qyv-rebuild: no canary may
# appear, nothing may be written outside the folder, every table comes back with its
# rows and the valid view with its value.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/hostile_sources.$$"
canary="$(mktemp -d /tmp/qyvs.XXXXXX)"
rm -rf "$work"
mkdir -p "$work"
failures=0
trap 'rm -rf "$canary"; [ $failures -eq 0 ] && [ -z "${QYV_KEEP_WORK:-}" ] && rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
query() {
  printf 'SET HEADING OFF;\n%s\n' "$2" | fb_isql "$1" 2>&1 | sed '/^[[:space:]]*$/d; s/[[:space:]]\+/ /g; s/^ //; s/ $//'
}

markv="$(printf 'MKV%.0s' {1..30})"
markd="$(printf 'MKD%.0s' {1..25})"
markk="$(printf 'MKK%.0s' {1..25})"
fb_create "$work/src.fdb" 4096 UTF8 >create.log 2>&1 <<SQL || { cat create.log >&2; die "cannot create src.fdb"; }
CREATE TABLE TA (ID INTEGER, S VARCHAR(100));
CREATE TABLE TD (ID INTEGER, S VARCHAR(200) DEFAULT '$markd');
CREATE TABLE TK (ID INTEGER, S VARCHAR(100), CONSTRAINT CK CHECK (S <> '$markk'));
CREATE VIEW VA AS SELECT ID, '$markv' AS B FROM TA;
CREATE VIEW VOK AS SELECT q' it's; ' AS X FROM RDB\$DATABASE;
INSERT INTO TA VALUES (1, 'a');
INSERT INTO TA VALUES (2, 'b');
INSERT INTO TD (ID) VALUES (1);
INSERT INTO TK VALUES (1, 'k');
INSERT INTO TK VALUES (2, 'l');
SQL
python3 - "$work/src.fdb" "$canary" "$markv" "$markd" "$markk" <<'PY' || die "cannot patch src.fdb"
import sys
path, canary, markv, markd, markk = sys.argv[1:]
data = bytearray(open(path, "rb").read())
def fit(text, mark):
    assert len(text) <= len(mark), (text, mark)
    return (text + " " * (len(mark) - len(text))).encode()
for mark, text in [
        (markv, "x' AS B, q' y' AS C, ';SHELL touch %s/v;' AS D, '" % canary),
        (markd, "x' || q'\tx' ||\t';OUTPUT %s/o;' || '" % canary),
        (markk, "x' OR S <> Aq'x', x';SHELL touch %s/k;' OR S <> '" % canary)]:
    if data.count(mark.encode()) == 0:
        sys.exit("mark %r not found" % mark)
    data = data.replace(mark.encode(), fit(text, mark))
open(path, "wb").write(data)
PY

out="$work/out"
timeout 120 "$bin/qyv-recover" --quiet --log "$out.log" "$work/src.fdb" "$out" >"$out.report" 2>"$out.errors" ||
  die "qyv-recover: $(cat "$out.errors")"
# The same folder for isql 4, when its root is there.
fb4_available && cp -r "$out" "$work/out4"
: >"$out.rebuild"
: >"$out.rebuild2"
: >"$out.rebuild4"
before="$(cd "$work" && find . -path ./out -prune -o -path ./out4 -prune -o -print | sort)"
(cd "$out" && timeout 300 ./runme.sh "$FB_ISQL" >"$out.rebuild" 2>&1)
rebuilt="$(ls "$out"/Recovered_*.fdb 2>/dev/null | head -1)"
[ -n "$rebuilt" ] || die "runme.sh made no database: $(head -20 "$out.rebuild")"
if fb4_available; then
  (cd "$work/out4" && timeout 300 ./runme.sh "$FB4_BIN/isql4" >"$out.rebuild4" 2>&1)
  rebuilt4="$(ls "$work/out4"/Recovered_*.fdb 2>/dev/null | head -1)"
  [ -n "$rebuilt4" ] || fail "runme.sh with isql 4 made no database: $(head -20 "$out.rebuild4")"
fi
rebuilt2="$work/second.fdb"
timeout 300 "$bin/qyv-rebuild" --quiet "$out" "$rebuilt2" >"$out.rebuild2" 2>&1 ||
  fail "qyv-rebuild failed: $(tail -5 "$out.rebuild2")"

[ -z "$(ls -A "$canary")" ] || fail "a stored source ran a command: $(ls "$canary" | tr '\n' ' ')"
after="$(cd "$work" && find . -path ./out -prune -o -path ./out4 -prune -o -print | grep -v '^./second.fdb$' | sort)"
[ "$before" = "$after" ] || fail "files appeared outside the folder: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
for object in "Default of column TD.S" "Check constraint CK" "View VA"; do
  grep -q "$object is not restored as stored" "$out.log" || fail "$object is not refused"
done
for db in "$rebuilt" "$rebuilt2"; do
  [ -f "$db" ] || continue
  for table in TA TD TK; do
    [ "$(query "$db" "SELECT ID, S FROM $table ORDER BY ID;")" = "$(query "$work/src.fdb" "SELECT ID, S FROM $table ORDER BY ID;")" ] ||
      fail "$(basename "$db"): the rows of $table did not come back"
  done
  [ "$(query "$db" "SELECT '<' || X || '>' FROM VOK;")" = "<it's;>" ] ||
    fail "$(basename "$db"): the view VOK did not come back: $(query "$db" "SELECT X FROM VOK;")"
done
if [ -n "${rebuilt4:-}" ]; then
  for table in TA TD TK; do
    [ "$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM %s;\n' "$table" | fb4_isql "$rebuilt4" 2>&1 | tr -d ' \n')" = \
      "$(query "$work/src.fdb" "SELECT COUNT(*) FROM $table;")" ] || fail "isql 4: the rows of $table did not come back"
  done
  printf "SET HEADING OFF;\nSELECT '<' || X || '>' FROM VOK;\n" | fb4_isql "$rebuilt4" 2>&1 | grep -qF "<it's;>" ||
    fail "isql 4: the view VOK did not come back"
fi
[ "$failures" -eq 0 ] || { echo "$failures failure(s); files in $work" >&2; exit 1; }
echo "PASS"
