#!/usr/bin/env bash
# The engine's own QA backups ($QYV_FBQA, default /work/shared/fbqa, folder backups/):
# each is restored with Firebird 3's gbak, and with Firebird 4's gbak ($QYV_FB4_ROOT)
# where it restores there, recovered with qyv-recover and rebuilt with qyv-rebuild
# through the same version's client library. The `isql -x` extract and every row of the
# rebuilt database must equal the restored one's, apart from the differences the engine
# cannot avoid, listed below by name with its reason.
# The databases run in parallel (QYV_QA_JOBS, default 6); the summary gives how many
# round-tripped exactly and how many extract lines were lost.
#   qa_backups.sh                 the whole corpus
#   qa_backups.sh NAME...         only these backups (file names without .fbk)
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/fb4_compare.sh"
backups="${QYV_FBQA:-/work/shared/fbqa}/backups"

# Differences the engine cannot avoid, by backup (NAME for both engines, NAME/fb4 for
# one) and kind. Such a database
# counts as known when the extracts are equal once that kind of line is set aside and
# every row is equal.
# Kinds (several joined by commas), with the procedures concerned after them:
#   ptype   A procedure's type (selectable or not) is what the engine derives from the
#           body it compiles; an older engine stored selectable for a body without
#           SUSPEND, which shows as its header "BEGIN SUSPEND; END".
#   refused The engine refuses a stored body that an older version accepted (SUSPEND in
#           a procedure without RETURNS, an ambiguous field name, a procedure that is not
#           selectable, an AFTER trigger that assigns NEW): the procedure or trigger
#           keeps the valid empty body it was first created with, and qyv-rebuild
#           reports the failed statement by script and line.
#   owner   The objects belong to the user who rebuilds (SYSDBA), not to the original
#           owner, whose privileges on its own objects become grants of its own.
#   blanks  The engine keeps a view's, procedure's or trigger's source, and a default's,
#           from its first word to its last: the blanks and empty lines that began or
#           ended the stored text (kept by a restore, which copies the text) are not made
#           again by CREATE from SQL.
#   gdml    The objects were defined in the engine's older data language, which no SQL
#           statement speaks: the tables lack the SQL flag that CREATE TABLE sets, so
#           isql -x leaves them out (the comparison reads isql -a for both); the domain
#           checks (MISSING, the domain's own name for VALUE) cannot be created; computed
#           columns come back with SQL's || for the older | (isql shows the originals
#           commented out); the triggers named after the kind keep an empty body where
#           isql shows the original commented out.
#   ccollate A computed column's own collation (RDB$RELATION_FIELDS.RDB$COLLATION_ID,
#           kept by a restore) is not made by SQL: COMPUTED BY takes no COLLATE, and the
#           collation stays inside the expression; isql's placeholder for the column then
#           shows none.
known_differences() {
  cat <<'EOF'
c3003-ods11 ptype,refused SP_02
core0883-ods11 ptype
core1009 blanks
core3697-ods11 blanks
core3733 ptype,blanks,refused DRASPCORTD_AIU0
core6116-25 ccollate
core5295 blanks,owner
core5295/fb4 blanks,owner,ptype,refused ADD_EMP_PROJ,DELETE_EMPLOYEE,SHIP_ORDER
employee-ods11 blanks,owner
employee-ods11/fb4 blanks,owner,ptype,refused ADD_EMP_PROJ,DELETE_EMPLOYEE,SHIP_ORDER
employee-ods12 blanks,owner
employee-ods12/fb4 blanks,owner,ptype,refused ADD_EMP_PROJ,DELETE_EMPLOYEE,SHIP_ORDER
employee30/fb4 ptype,refused ADD_EMP_PROJ,DELETE_EMPLOYEE,SHIP_ORDER
gtcs_atlas owner,gdml CROSS_COUNTRY$STORE
core3461 blanks
core3503 blanks
core_4473-ods10_1 blanks
mon-stat-gathering-2_5 blanks
tabloid-4gathering-mon-stat blanks
EOF
}

# Differences that are ours and not mended yet, by backup, with the most extract lines
# each may lose and the cause; the README names them. They are counted as open; any
# other difference, or more lines lost, fails the test.
open_differences() {
  cat <<'EOF'
EOF
}

