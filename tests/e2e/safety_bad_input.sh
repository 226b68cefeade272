#!/usr/bin/env bash
# Inputs that are no database, each refused with the path and the reason: a missing
# file, a folder, a FIFO and a file without read permission (the operating system's
# reason, result -4); an empty file, a gbak backup, a text file, random bytes and a PDF
# ("not a database file" and what it looks like, result -3). A database that a running
# Firebird 3 engine holds open is recovered with a warning that its state may be
# incomplete (the engine holds its file with flock()).
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$QYV_BIN/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/safety_bad_input-$$"
rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cd "$work" || exit 1

fb_create "$work/db.fdb" 4096 <<<"CREATE TABLE T1 (A INTEGER); COMMIT; INSERT INTO T1 VALUES (1);" >/dev/null ||
  { echo "FAIL: cannot create the database"; exit 1; }
"$FB_GBAK" -b -user SYSDBA "$work/db.fdb" "$work/backup.fdb" || { echo "FAIL: gbak"; exit 1; }
mkdir folder.fdb
mkfifo fifo.fdb
: >empty.fdb
printf 'CREATE TABLE T (A INTEGER);\nnot a database at all\n' >text.fdb
head -c 16384 /dev/urandom >random.fdb
printf '%%PDF-1.7\n%%\342\343\317\323\n1 0 obj\n<< /Type /Catalog >>\nendobj\n' >doc.fdb
cp db.fdb locked.fdb && chmod 000 locked.fdb

# NAME CODE MESSAGE: the input, the result code and the reason on stderr.
cases=(
  "missing.fdb|-4|missing.fdb: No such file or directory"
  "folder.fdb|-4|folder.fdb is a directory, not a database file"
  "fifo.fdb|-4|fifo.fdb is a FIFO \\(named pipe\\), not a database file"
  "empty.fdb|-3|empty.fdb is not a database file: it is empty"
  "backup.fdb|-3|backup.fdb is not a database file: it is a gbak backup, not a database: restore it with gbak -c first"
  "text.fdb|-3|text.fdb is not a database file: it is a text file"
  "random.fdb|-3|random.fdb is not a database file: it holds no database header \\(random bytes\\)"
  "doc.fdb|-3|doc.fdb is not a database file: it is a PDF document"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name code message <<<"$entry"
  rm -rf out
  timeout 20 "$QYV_BIN/qyv-recover" --quiet "$work/$name" out >/dev/null 2>err.txt
  status=$?
  [ "$status" = 1 ] || fail "$name: exit status $status"
  grep -qE "^qyv-recover: error $code: .*: $work/$message\$" err.txt || fail "$name: $(cat err.txt)"
done

# Without read permission (as root: run as another user, whom the mode keeps out).
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ "$(id -u)" != 0 ] || [ "${#as_user[@]}" -gt 0 ]; then
  mkdir -m 777 noperm
  "${as_user[@]}" "$QYV_BIN/qyv-recover" --quiet "$work/locked.fdb" noperm/out >/dev/null 2>err.txt
  grep -qE "^qyv-recover: error -4: .*: $work/locked.fdb: Permission denied\$" err.txt || fail "no permission: $(cat err.txt)"
else
  echo "no permission case skipped: root without setpriv"
fi

# Held by a running engine: isql keeps the database open while qyv-recover reads it.
mkfifo hold
fb_isql "$work/db.fdb" <hold >/dev/null 2>&1 &
holder=$!
exec 3>hold
printf 'SELECT COUNT(*) FROM T1;\n' >&3
sleep 2
"$QYV_BIN/qyv-recover" --quiet "$work/db.fdb" held >/dev/null 2>err.txt || fail "held: $(cat err.txt)"
grep -q "^qyv-recover: warning: $work/db.fdb is open in a running database engine; .* the recovered state may be incomplete" err.txt ||
  fail "held: no warning: $(cat err.txt)"
printf 'QUIT;\n' >&3
exec 3>&-
wait "$holder"
"$QYV_BIN/qyv-recover" --quiet "$work/db.fdb" free >/dev/null 2>err.txt || fail "free: $(cat err.txt)"
[ ! -s err.txt ] || fail "free: a warning without an engine: $(cat err.txt)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files kept in $work"
  exit 1
fi
cd /
rm -rf "$work"
echo "bad input: ok"
