#!/usr/bin/env bash
# qyv-recover on a database that Firebird 3 made: the plug-in is found beside the host,
# a nested output folder is created, the header is read as structure 12.0, the phases
# are shown in order as plain lines when stderr is not a terminal, and a completed
# run prints the report table.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

fb_create "$work/shop.fdb" 4096 <<'SQL' || fail "the engine could not create the database"
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));
INSERT INTO CUSTOMER VALUES (1, 'Ann');
INSERT INTO CUSTOMER VALUES (2, 'Bob');
SQL

cd "$work"
"$bin/qyv-recover" --log run.log shop.fdb rebuild/nested >stdout.txt 2>stderr.txt
status=$?
[ -d rebuild/nested ] || fail "the nested output folder was not created"
grep -qx 'ODS_Version is 12.0 type = 80' run.log || fail "the header was not read as 12.0"
grep -qx "Output file: \[$work/rebuild/nested\]" run.log || fail "the output path is not absolute"
grep -qx 'LoadVqcmn()-> initializing' run.log || fail "the companion library was not loaded"

# The phases, in order, as plain lines.
phases="$(grep -E '^(Pass [0-9]|done)' stderr.txt | tr '\n' '|')"
case "$phases" in
  "Pass 1: analyzing database...|done|Pass 2: recovering database...|"*) ;;
  *) fail "phases out of order: $phases" ;;
esac
grep -q '^\[  2%\] Starting recover$' stderr.txt || fail "no plain progress line at 2%"
if [ "$status" -eq 0 ]; then
  grep -q '^Database: .*/shop.fdb$' stdout.txt || fail "no report heading: $(cat stdout.txt)"
  grep -Eq '^Tables +\| +1$' stdout.txt || fail "the report does not count the table: $(cat stdout.txt)"
  grep -q 'Recovery complete' stderr.txt || fail "no final progress line"
else
  grep -Eq "^qyv-recover: error -[0-9]+: " stderr.txt || fail "exit $status without a result code"
fi
echo "ok (exit $status)"
