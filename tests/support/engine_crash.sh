# A crash of the engine in the middle of a transaction (source this file; bash).
#
#   engine_crash ISQL DB      runs isql (the program ISQL, embedded, as SYSDBA) on DB
#                             with the statements on stdin, waits until the engine has
#                             run all of them, then kills that isql process by its
#                             process id (SIGKILL) before anything more commits. The
#                             engine runs inside isql, so its open transaction dies
#                             with it. Non-zero when the statements did not all run.
engine_crash() {
  local isql="$1" db="$2" fifo out pid i
  fifo="$(mktemp -u "${TMPDIR:-/tmp}/engine_crash.XXXXXX")"
  out="$fifo.out"
  mkfifo "$fifo" || return 1
  "$isql" -q -sqldialect 3 -user SYSDBA "$db" <"$fifo" >"$out" 2>&1 &
  pid=$!
  exec 9>"$fifo"
  cat >&9
  # The marker is made by the engine, so a match means every statement before it ran.
  printf "\nSELECT 'STATEMENTS' || '_DONE' FROM RDB\$DATABASE;\n" >&9
  for i in $(seq 1 1500); do
    grep -q STATEMENTS_DONE "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exec 9>&-
  rm -f "$fifo"
  if ! grep -q STATEMENTS_DONE "$out" || grep -q "^Statement failed\|^SQL error\|SQLSTATE" "$out"; then
    cat "$out" >&2
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
}
