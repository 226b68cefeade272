# Helpers of the Firebird 4 round trips (sourced after firebird_env.sh):
#   fb4_rebuild DB OUT        recovers DB into OUT with qyv-recover and runs OUT/runme.sh
#                             with the Firebird 4 isql; prints the rebuilt database's path
#   fb4_dump DB               every user table's rows (SELECT * in the order of all its
#                             non-blob columns, blobs shown whole) and every generator's
#                             value, identity generators named by their table and column
#   fb4_extract DB [-a]       `isql -x` of DB (with -a: `isql -a`, which also shows the
#                             tables not defined by SQL) without the lines that name the
#                             file or its secondary files (a rebuild is one file), without
#                             the functions database.sql declares for the rebuild, blank
#                             lines squeezed
#   fb4_qyv_rebuild ARGS...   qyv-rebuild through the Firebird 4 client library
#   fb4_same WHAT FILE1 FILE2 fails (through `fail`) with the diff when the files differ
# fb4_dump and fb4_extract run the isql function $FB_COMPARE_ISQL (default fb4_isql), so
# the same comparison serves Firebird 3 (FB_COMPARE_ISQL=fb_isql); FB_COMPARE_DIALECT1=1
# dumps a database of SQL dialect 1.

# fb4_qyv_rebuild ARGS...: qyv-rebuild through the Firebird 4 client library, run with the
# root's own loader (the environment only for this one command).
fb4_qyv_rebuild() {
  (
    source "$QYV_FB4_ROOT/bin/fb4env"
    # shellcheck disable=SC2086  # FB4_RUN is the loader and its options
    exec $FB4_RUN "$QYV_BIN/qyv-rebuild" "$@"
  )
}

fb4_rebuild() {
  local db="$1" out="$2" rebuilt
  if ! "$QYV_BIN/qyv-recover" --quiet --log "$out.log" "$db" "$out" >"$out.report" 2>"$out.errors"; then
    fail "qyv-recover $db: $(cat "$out.errors")"
    return 1
  fi
  (cd "$out" && ./runme.sh "$FB4_BIN/isql4" >"$out.rebuild" 2>&1)
  rebuilt="$(ls "$out"/Recovered_*.fdb 2>/dev/null | head -1)"
  if [ -z "$rebuilt" ]; then
    fail "runme.sh made no database from $db; its output:"
    head -20 "$out.rebuild"
    return 1
  fi
  # isql's complaints, apart from the first statements of database.sql, which connect to
  # and drop a database that does not exist yet.
  grep -v -e '^Use CONNECT or CREATE DATABASE' -e 'SQLSTATE = 08001' -e 'during "open" operation' \
    -e '^-Error while trying to open file' -e '^-No such file or directory' \
    -e '^After line 0 in file database.sql' "$out.rebuild" >"$out.complaints" || true
  if [ -s "$out.complaints" ]; then
    fail "isql reported errors while rebuilding $db:"
    head -30 "$out.complaints"
  fi
  printf '%s\n' "$rebuilt"
}

fb4_dump() {
  local db="$1" line name order isql="${FB_COMPARE_ISQL:-fb4_isql}"
  # Only the result lines: isql warns ahead of them when the database speaks dialect 1.
  "$isql" "$db" <<'SQL' | sed 's/[[:space:]]*$//' | grep -a '^"' >"$db.tables"
SET HEADING OFF;
SELECT CAST('"' || REPLACE(TRIM(R.RDB$RELATION_NAME), '"', '""') || '"' || ASCII_CHAR(9) ||
       COALESCE((SELECT LIST(N, ',') FROM (
         SELECT ROW_NUMBER() OVER (ORDER BY RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME) AS N,
                F.RDB$FIELD_TYPE AS T, F.RDB$DIMENSIONS AS D
           FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
          WHERE RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME) X
         WHERE T <> 261 AND D IS NULL), '1') || ASCII_CHAR(9) ||
       (SELECT LIST(C, ',') FROM (
         SELECT '"' || REPLACE(TRIM(RF.RDB$FIELD_NAME), '"', '""') || '"' AS C
           FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME
          ORDER BY RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME)) AS VARCHAR(32000))
  FROM RDB$RELATIONS R
 WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) IN (0, 2) AND R.RDB$VIEW_BLR IS NULL
 ORDER BY R.RDB$RELATION_NAME;
