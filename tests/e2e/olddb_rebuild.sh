#!/usr/bin/env bash
# The rebuild folders of the real files of older engines ($QYV_OLDDB, by default
# ../shared/olddb beside the repository; skipped when absent) run on Firebird 3:
#   - runme.sh with isql-fb reports no error, except the ones listed below for
#     features Firebird 3 lacks;
#   - the EMPLOYEE samples among the files (the tables of the engine's example
#     database) hold the rows of Firebird 3's own sample, built from the script that
#     its documentation ships, where the samples agree: older samples keep pre-euro
#     currencies and salaries in them, InterBase's samples moved their dates, and the
#     older text blobs end with a line break.
set -u
export LC_ALL=C

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
if ! fb_available; then
  echo "skipped: $FB_ENV_ERROR"
  exit 77
fi
for needed in qyv-recover qyv_udf.dll; do
  if [ ! -e "$QYV_BIN/$needed" ]; then
    echo "skipped: $QYV_BIN/$needed not built"
    exit 77
  fi
done
repo="$(git -C "$QYV_SOURCE_DIR" rev-parse --path-format=absolute --git-common-dir 2>/dev/null)"
repo="$(dirname "${repo:-$QYV_SOURCE_DIR/.git}")"
olddb="${QYV_OLDDB:-$repo/../shared/olddb}"
if [ ! -d "$olddb" ]; then
  echo "skipped: no folder of old database files at $olddb (set QYV_OLDDB)"
  exit 77
fi
olddb="$(realpath "$olddb")"
sample_script=/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/olddb_rebuild-$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Files whose rebuild meets errors of their own, with the number of failed statements
# and why.
declare -A known_errors=(
  # a Firebird 4 file: fb4_roundtrip.sh rebuilds it with the Firebird 4 isql
  [jira-CORE-6528-broken.fdb]=skip
  # triggers written in the engine's old data manipulation language (no AS before
  # begin), which Firebird 3 no longer reads; its computed column's | comes back as ||
  [archived-cvs-interbase-msg.gdb]=6
  # texts of character set ASCII holding bytes above 127: Firebird 3 refuses such a
  # value however it is written (literal, cast, binary string: "Malformed string"),
  # so 71 INSERTs fail (3 of COMPLAINTS, 68 of RESPONSE) and a foreign key whose
  # parent row is one of them
  [jira-CORE-302-OFI2.FDB]=72
  # a table name in GBK bytes (the database's character set is NONE): Firebird 3
  # keeps names in UTF-8 and refuses bytes that are not ("Malformed string"), so its
  # CREATE TABLE, its 2 INSERTs and its primary key fail
  [jira-CORE-4305-TEST.FDB]=4
)

# ---------------------------------------------------------------------------------
# One canonical line per row of TABLE in DB (sorted): the columns that are not
# computed, in name order, but those named in SKIP; text blobs without a final line
# break, other blobs by their hash.
rows_of() {
  local db="$1" table="$2" skip=" $3 " columns expr="" c name rest type sub value
  columns="$(fb_isql "$db" <<SQL | sed '/^$/d'
SET HEADING OFF;
SELECT TRIM(RF.RDB\$FIELD_NAME) || ':' || F.RDB\$FIELD_TYPE || ':' || COALESCE(F.RDB\$FIELD_SUB_TYPE, 0)
FROM RDB\$RELATION_FIELDS RF JOIN RDB\$FIELDS F ON F.RDB\$FIELD_NAME = RF.RDB\$FIELD_SOURCE
WHERE RF.RDB\$RELATION_NAME = '$table' AND F.RDB\$COMPUTED_BLR IS NULL ORDER BY RF.RDB\$FIELD_NAME;
SQL
)"
  for c in $columns; do
    name="${c%%:*}"; rest="${c#*:}"; type="${rest%%:*}"; sub="${rest#*:}"
    case "$skip" in *" $name "*) continue ;; esac
    # 35 TIMESTAMP, 12 DATE, 13 TIME; 261 BLOB
    case "$skip" in *" @dates "*) case "$type" in 35|12|13) continue ;; esac ;; esac
    if [ "$type" = 261 ] && [ "$sub" = 1 ]; then
      value="CAST(SUBSTRING($name FROM 1 FOR 4000) AS VARCHAR(4000))"
    elif [ "$type" = 261 ]; then
      value="CAST(HASH($name) AS VARCHAR(30))"
    elif [ "$type" = 7 ] || [ "$type" = 8 ] || [ "$type" = 16 ] || [ "$type" = 27 ] || [ "$type" = 10 ]; then
      # Numbers by value: a dialect 1 sample keeps NUMERIC columns as DOUBLE PRECISION.
      value="CAST(CAST($name AS NUMERIC(18,4)) AS VARCHAR(40))"
    else
      value="CAST($name AS VARCHAR(400))"
    fi
    expr+="${expr:+ || '|' || }COALESCE($value, '<null>')"
  done
  [ -n "$expr" ] || return 1
  # As octets isql prints each row as one line of hex digits, line breaks included.
  fb_isql "$db" <<SQL | sed '/^$/d; s/ *$//' |
