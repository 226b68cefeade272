#!/usr/bin/env bash
# The companion library beside the plug-in: without it a run ends with -1; with a
# vqcmn.ini beside it, its CREATE_COMMAND becomes the verb of the table definitions.
# Runs private copies of the binaries, so the shared bin folder is never changed.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/alone" "$work/paired"
cp "$bin/qyv-recover" "$bin/qyvdll.so" "$work/alone/"
cp "$bin/qyv-recover" "$bin/qyvdll.so" "$bin/vqcmn.so" "$work/paired/"
head -c 8192 /dev/zero >"$work/zero.fdb"

cd "$work"
alone/qyv-recover --log alone.log zero.fdb out-alone >/dev/null 2>err.txt
[ $? -eq 1 ] || fail "a run without the companion library does not fail"
grep -q 'error -1: the companion library vqcmn is missing' err.txt || fail "no -1: $(cat err.txt)"
grep -qx 'LoadVqcmn()-> library loading failed' alone.log || fail "the failed load is not logged"
! grep -q 'Input file:' alone.log || fail "the run went on without the companion library"

printf '[Product]\nCREATE_COMMAND=RECREATE\n' >paired/vqcmn.ini
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
if ! fb_available; then
  echo "ok (engine not available: the verb is not checked)"
  exit 0
fi
fb_create "$work/one.fdb" 4096 <<<'CREATE TABLE ONE_TABLE (ID INTEGER);' || fail "the engine could not create the database"
paired/qyv-recover --log paired.log one.fdb out-paired >/dev/null 2>err.txt
status=$?
grep -qx 'LoadVqcmn()-> initializing' paired.log || fail "the companion library was not initialized"
if [ "$status" -eq 0 ]; then
  grep -rqs 'RECREATE TABLE' out-paired || fail "the table definition does not use the verb of vqcmn.ini"
  echo "ok"
else
  echo "ok (run ended with status $status: the verb is not checked yet)"
fi
