#!/usr/bin/env bash
# The SQL reading of the project held against the real isql 3 and isql 4, case by case.
#
# Splitting: each script of the first table holds SHELL commands that append a mark to a
# canary file, inside and outside strings, quoted names and comments of every form the
# engine knows (q'...' with every kind of delimiter and right after a word, a number or
# a string; x'..' hex strings; _charset introducers; SET TERM blocks). isql runs it; the
# marks in the canary are the SHELL commands that isql saw as statements of their own.
# The rebuild tool's script reader (through qyv-test-sql) must find the same SHELL
# statements, in the same order, as both isql versions.
#
# Sources: each view body of the second table is checked as a stored source is checked
# before it is written; the verdict must be the one the table gives. A body found clean
# is then created by both isql versions: no mark may appear, and the engine must store
# the body byte for byte and read its value as the table gives it. The bodies refused
# are those that isql and the engine would read differently or that leave their
# statement.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-test-sql" ] || { echo "skipped: qyv-test-sql is not built"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/lexer_isql.$$"
canary="$(mktemp -d /tmp/qyvl.XXXXXX)"
rm -rf "$work"
mkdir -p "$work"
failures=0
trap 'rm -rf "$canary"; [ $failures -eq 0 ] && [ -z "${QYV_KEEP_WORK:-}" ] && rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cd "$work"

isqls=(fb3)
fb_create "$work/fb3.fdb" </dev/null >create3.log 2>&1 || { cat create3.log >&2; exit 1; }
if fb4_available; then
  isqls+=(fb4)
  fb4_create "$work/fb4.fdb" </dev/null >create4.log 2>&1 || { cat create4.log >&2; exit 1; }
else
  echo "note: no Firebird 4 root (QYV_FB4_ROOT); isql 3 only"
fi
run_isql() {  # VERSION SCRIPT
  if [ "$1" = fb3 ]; then
    "$FB_ISQL" -q -user SYSDBA "$work/fb3.fdb" -i "$2"
  else
    "$FB4_BIN/isql4" -q -user SYSDBA "$work/fb4.fdb" -i "$2"
  fi
}

