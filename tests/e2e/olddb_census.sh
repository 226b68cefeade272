#!/usr/bin/env bash
# Real database files of older engines (Firebird 1.0 to 2.5, InterBase 4 to 2020),
# read from $QYV_OLDDB (by default ../shared/olddb beside the repository; skipped when
# absent, never copied into the repository). For every file:
#   - qyv-census counts the live primary records of each relation on its own;
#   - qyv-recover recovers the file; its log names the relation id of every table it
#     opens, its data scripts hold one INSERT per recovered row;
#   - per user relation, the recovered rows equal the census;
#   - no INSERT holds only NULL values, and the log holds no unfilled "%s".
# A table of file, census, recovered rows and result is printed.
set -u
export LC_ALL=C  # the scripts hold the bytes of any character set

if [ -z "${QYV_BIN:-}" ] || [ ! -x "$QYV_BIN/qyv-recover" ] || [ ! -x "$QYV_BIN/qyv-census" ]; then
  echo "skipped: qyv-recover or qyv-census not built (QYV_BIN=${QYV_BIN:-})"
  exit 77
fi
source_dir="${QYV_SOURCE_DIR:-$(dirname "$0")/../..}"
# Beside the repository: a worktree's repository is the one its git folder belongs to.
repo="$(git -C "$source_dir" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)"
repo="$(dirname "${repo:-$source_dir/.git}")"
olddb="${QYV_OLDDB:-$repo/../shared/olddb}"
if [ ! -d "$olddb" ]; then
  echo "skipped: no folder of old database files at $olddb (set QYV_OLDDB)"
  exit 77
fi
olddb="$(realpath "$olddb")"

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/olddb_census-$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Files whose rows may rightly not be written, with the rows then expected and why.
declare -A expected_rows=(
  # every row belongs to a transaction left in limbo: a reader that writes only
  # committed data writes none of them
  [jira-CORE-6140-C5930_A.FDB]=0
)
# Files that hold damage: qyv-recover ends with 5 (completed with losses) on them.
declare -A damaged_files=(
  # the tracker's broken file: page 36, in use, holds no page type
  [jira-CORE-6528-broken.fdb]=1
  # the blob that the first row of TRANSMSGS names cannot be read: the row gets NULL
  [archived-cvs-interbase-msg.gdb]=1
)
# Files that this test leaves out, and why.
declare -A left_out=(
)

# The first relation id of user tables: 128 from ODS 10 on; before, after the
# system relations of the version.
first_user_relation() {
  case "$1" in
    8) echo 31 ;;
    9) echo 32 ;;
    *) echo 128 ;;
  esac
}