SET HEADING OFF;
SELECT CAST($expr AS VARCHAR(32000) CHARACTER SET OCTETS) FROM "$table";
SQL
    perl -ne 'chomp; $_ = pack("H*", $_); s/\n(?=\||$)//g; s/\n/\\n/g; print "$_\n"' | sort
}

# Columns where the samples of the engines differ, per table.
declare -A sample_differs=(
  [COUNTRY]=CURRENCY [EMPLOYEE]=SALARY [JOB]="MIN_SALARY MAX_SALARY"
  [SALARY_HISTORY]="OLD_SALARY PERCENT_CHANGE"
)
# InterBase's later samples also moved every date (and the budget years with them).
declare -A interbase_differs=([PROJ_DEPT_BUDGET]="FISCAL_YEAR")
# Rows that an application added to or changed in its copy of the sample, per file
# and table (they read "New Department 901", a country "Brazil", a description
# ending in "....").
declare -A own_rows=(
  [SkylineNando-employee.ib.COUNTRY]=1 [SkylineNando-employee.ib.DEPARTMENT]=8
  [SkylineNando-employee.ib.EMPLOYEE_PROJECT]=5 [SkylineNando-employee.ib.PROJECT]=1
  [SkylineNando-employee.ib.PROJ_DEPT_BUDGET]=3
)
employee_tables="COUNTRY JOB DEPARTMENT EMPLOYEE EMPLOYEE_PROJECT PROJECT PROJ_DEPT_BUDGET SALARY_HISTORY SALES CUSTOMER"

sample=""
if [ -r "$sample_script" ]; then
  sample="$work/fb3-employee.fdb"
  if ! { echo "SET BAIL ON;"; zcat "$sample_script" | sed "s|create database 'employee.fdb'|create database '$sample'|"; } |
       fb_isql "" >"$work/fb3-employee.log" 2>&1; then
    fail "the Firebird 3 sample could not be built: $(tail -n 3 "$work/fb3-employee.log")"
    sample=""
  fi
else
  echo "note: $sample_script is absent (firebird3.0-common-doc): the EMPLOYEE samples are not compared"
fi

printf '%-40s %7s  %s\n' file errors "EMPLOYEE rows equal / rebuilt"
shopt -s nullglob
for db in "$olddb"/*.[fFgGiI][dDbB]*; do
  name="$(basename "$db")"
  [ "${known_errors[$name]:-}" = skip ] && continue
  out="$work/$name.out"
  "$QYV_BIN/qyv-recover" --quiet "$db" "$out" >"$work/$name.report" 2>&1
  rc=$?
  # 4: the run read not one user table (files whose catalog holds none); the folder
  # with the other objects still rebuilds. 5: completed with losses (a blob of
  # archived-cvs-interbase-msg.gdb cannot be read).
  if [ $rc -ne 0 ] && [ $rc -ne 4 ] && [ $rc -ne 5 ]; then
    fail "$name: qyv-recover failed: $(tail -n 1 "$work/$name.report")"
    continue
  fi
  (cd "$out" && ./runme.sh "$FB_ISQL" >"$work/$name.rebuild" 2>&1)
  errors=$(grep -a -c '^Statement failed' "$work/$name.rebuild")
  if [ "$errors" -ne "${known_errors[$name]:-0}" ]; then
    fail "$name: $errors failed statements in the rebuild (expected ${known_errors[$name]:-0}):"
    grep -a -A5 '^Statement failed' "$work/$name.rebuild" | sed -n '1,40p'
  fi

  compared=""
  rebuilt="$out/Recovered_$name"
  if [ -n "$sample" ] && [ -f "$out/EMPLOYEE.sql" ] && [ -f "$out/SALES.sql" ] && [ -f "$rebuilt" ]; then
    equal=0
    total=0
    interbase=0
    ods_word=$(od -An -tu2 -j18 -N2 "$db" | tr -d ' ')
    [ "$ods_word" -lt 32768 ] && [ "$ods_word" -ge 13 ] && interbase=1
    for table in $employee_tables; do
      skip="${sample_differs[$table]:-}"
      [ $interbase = 1 ] && skip+=" @dates ${interbase_differs[$table]:-}"
      rows_of "$sample" "$table" "$skip" >"$work/$name.$table.sample"
      rows_of "$rebuilt" "$table" "$skip" >"$work/$name.$table.rebuilt"
      n=$(wc -l <"$work/$name.$table.rebuilt")
      same=$(comm -12 "$work/$name.$table.sample" "$work/$name.$table.rebuilt" | wc -l)
      total=$((total + n))
      equal=$((equal + same))
      if [ "$n" -eq 0 ] || [ $((n - same)) -ne "${own_rows[$name.$table]:-0}" ]; then
        fail "$name: $table: $same of $n rebuilt rows are the sample's; first others:"
        comm -13 "$work/$name.$table.sample" "$work/$name.$table.rebuilt" | head -n 3
      fi
    done
    compared="$equal / $total"
  fi
  printf '%-40s %7d  %s\n' "$name" "$errors" "$compared"
done

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
rm -rf "$work"
exit 0
