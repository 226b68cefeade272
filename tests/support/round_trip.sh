# The round trip of the small-schema tests (sourced after firebird_env.sh and
# fb4_compare.sh, by scripts that define `fail` and $work, $bin):
# round_trip NAME DB ISQL: recovers DB, rebuilds it with runme.sh and with qyv-rebuild
# (ISQL is fb_isql or fb4_isql) and compares each with DB.
round_trip() {
  local name="$1" db="$2" isql="$3" folder="$work/$1" rebuilt how
  export FB_COMPARE_ISQL="$isql"
  "$bin/qyv-recover" --quiet --log "$folder.log" "$db" "$folder" >/dev/null 2>"$folder.err" ||
    { fail "$name: qyv-recover: $(cat "$folder.err")"; return; }
  fb4_extract "$db" >"$work/$name.original.x"
  fb4_dump "$db" >"$work/$name.original.rows"
  for how in isql tool; do
    rebuilt="$work/$name.$how.fdb"
    rm -f "$rebuilt" "$folder"/*.fdb
    case "$how.$isql" in
    isql.fb_isql) (cd "$folder" && ./runme.sh "$FB_ISQL" >"$rebuilt.out" 2>&1) ;;
    isql.fb4_isql) (cd "$folder" && ./runme.sh "$FB4_BIN/isql4" >"$rebuilt.out" 2>&1) ;;
    tool.fb_isql) "$bin/qyv-rebuild" --quiet "$folder" "$rebuilt" >"$rebuilt.summary" 2>"$rebuilt.out" ;;
    tool.fb4_isql) fb4_qyv_rebuild --quiet "$folder" "$rebuilt" >"$rebuilt.summary" 2>"$rebuilt.out" ;;
    esac
    [ "$how" = isql ] && mv "$(ls "$folder"/Recovered_*.fdb | head -1)" "$rebuilt" 2>/dev/null
    [ -f "$rebuilt" ] || { fail "$name, $how: no database: $(head -5 "$rebuilt.out")"; continue; }
    # isql's complaints, apart from the CONNECT and DROP of a database not made yet.
    grep -v -e '^Use CONNECT or CREATE DATABASE' -e 'SQLSTATE = 08001' -e 'during "open" operation' \
      -e '^-Error while trying to open file' -e '^-No such file or directory' \
      -e '^After line [0-9]* in file database.sql' -e '^Statement failed, SQLSTATE = 08001' \
      "$rebuilt.out" | grep . >"$rebuilt.complaints"
    [ -s "$rebuilt.complaints" ] && fail "$name, $how: statements failed: $(head -8 "$rebuilt.complaints")"
    fb4_extract "$rebuilt" >"$work/$name.$how.x"
    fb4_same "$name, $how: definitions" "$work/$name.original.x" "$work/$name.$how.x"
    fb4_dump "$rebuilt" >"$work/$name.$how.rows"
    sed -i 's/ in file .*\.dump\.sql$//' "$work/$name.original.rows" "$work/$name.$how.rows"
    fb4_same "$name, $how: rows" "$work/$name.original.rows" "$work/$name.$how.rows"
  done
}

