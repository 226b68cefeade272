#!/usr/bin/env bash
# Nothing the user has is destroyed, on databases that Firebird 3 made:
#   - qyv-rebuild refuses an existing database unless --replace, and the recovery's own
#     source always (by its identity: a hard link or a symbolic link to it too);
#     qyv-recover --rebuild=db.fdb db.fdb never touches db.fdb;
#   - an OUTPUT that is a file is a wrong command line; a folder that holds an earlier
#     run is refused unless --overwrite, which removes that run's files and nothing else;
#   - a cancelled run (one Ctrl-C, or two) leaves a folder marked incomplete whose files
#     under their own names are whole; qyv-rebuild and runme.sh refuse it, qyv-rebuild
#     --partial rebuilds what it holds;
#   - a full disk names the file and the reason and leaves the folder incomplete.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-recover qyv-rebuild
recover="$QYV_BIN/qyv-recover"
rebuild="$QYV_BIN/qyv-rebuild"

e2e_start safety_never_destroy
mounted=""
cleanup() { [ -n "$mounted" ] && umount "$mounted" 2>/dev/null; }
trap cleanup EXIT

# rows_db NAME ROWS: a database of one table T1 with ROWS rows, every 50th with a blob.
rows_db() {
  fb_create "$work/$1" 4096 <<SQL >/dev/null || { echo "FAIL: cannot create $1"; exit 1; }
CREATE TABLE T1 (ID INTEGER, V VARCHAR(200), B BLOB SUB_TYPE 0);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < $2) DO BEGIN
    INSERT INTO T1 VALUES (:I, LPAD('', 150, 'v') || :I, IIF(MOD(:I, 50) = 0, 'blob ' || :I, NULL));
    I = I + 1;
  END
END^
SET TERM ;^
SQL
}
rows_db small.fdb 100
rows_db big.fdb 3000
rows_db long.fdb 400000
count() { fb_isql "$1" <<<"SET HEADING OFF; SELECT COUNT(*) FROM T1;" 2>/dev/null | tr -d ' \n'; }
sum() { md5sum <"$1"; }

# ---- qyv-rebuild and the target database
"$recover" --quiet "$work/small.fdb" "$work/out" >/dev/null 2>&1 || fail "recovering small.fdb"
fb_create "$work/unrelated.fdb" 4096 <<<"CREATE TABLE KEEP_ME (A INTEGER);" >/dev/null
"$rebuild" --quiet "$work/out" "$work/unrelated.fdb" >/dev/null 2>"$work/unrelated.err"
[ $? = 3 ] || fail "an existing database was not refused"
grep -q "unrelated.fdb exists; it is replaced only with --replace" "$work/unrelated.err" || fail "$(cat "$work/unrelated.err")"
fb_isql "$work/unrelated.fdb" <<<"SELECT COUNT(*) FROM KEEP_ME;" >/dev/null 2>&1 || fail "the unrelated database lost its table"
"$rebuild" --quiet --replace "$work/out" "$work/unrelated.fdb" >/dev/null 2>&1 || fail "--replace failed"
[ "$(count "$work/unrelated.fdb")" = 100 ] || fail "--replace did not build the database anew"

source_sum="$(sum "$work/small.fdb")"
ln "$work/small.fdb" "$work/hardlink.fdb"
ln -s "$work/small.fdb" "$work/symlink.fdb"
for target in "$work/small.fdb" "$work/hardlink.fdb" "$work/symlink.fdb"; do
  "$rebuild" --quiet --replace "$work/out" "$target" >/dev/null 2>"$work/source.err"
  [ $? = 3 ] || fail "the source was not refused as $target"
  grep -q "is the database this folder was recovered from" "$work/source.err" || fail "$(cat "$work/source.err")"
done
"$recover" --quiet --rebuild="$work/small.fdb" "$work/small.fdb" "$work/self" >/dev/null 2>"$work/self.err" &&
  fail "qyv-recover --rebuild=db.fdb db.fdb exited 0"
[ "$(sum "$work/small.fdb")" = "$source_sum" ] || fail "the source database changed"

# ---- OUTPUT and earlier runs
printf 'a file\n' >"$work/afile"
"$recover" --quiet "$work/small.fdb" "$work/afile" >/dev/null 2>"$work/afile.err"
[ $? = 2 ] || fail "an OUTPUT that is a file was not a wrong command line"
grep -q "is an existing file" "$work/afile.err" || fail "$(cat "$work/afile.err")"
[ ! -e "$work/database.sql" ] || fail "the file's folder received the output"

"$recover" --quiet "$work/big.fdb" "$work/again" >/dev/null 2>&1 || fail "recovering big.fdb"
[ -f "$work/again/T1_0003.sql" ] || fail "big.fdb gave no third script"
printf 'my notes\n' >"$work/again/notes.txt"
mkdir -p "$work/again/Blob/mine" && printf 'mine\n' >"$work/again/Blob/mine/keep.dat"
"$recover" --quiet "$work/small.fdb" "$work/again" >/dev/null 2>"$work/again.err"
[ $? = 1 ] || fail "a folder with an earlier run was not refused"
grep -q "holds the files of an earlier run; it is used only with --overwrite" "$work/again.err" || fail "$(cat "$work/again.err")"
[ -f "$work/again/T1_0003.sql" ] || fail "the refused run changed the folder"
"$recover" --quiet --overwrite "$work/small.fdb" "$work/again" >/dev/null 2>&1 || fail "--overwrite failed"
[ ! -e "$work/again/T1_0003.sql" ] || fail "--overwrite left a script of the earlier run"
[ "$(cat "$work/again/notes.txt")" = "my notes" ] && [ -f "$work/again/Blob/mine/keep.dat" ] ||
  fail "--overwrite removed a file that was not the run's"