printf '%-40s %8s %9s  %s\n' file census recovered result
total_census=0
total_recovered=0
shopt -s nullglob
for db in "$olddb"/*.[fFgGiI][dDbB]*; do
  name="$(basename "$db")"
  case "$name" in *.md) continue ;; esac
  if [ -n "${left_out[$name]:-}" ]; then
    printf '%-40s %8s %9s  %s\n' "$name" - - "left out: ${left_out[$name]}"
    continue
  fi
  out="$work/$name.out"
  log="$work/$name.log"
  census="$work/$name.census"
  if ! "$QYV_BIN/qyv-census" "$db" >"$census" 2>&1; then
    fail "$name: census failed: $(cat "$census")"
    continue
  fi
  ods="$(awk '$1 == "file" { print $7 }' "$census")"
  first_user="$(first_user_relation "$ods")"
  "$QYV_BIN/qyv-recover" --quiet --log "$log" "$db" "$out" >"$work/$name.report" 2>&1
  rc=$?
  # The host ends with 4 when the run read not one user table: right where the file
  # has none.
  user_relations=$(awk -v first="$first_user" '$1 == "relation" && $2 >= first' "$census" | wc -l)
  if [ $rc -eq 4 ] && [ "$user_relations" -eq 0 ]; then
    rc=0
  fi
  if [ $rc -eq 5 ] && [ -n "${damaged_files[$name]:-}" ]; then
    rc=0
  elif [ $rc -eq 0 ] && [ -n "${damaged_files[$name]:-}" ]; then
    fail "$name: qyv-recover ended with 0 on a damaged file"
  fi
  if [ $rc -ne 0 ]; then
    fail "$name: qyv-recover ended with $rc: $(tail -n 2 "$work/$name.report")"
  fi

  # Relation id -> table name, from the log lines of the tables the reader opened.
  declare -A table_of=()
  while IFS=$'\t' read -r id tname; do
    table_of[$id]="$tname"
  done < <(sed -n 's/^GetTableBlks (ID==0x\([0-9A-Fa-f]*\), Name==\(.*\)) START$/\1\t\2/p' "$log" |
             while IFS=$'\t' read -r hex tname; do printf '%d\t%s\n' "0x$hex" "$tname"; done)
  # Recovered rows per table name (bare in the scripts of a dialect 1 database).
  declare -A rows_of=()
  while IFS=$'\t' read -r count tname; do
    rows_of[$tname]=$count
  done < <(cat "$out"/*.sql 2>/dev/null |
             sed -n -e 's/^INSERT INTO "\(\([^"]\|""\)*\)" .*/\1/p' -e 's/^INSERT INTO \([A-Z][A-Z0-9_$]*\) .*/\1/p' |
             sed 's/""/"/g' |
             sort | uniq -c | sed 's/^ *\([0-9]*\) /\1\t/')

  file_census=0
  file_recovered=0
  file_result=ok
  while read -r _ id _ _ _ _ _ live; do
    [ "$id" -ge "$first_user" ] || continue
    tname="${table_of[$id]:-}"
    got=0
    [ -n "$tname" ] && got="${rows_of[$tname]:-0}"
    file_census=$((file_census + live))
    file_recovered=$((file_recovered + got))
    if [ -z "${expected_rows[$name]:-}" ] && [ "$got" -ne "$live" ]; then
      fail "$name: relation $id (${tname:-no table}): census $live, recovered $got"
      file_result=FAIL
    fi
  done < <(grep '^relation ' "$census")
  if [ -n "${expected_rows[$name]:-}" ] && [ "$file_recovered" -ne "${expected_rows[$name]}" ] &&
     [ "$file_recovered" -ne "$file_census" ]; then
    fail "$name: recovered $file_recovered rows, expected ${expected_rows[$name]} or $file_census"
    file_result=FAIL
  fi
  unset table_of rows_of

  # A row of nothing but NULLs is a row that was not read.
  nulls="$(cat "$out"/*.sql 2>/dev/null | grep -c '^INSERT INTO .* VALUES (NULL\(, NULL\)*);$')"
  if [ "$nulls" -ne 0 ]; then
    fail "$name: $nulls INSERTs of only NULL values"
    file_result=FAIL
  fi
  if grep -q 'Error reading field information for table %s' "$log"; then
    fail "$name: the log holds an unfilled %s"
    file_result=FAIL
  fi
  quality="$(sed -n 's/^Quality: *\([0-9]\).*/\1/p' "$work/$name.report")"
  # The best level says that nothing was lost: not where rows the census counts are missing.
  if [ -z "${expected_rows[$name]:-}" ] && [ "$file_recovered" -lt "$file_census" ] && [ "${quality:-0}" = 3 ]; then
    fail "$name: quality 3 with $file_recovered of $file_census rows recovered"
    file_result=FAIL
  fi
  total_census=$((total_census + file_census))
  total_recovered=$((total_recovered + file_recovered))
  printf '%-40s %8d %9d  %s\n' "$name" "$file_census" "$file_recovered" "$file_result"
done
printf '%-40s %8d %9d\n' total "$total_census" "$total_recovered"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
rm -rf "$work"
exit 0