# The extract ($2) without what the kinds of known difference ($1) change; $3 names the
# procedures whose bodies the engine refused.
set_aside() {
  local text kind
  text="$(cat "$2")"
  for kind in ${1//,/ }; do
    case "$kind" in
    blanks) text="$(sed -E -e 's/[[:space:]]+/ /g' -e 's/^ //' -e 's/ $//' -e 's/ ([,;])$/\1/' <<<"$text" |
                    grep -a -v '^$' |
                    awk 'NR > 1 && /^[,;]$/ { held = held $0; next } NR > 1 { print held } { held = $0 }
                         END { if (NR) print held }')" ;;
    gdml) text="$(awk -v names=" ${3//,/ } " '
        # The checks of the older language: the whole section.
        /^\/\* Domain constraints \*\/$/ { skip = 1; next }
        skip == 1 { if ($0 ~ /^[[:space:]]*$/) skip = 0; next }
        # A trigger that isql shows commented out, and its empty rebuilt body.
        /^(\/\* )?CREATE TRIGGER / && index(names, " " ($1 == "/*" ? $4 : $3) " ") {
          sub(/^\/\* /, ""); print; getline; print; print "(a body of the older language)"
          skip = 2; next
        }
        skip == 2 { if ($0 ~ /^\*\/$/ || $0 ~ /^END \^$/) skip = 0; next }
        # The older language writes | where SQL writes ||; isql shows such a computed
        # source commented out.
        match($0, /COMPUTED BY \/\* +/) {
          expr = substr($0, RSTART + RLENGTH); end = expr
          sub(/ *\*\/[,;]?$/, "", expr); sub(/^.*\*\//, "", end); gsub(/ \| /, " || ", expr)
          $0 = substr($0, 1, RSTART - 1) "COMPUTED BY (" expr ")" end
        }
        { print }' <<<"$text")" ;;
    ccollate) text="$(sed -E 's/COMPUTED BY \(CAST\(NULL AS [^ ]+( CHARACTER SET [^ )]+)?\) COLLATE [^ )]+\)/COMPUTED BY (NULL)/' <<<"$text")" ;;
    ptype) text="$(sed 's/^BEGIN SUSPEND; END ^$/BEGIN EXIT; END ^/' <<<"$text")" ;;
    owner) text="$(sed -E -e 's/, Owner: [^ ]+ \*\//, Owner: - *\//' \
                         -e '/ TO USER ([^ ]+)( WITH GRANT OPTION)? GRANTED BY \1;$/d' <<<"$text")" ;;
    refused) text="$(awk -v names=" ${3//,/ } " '
        /^ALTER PROCEDURE / && index(names, " " $3 " ") { skip = 1 }
        /^CREATE TRIGGER / && index(names, " " $3 " ") { print; getline; print; skip = 1; next }
        !skip { print }
        skip && /\^[[:space:]]*$/ { skip = 0 }' <<<"$text")" ;;
    esac
  done
  printf '%s\n' "$text"
}

# True when the extracts of one() are equal once the kinds of difference $1 (with the
# objects $2) are set aside.
known_equal() {
  local original="$dir/original.x" copy="$dir/rebuilt.x"
  if [[ ",$1," == *,gdml,* ]]; then
    fb4_extract "$db" -a >"$dir/original.a"
    fb4_extract "$rebuilt" -a >"$dir/rebuilt.a"
    original="$dir/original.a" copy="$dir/rebuilt.a"
  fi
  cmp -s <(set_aside "$1" "$original" "$2") <(set_aside "$1" "$copy" "$2")
}

# array_dump ENGINE DB: every element of every array of DB, through the engine's client
# (nothing where the array tool is not built).
array_dump() {
  [ -x "$bin/qyv-test-arrays" ] || return 0
  case "$1" in
  fb3) "$bin/qyv-test-arrays" dump "$2" 2>&1 ;;
  fb4) (source "$QYV_FB4_ROOT/bin/fb4env" && $FB4_RUN "$bin/qyv-test-arrays" dump "$2" 2>&1) ;;
  esac
}