# ---------------------------------------------------------------------------
# Splitting. ">>C" stands for the canary file; every script gets a last mark MEND.
T=$'\t'
cases=(
  # q'...' with a blank, a TAB and a line end as delimiter
  "SELECT q' x' AS A, ';SHELL echo M1 >>C;' AS B FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  "SELECT q'${T}x';SHELL echo M1 >>C;x${T}' FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  $'SELECT q\'\nx\';SHELL echo M1 >>C;x\n\' FROM RDB$DATABASE;SHELL echo M2 >>C;'
  "SELECT q' it's; ' AS X FROM RDB\$DATABASE;SHELL echo M1 >>C;"
  # q' right after a word, a number, a string, a quoted name, _ and \$ and a byte >= 0x80
  "SELECT 1 FROM RDB\$DATABASE WHERE 'x' <> Aq'x', x';SHELL echo M1 >>C;';SHELL echo M2 >>C;"
  "SELECT seq'a;SHELL echo M1 >>C;a';SHELL echo M2 >>C;"
  "SELECT 1q'x;SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  "SELECT 'a'q'x;SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  "SELECT \"a\"Q'x;SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  "SELECT _q'x;SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  "SELECT \$q'x;SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  $'SELECT \xc3\xa9q\'x;SHELL echo M1 >>C;x\';SHELL echo M2 >>C;'
  # bracket pairs (not nested) and other delimiters
  "SELECT q'(a;SHELL echo M1 >>C;(b);SHELL echo M2 >>C;)';SHELL echo M3 >>C;)';SHELL echo M4 >>C;"
  "SELECT q'[a;SHELL echo M1 >>C;]';SHELL echo M2 >>C;"
  "SELECT q'{a;SHELL echo M1 >>C;}';SHELL echo M2 >>C;"
  "SELECT q'<a;SHELL echo M1 >>C;>';SHELL echo M2 >>C;"
  "SELECT q'>a;SHELL echo M1 >>C;>';SHELL echo M2 >>C;"
  "SELECT q'()';SHELL echo M1 >>C;)';SHELL echo M2 >>C;"
  "SELECT q'x'x';SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  "SELECT q'xx';SHELL echo M1 >>C;x';SHELL echo M2 >>C;"
  "SELECT q'x';SHELL echo M1 >>C;x' FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  "SELECT q'''';SHELL echo M1 >>C;'';SHELL echo M2 >>C;"
  "SELECT q'''a';SHELL echo M1 >>C;'';SHELL echo M2 >>C;"
  "SELECT q';a;';SHELL echo M1 >>C;';SHELL echo M2 >>C;"
  "SELECT q'-- ';SHELL echo M1 >>C;-'"$'\n'";SHELL echo M2 >>C;"
  $'SELECT Q\'\xc3\xa9;SHELL echo M1 >>C;\xc3\';SHELL echo M2 >>C;'
  "SELECT q';SHELL echo M1 >>C;"
  # hex strings, introducers, national strings, doubled quotes, quoted names
  "SELECT x';SHELL echo M1 >>C;' FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  "SELECT X'3B' FROM RDB\$DATABASE;SHELL echo M1 >>C;"
  "SELECT _UTF8';SHELL echo M1 >>C;' FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  "SELECT _UTF8 q'x;SHELL echo M1 >>C;x' FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  "SELECT N'a;SHELL echo M1 >>C;' FROM RDB\$DATABASE;SHELL echo M2 >>C;"
  "SELECT 'a''b;SHELL echo M1 >>C;';SHELL echo M2 >>C;"
  "SELECT \"a;SHELL echo M1 >>C;\"\";SHELL echo M2 >>C;\";SHELL echo M3 >>C;"
  "SELECT 'a' ;SHELL echo M1 >>C;' ;SHELL echo M2 >>C;"
  # comments
  "SELECT 1 --;SHELL echo M1 >>C;"$'\n'";SHELL echo M2 >>C;"
  "SELECT 1 -- it's"$'\n'";SHELL echo M1 >>C;"
  "SELECT 1 -- x"$'\r'";SHELL echo M1 >>C;"$'\n'";SHELL echo M2 >>C;"
  "SELECT 1 /* ' ; */ ;SHELL echo M1 >>C;"
  "SELECT 1 /*/;SHELL echo M1 >>C;*/;SHELL echo M2 >>C;"
  "SELECT 1 /* /* */;SHELL echo M1 >>C; */;SHELL echo M2 >>C;"
  "SELECT 1 /* ; **/ ;SHELL echo M1 >>C;"
  "SELECT 1 FROM RDB\$DATABASE;/* x */ SHELL echo M1 >>C;-- y"$'\n'"SHELL echo M2 >>C;"
  "SELECT 1 FROM RDB\$DATABASE;x' ;SHELL echo M1 >>C;' ;SHELL echo M2 >>C;"
  # SET TERM and terminators of several bytes
  "SET TERM ^! ;"$'\n'"SELECT 1 FROM RDB\$DATABASE^^!SHELL echo M1 >>C^!SET TERM ; ^!"
  "SET TERM ^! ;"$'\n'"SELECT 'a^!' FROM RDB\$DATABASE^!SHELL echo M1 >>C^! /* ^! */SHELL echo M2 >>C^!-- ^!"$'\n'"SHELL echo M3 >>C^!SET TERM ; ^!"
  "SET TERM ^! ;"$'\n'"SELECT q'!^!!' FROM RDB\$DATABASE^!SHELL echo M1 >>C^!SELECT q'^!^' FROM RDB\$DATABASE^!SHELL echo M2 >>C^!SET TERM ; ^!"
  "set term !! ;"$'\n'"SELECT 1 FROM RDB\$DATABASE; SHELL echo M1 >>C!!SHELL echo M2 >>C!!SET TERM ;!!"
)

marks_of_reader() {  # SCRIPT: the marks of the SHELL statements the reader finds
  "$bin/qyv-test-sql" split "$1" | while IFS= read -r statement; do
    case "$statement" in
      SHELL* | shell*)
        if [[ "$statement" =~ ^SHELL\ echo\ (M[A-Z0-9]+)\ \>\>\ (.*)$ ]] && [ "${BASH_REMATCH[2]}" = "$canary/c" ]; then
          printf '%s ' "${BASH_REMATCH[1]}"
        else
          printf '? '
        fi ;;
    esac
  done
}

n=0
for text in "${cases[@]}"; do
  n=$((n + 1))
  printf '%s\n;\nSHELL echo MEND >>C;\n' "${text//>>C/>> $canary/c}" >"case$n.sql"
  sed -i "s|>>C;|>> $canary/c;|" "case$n.sql"
  ours="$(marks_of_reader "case$n.sql")"
  for version in "${isqls[@]}"; do
    rm -f "$canary/c"
    run_isql "$version" "case$n.sql" >"case$n.$version.out" 2>&1
    theirs="$( [ -f "$canary/c" ] && tr '\n' ' ' <"$canary/c")"
    [ "$ours" = "$theirs" ] ||
      fail "case $n: isql ($version) ran [${theirs}], the reader finds [${ours}]: $(printf '%q' "$text")"
  done