[ "$(head -1 "$work/again/qyv-folder.txt")" = "state: complete" ] || fail "the overwritten folder is not complete"

# ---- Ctrl-C: once (the run stops and closes its files), and twice (it ends at once)
# interrupt NAME TIMES: recovers long.fdb into NAME and sends TIMES interrupts once the
# third data script is being written.
interrupt() {
  local name="$1" times="$2" i
  rm -rf "$work/$name"
  "$recover" --quiet "$work/long.fdb" "$work/$name" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  for i in $(seq 1 600); do
    ls "$work/$name"/T1_0003.sql* >/dev/null 2>&1 && break
    sleep 0.05
  done
  for i in $(seq 1 "$times"); do kill -INT "$pid" 2>/dev/null; sleep 0.002; done
  wait "$pid"
}
interrupt once 1
status=$?
[ "$status" = 130 ] || fail "once: exit status $status: $(cat "$work/once.err")"
[ "$(head -1 "$work/once/qyv-folder.txt")" = "state: incomplete" ] || fail "once: $(cat "$work/once/qyv-folder.txt")"
grep -q "^reason: .*cancelled" "$work/once/qyv-folder.txt" || fail "once: no reason: $(cat "$work/once/qyv-folder.txt")"
"$rebuild" --quiet "$work/once" "$work/once.fdb" >/dev/null 2>"$work/once.rebuild"
[ $? = 3 ] && grep -q "is not marked complete: the recovery was cancelled" "$work/once.rebuild" ||
  fail "once: qyv-rebuild did not refuse: $(cat "$work/once.rebuild")"
(cd "$work/once" && ./runme.sh "$FB_ISQL" >"$work/once.runme" 2>&1) && fail "once: runme.sh ran"
grep -q "not marked complete" "$work/once.runme" || fail "once: runme.sh: $(cat "$work/once.runme")"
"$rebuild" --quiet --partial "$work/once" "$work/once.fdb" >/dev/null 2>"$work/once.partial"
rows="$(count "$work/once.fdb")"
[ "${rows:-0}" -ge 2000 ] && [ "$rows" -lt 400000 ] || fail "once: --partial loaded ${rows:-no} rows: $(cat "$work/once.partial")"

# Twice: the log goes to a pipe whose reader stops, so the run waits in a log write
# while both interrupts arrive (every step and value traced, so that the pipe fills).
rm -rf "$work/twice"
mkfifo "$work/twice.fifo"
cat "$work/twice.fifo" >"$work/twice.log" &
reader=$!
"$recover" --quiet --log-level debug --log "$work/twice.fifo" "$work/long.fdb" "$work/twice" >"$work/twice.out" 2>"$work/twice.err" &
pid=$!
for i in $(seq 1 600); do
  ls "$work/twice"/T1_0002.sql* >/dev/null 2>&1 && break
  sleep 0.05
done
kill -STOP "$reader"
sleep 1
kill -INT "$pid"
sleep 0.3
kill -INT "$pid"
wait "$pid"
status=$?
kill -CONT "$reader"
kill "$reader" 2>/dev/null
[ "$status" = 130 ] || fail "twice: exit status $status"
grep -q "stopped at once; .*twice is left marked incomplete" "$work/twice.err" || fail "twice: $(cat "$work/twice.err")"
[ "$(head -1 "$work/twice/qyv-folder.txt")" = "state: incomplete" ] || fail "twice: the folder is not marked incomplete"
for script in "$work/twice"/*.sql; do
  [ "$(tail -c 13 "$script")" = "/*OneQuery*/" ] || fail "twice: $(basename "$script") is not whole"
done

# ---- A full disk: a small file system, or else a file size limit.
mkdir -p "$work/small-disk"
if mount -t tmpfs -o size=300k tmpfs "$work/small-disk" 2>/dev/null; then
  mounted="$work/small-disk"
  "$recover" --quiet "$work/big.fdb" "$work/small-disk/out" >/dev/null 2>"$work/full.err"
  status=$?
  reason="No space left on device"
else
  (trap '' XFSZ; ulimit -f 200; exec "$recover" --quiet "$work/big.fdb" "$work/small-disk/out") >/dev/null 2>"$work/full.err"
  status=$?
  reason="File too large"
fi
[ "$status" = 1 ] || fail "full disk: exit status $status"
grep -qE "error -5: writing an output file failed: writing $work/small-disk/out/[^ ]+ failed: $reason" "$work/full.err" ||
  fail "full disk: $(cat "$work/full.err")"
[ "$(head -1 "$work/small-disk/out/qyv-folder.txt" 2>/dev/null)" != "state: complete" ] || fail "full disk: marked complete"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files kept in $work"
  exit 1
fi
cleanup
rm -rf "$work"
echo "never destroy: ok"
