#!/usr/bin/env bash
# The files of the rebuild folder are never written through a link. An output folder
# where T1.sql, database.sql or runme.sh is a symbolic link to a canary file outside,
# or Blob or Blob/T1 a link to a folder outside: the run is refused or fails with the
# link named, and every canary keeps its bytes; --overwrite removes only the entries of
# the earlier run's list and never follows a link on the way.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$QYV_BIN/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/safety_output_links-$$"
rm -rf "$work"
mkdir -p "$work/outside"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

fb_create "$work/db.fdb" 4096 <<'SQL' >/dev/null || { echo "FAIL: cannot create the database"; exit 1; }
CREATE TABLE T1 (ID INTEGER, B BLOB SUB_TYPE 0);
COMMIT;
INSERT INTO T1 VALUES (1, 'first blob');
INSERT INTO T1 VALUES (2, 'second blob');
SQL

for name in canary1 canary2 canary3 canary4; do printf 'canary %s\n' "$name" >"$work/outside/$name"; done
mkdir -p "$work/outside/blobdir" "$work/outside/t1dir"
canaries() { (cd "$work/outside" && find . -type f -exec md5sum {} + | sort); }
before="$(canaries)"

# case NAME EXPECTED_PATTERN SETUP...: a fresh folder NAME prepared by the SETUP
# commands (run inside it), then recovered; the run must fail with the pattern on stderr.
case_refused() {
  local name="$1" pattern="$2"
  shift 2
  rm -rf "$work/$name"
  mkdir -p "$work/$name"
  (cd "$work/$name" && eval "$@")
  "$QYV_BIN/qyv-recover" --quiet "$work/db.fdb" "$work/$name" >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [ "$status" -ne 0 ] || fail "$name: exit status 0"
  grep -qE -- "$pattern" "$work/$name.err" || fail "$name: no message matching '$pattern': $(cat "$work/$name.err")"
  [ "$(cat "$work/$name/qyv-folder.txt" 2>/dev/null | head -1)" != "state: complete" ] ||
    fail "$name: the folder is marked complete"
}

case_refused script "T1\\.sql failed: it is a link to elsewhere" "ln -s '$work/outside/canary1' T1.sql"
[ -L "$work/script/T1.sql" ] || fail "script: the link itself was replaced"
case_refused master "holds the files of an earlier run" "ln -s '$work/outside/canary2' database.sql"
case_refused shell "holds the files of an earlier run" "ln -s '$work/outside/canary3' runme.sh"
case_refused blob "Blob is a link to elsewhere" "ln -s '$work/outside/blobdir' Blob"
case_refused tableblob "Blob/T1 failed: it is a link to elsewhere" "mkdir Blob && ln -s '$work/outside/t1dir' Blob/T1"
# --overwrite of a folder whose list names the links: they are removed, never followed.
case_refused overwrite "holds the files of an earlier run" \
  "ln -s '$work/outside/canary4' runme.sh && printf 'file runme.sh\n' >qyv-files.txt"
"$QYV_BIN/qyv-recover" --quiet --overwrite "$work/db.fdb" "$work/overwrite" >/dev/null 2>"$work/overwrite2.err" ||
  fail "overwrite: $(cat "$work/overwrite2.err")"
[ -f "$work/overwrite/runme.sh" ] && [ ! -L "$work/overwrite/runme.sh" ] || fail "overwrite: runme.sh is no file of its own"
[ "$(canaries)" = "$before" ] || fail "a file outside the folder changed: $(diff <(echo "$before") <(canaries))"
# An earlier run whose Blob folder became a link: its listed blob file behind the link
# stays, and the new run refuses the link.
rm -rf "$work/earlier"
"$QYV_BIN/qyv-recover" --quiet "$work/db.fdb" "$work/earlier" >/dev/null 2>&1 || fail "earlier: first run failed"
rm -rf "$work/earlier/Blob"
ln -s "$work/outside/blobdir" "$work/earlier/Blob"
mkdir -p "$work/outside/blobdir/T1"
printf 'not yours\n' >"$work/outside/blobdir/T1/blob_data1.dat"
before="$(canaries)"
"$QYV_BIN/qyv-recover" --quiet --overwrite "$work/db.fdb" "$work/earlier" >/dev/null 2>"$work/earlier.err" &&
  fail "earlier: a Blob link was accepted"
grep -q "Blob is a link to elsewhere" "$work/earlier.err" || fail "earlier: $(cat "$work/earlier.err")"

[ "$(canaries)" = "$before" ] || fail "a file outside the folder changed: $(diff <(echo "$before") <(canaries))"
[ -z "$(ls -A "$work/outside/t1dir")" ] || fail "a file was written into the linked Blob/T1: $(ls "$work/outside/t1dir")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files kept in $work"
  exit 1
fi
rm -rf "$work"
echo "links in the output folder: ok"