done
echo "splitting: $n scripts compared with ${isqls[*]}"

# ---------------------------------------------------------------------------
# Sources: view body, the check's verdict, and the value of X for a clean body.
sources=(
  "SELECT q' it's; ' AS X FROM RDB\$DATABASE" clean "it's;"
  "SELECT q'${T}a;${T}' AS X FROM RDB\$DATABASE" clean "a;"
  $'SELECT q\'\nb;\n\' AS X FROM RDB$DATABASE' clean "b;"
  "SELECT q'(a;)' || q'[b]' || q'{c}' || q'<d>' || q'))e)' AS X FROM RDB\$DATABASE" clean "a;bcd)e"
  "SELECT q'xx' || q'''' || q'!a'!' || q'x'x' AS X FROM RDB\$DATABASE" clean "a''"
  "SELECT 'b;' || OCTET_LENGTH(x'413B') AS X FROM RDB\$DATABASE" clean "b;2"
  "SELECT 'it''s;' AS \"X\" FROM RDB\$DATABASE -- it's; a note" clean "it's;"
  "SELECT /* it's; */ 'a' AS X FROM RDB\$DATABASE" clean "a"
  "SELECT 'a' AS X FROM RDB\$DATABASE WHERE 'x' <> Aq'x', x'" "isql and the engine would read a q'...' string differently" ""
  "SELECT 'a'q'xx' AS X FROM RDB\$DATABASE" "isql and the engine would read a q'...' string differently" ""
  "SELECT 1q'xx' AS X FROM RDB\$DATABASE" "isql and the engine would read a q'...' string differently" ""
  $'SELECT q\'\xc3\xa9a\xc3\' AS X FROM RDB$DATABASE' "isql and the engine would read a q'...' string differently" ""
  "SELECT q' x' AS A, ';SHELL echo M1 >>C;' AS X FROM RDB\$DATABASE" "holds the statement terminator" ""
  "SELECT q'x';SHELL echo M1 >>C;x' AS X FROM RDB\$DATABASE" clean "';SHELL echo M1 >>C;"
  "SELECT q'x'x';SHELL echo M1 >>C;x' AS X FROM RDB\$DATABASE" "holds the statement terminator" ""
  "SELECT q'x AS X FROM RDB\$DATABASE" "a string, quoted name or comment does not close" ""
)
n=0
for ((i = 0; i < ${#sources[@]}; i += 3)); do
  n=$((n + 1))
  body="${sources[i]}"
  body="${body//>>C/>> $canary/c}"
  want="${sources[i + 1]}"
  value="${sources[i + 2]//>>C/>> $canary/c}"
  verdict="$(printf '%s' "$body" | "$bin/qyv-test-sql" check ";")"
  [ "$verdict" = "$want" ] || { fail "source $n: the check says [$verdict], expected [$want]: $(printf '%q' "$body")"; continue; }
  [ "$want" = clean ] || continue
  quoted="${body//\'/\'\'}"
  for version in "${isqls[@]}"; do
    rm -f "$canary/c"
    {
      printf 'CREATE VIEW V%d AS %s\n;\nCOMMIT;\nSET LIST ON;\n' "$n" "$body"
      printf "SELECT IIF(CAST(RDB\$VIEW_SOURCE AS VARCHAR(2000)) = '%s', 'SAME', 'CHANGED') AS STORED FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME = 'V%d';\n" "$quoted" "$n"
      printf "SELECT '<' || X || '>' AS VAL FROM V%d;\n" "$n"
    } >"source$n.sql"
    out="$(run_isql "$version" "source$n.sql" 2>&1)"
    [ -f "$canary/c" ] && fail "source $n ($version): a SHELL command ran"
    grep -q '^STORED *SAME' <<<"$out" || fail "source $n ($version): not stored as written: $out"
    grep -qF "<$value>" <<<"$out" || fail "source $n ($version): the value is not <$value>: $out"
  done
done
echo "sources: $n checked"

[ "$failures" -eq 0 ] || { echo "$failures failure(s); files in $work" >&2; exit 1; }
echo "PASS"