# One database: restore, recover, rebuild, compare. Prints one result line:
#   NAME ENGINE exact|differs|unknown LOST_LINES TOTAL_LINES ROWS(equal|differ) NOTE
one() {
  local name="$1" engine="$2" dir="$work/$1.$2" db rebuilt lost total rows status kind procedures
  mkdir -p "$dir"
  db="$dir/restored.fdb"
  rebuilt="$dir/rebuilt.fdb"
  case "$engine" in
  fb3) export FB_COMPARE_ISQL=fb_isql
       "$FB_GBAK" -c -user SYSDBA "$backups/$name.fbk" "$db" >"$dir/restore.log" 2>&1 ;;
  fb4) export FB_COMPARE_ISQL=fb4_isql
       "$FB4_BIN/gbak4" -c -user SYSDBA "$backups/$name.fbk" "$db" >"$dir/restore.log" 2>&1 ;;
  esac || { echo "$name $engine unrestorable 0 0 - $(grep -m1 . "$dir/restore.log" | tr ' ' _)"; return; }
  # Exit status 4: no user table, yet the folder rebuilds the rest of the schema.
  "$bin/qyv-recover" --quiet --log "$dir/recover.log" "$db" "$dir/folder" >"$dir/report" 2>"$dir/recover.err"
  case $? in 0 | 4) ;; *) echo "$name $engine differs 0 0 - qyv-recover_failed"; return ;; esac
  case "$engine" in
  fb3) "$bin/qyv-rebuild" --quiet "$dir/folder" "$rebuilt" >"$dir/rebuild.out" 2>"$dir/rebuild.err" ;;
  fb4) fb4_qyv_rebuild --quiet "$dir/folder" "$rebuilt" >"$dir/rebuild.out" 2>"$dir/rebuild.err" ;;
  esac
  [ -f "$rebuilt" ] || { echo "$name $engine differs 0 0 - no_database_rebuilt"; return; }
  fb4_extract "$db" >"$dir/original.x"
  fb4_extract "$rebuilt" >"$dir/rebuilt.x"
  if grep -q '^SET SQL DIALECT 1;' "$dir/original.x"; then export FB_COMPARE_DIALECT1=1; fi
  fb4_dump "$db" >"$dir/original.rows"
  fb4_dump "$rebuilt" >"$dir/rebuilt.rows"
  # isql shows no element of an array: the arrays are compared element by element.
  array_dump "$engine" "$db" >>"$dir/original.rows"
  array_dump "$engine" "$rebuilt" >>"$dir/rebuilt.rows"
  # isql names the dump script in its messages: the paths differ.
  sed -i 's/ in file .*\.dump\.sql$/ in file the dump script/' "$dir/original.rows" "$dir/rebuilt.rows"
  # A dump that stops at an error compares nothing: both sides would stop alike.
  if grep -aEq '^(At|After) line [0-9]+ in file the dump script$' "$dir/original.rows"; then
    echo "$name $engine differs 0 0 - the_row_dump_of_the_original_failed"; return
  fi
  diff "$dir/original.x" "$dir/rebuilt.x" >"$dir/extract.diff"
  lost=$(grep -c '^< ' "$dir/extract.diff")
  total=$(grep -c . "$dir/original.x")
  if cmp -s "$dir/original.rows" "$dir/rebuilt.rows"; then rows=equal; else rows=differ; fi
  if [ "$lost" -eq 0 ] && ! grep -q '^> ' "$dir/extract.diff" && [ "$rows" = equal ]; then
    status=exact
  elif read -r kind procedures < <(known_differences |
         awk -v n="$name" -v e="$name/$engine" '$1 == e { print $2, $3; found = 1; exit }
           $1 == n { line = $2 " " $3 } END { if (!found && line != "") print line }') &&
       [ -n "$kind" ] && [ "$rows" = equal ] &&
       known_equal "$kind" "$procedures"; then
    status=known
  else
    status=differs
  fi
  echo "$name $engine $status $lost $total $rows -"
}

if [ "${1:-}" = --one ]; then
  work="$2"
  one "$3" "$4"
  exit 0
fi

fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -d "$backups" ] || { echo "skipped: no backups in $backups"; exit 77; }
for needed in qyv-recover qyv-rebuild; do
  [ -x "$bin/$needed" ] || { echo "skipped: $needed is not built"; exit 77; }
done
[ -n "$FB_GBAK" ] || { echo "skipped: gbak is not installed"; exit 77; }

work="$(dirname "$(realpath -m "$bin")")/test-tmp/qa_backups.$$"
rm -rf "$work"
mkdir -p "$work"
engines=fb3
fb4_available && engines="fb3 fb4"
if [ $# -gt 0 ]; then names=("$@"); else
  names=()
  for f in "$backups"/*.fbk; do names+=("$(basename "$f" .fbk)"); done
fi
for name in "${names[@]}"; do
  for engine in $engines; do printf '%s %s\n' "$name" "$engine"; done
done | xargs -P "${QYV_QA_JOBS:-6}" -n 2 bash "$0" --one "$work" >"$work/results"
sort -o "$work/results" "$work/results"

status=0
exact=0 known=0 open=0 total=0 lost=0 lines=0 unrestorable=0
while read -r name engine result l t rows note; do
  case "$result" in
  unrestorable) unrestorable=$((unrestorable + 1)); continue ;;
  exact) exact=$((exact + 1)) ;;
  known) known=$((known + 1)) ;;
  *)
    bound="$(open_differences | awk -v n="$name" '$1 == n { print $2; exit }')"
    if [ -n "$bound" ] && [ "$l" -le "$bound" ] && [ "$rows" = equal ]; then
      open=$((open + 1))
      echo "open: $name on $engine: $l of $t extract lines lost, rows $rows: $(open_differences | awk -v n="$name" '$1 == n { $1 = $2 = ""; sub(/^ +/, ""); print; exit }')"
    else
      status=1
      echo "differs: $name on $engine: $l of $t extract lines lost, rows $rows $note (files in $work/$name.$engine)"
    fi
    ;;
  esac
  total=$((total + 1)) lost=$((lost + l)) lines=$((lines + t))
done <"$work/results"
echo "summary: $exact exact / $total total, $known with known differences, $open with open ones, $lost of $lines extract lines lost, $unrestorable restores refused by the engine"
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