SQL
  {
    echo "SET LIST ON; SET BLOB ALL;"
    # The columns by position, those without one (defined in the engine's older data
    # language) first by name, as isql lists them: SELECT * orders those as its plan goes.
    # Dialect 1 reads a text in double quotes as a string: the dump speaks dialect 3.
    [ -z "${FB_COMPARE_DIALECT1:-}" ] || echo "SET SQL DIALECT 3;"
    while IFS=$'\t' read -r name order columns; do
      echo "SELECT '$name' AS TABLE_NAME FROM RDB\$DATABASE;"
      echo "SELECT $columns FROM $name ORDER BY $order;"
    done <"$db.tables"
    cat <<'SQL'
SET TERM ^;
EXECUTE BLOCK RETURNS (GENERATOR VARCHAR(600), GENERATOR_VALUE BIGINT) AS
  DECLARE N VARCHAR(300);
BEGIN
  FOR SELECT TRIM(G.RDB$GENERATOR_NAME),
             COALESCE((SELECT FIRST 1 TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME)
                         FROM RDB$RELATION_FIELDS RF
                        WHERE RF.RDB$GENERATOR_NAME = G.RDB$GENERATOR_NAME), TRIM(G.RDB$GENERATOR_NAME))
        FROM RDB$GENERATORS G WHERE G.RDB$SYSTEM_FLAG IN (0, 6) ORDER BY 2 INTO :N, :GENERATOR DO
  BEGIN
    EXECUTE STATEMENT 'SELECT GEN_ID("' || REPLACE(N, '"', '""') || '", 0) FROM RDB$DATABASE'
      INTO :GENERATOR_VALUE;
    SUSPEND;
  END
END^
SET TERM ;^
SQL
  } >"$db.dump.sql"
  [ -z "${FB_COMPARE_DIALECT1:-}" ] ||
    sed -i -e "s/'SELECT GEN_ID(\"' || REPLACE(N, '\"', '\"\"') || '\", 0)/'SELECT GEN_ID(' || N || ', 0)/" \
           -e 's/GENERATOR_VALUE BIGINT)/GENERATOR_VALUE VARCHAR(30))/' "$db.dump.sql"
  # Blob ids differ between two databases: the lines that show them are left out.
  "$isql" "$db" -i "$db.dump.sql" 2>&1 | grep -a -Ev '^[^ ]+ +[0-9a-f]+:[0-9a-f]+$'
}

fb4_extract() {
  "${FB_COMPARE_ISQL:-fb4_isql}" "$1" "${2:--x}" </dev/null 2>&1 | awk '
    /^\/\* CREATE DATABASE / { next }
    /^\/\* Add secondary files in comments/ { secondary = 1; next }
    secondary { if ($0 ~ /^ \*\/$/) secondary = 0; next }
    /^\/\*  External Function declarations \*\/$/ { next }
    /^DECLARE EXTERNAL FUNCTION / { statement = $0 "\n"; collecting = 1; next }
    collecting {
      statement = statement $0 "\n"
      if ($0 ~ /;[[:space:]]*$/) {
        if (statement !~ /MODULE_NAME .qyv_udf.dll.;/) printf "%s", statement
        collecting = 0
      }
      next
    }
    { print }' | awk 'NF == 0 { blank = 1; next } { if (blank && seen) print ""; blank = 0; seen = 1; print }'
}

fb4_same() {
  local what="$1" a="$2" b="$3"
  if ! diff -u "$a" "$b" >"$b.diff"; then
    fail "$what differ (- original, + rebuilt):"
    head -40 "$b.diff"
  fi
}
