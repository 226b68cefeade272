#!/usr/bin/env bash
# qyv-recover on a database file that does not exist: a non-zero exit, result -4 with
# its meaning on stderr, and a log that tells the story.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
"$bin/qyv-recover" --log run.log --password 'Not-In-The-Log-9' missing.fdb out >stdout.txt 2>stderr.txt
status=$?
[ "$status" -ne 0 ] || fail "exit status 0 for a missing input"
grep -q -- 'error -4: the input file cannot be opened or read' stderr.txt || fail "no -4 on stderr: $(cat stderr.txt)"
[ ! -s stdout.txt ] || fail "a report was printed for a run that never started: $(cat stdout.txt)"
[ -d out ] || fail "the output folder was not created"

[ "$(grep -c '^============== LOGGER MACHINE INFO =================$' run.log)" -eq 2 ] ||
  fail "the machine-information block is not in the log twice"
grep -qx 'SA FileRecover start' run.log || fail "no 'SA FileRecover start'"
grep -qx "File_Start: $work/missing.fdb" run.log || fail "the absolute input path is not logged"
[ "$(grep -c 'Cannot physically open file!' run.log)" -eq 2 ] || fail "the error is not written twice"
grep -qx '\[ERROR\]: Cannot physically open file!' run.log || fail "no prefixed error line"
grep -qx 'Cannot physically open file!' run.log || fail "no bare error line"
! grep -q 'Not-In-The-Log-9' run.log || fail "the password reached the log"
echo "ok"
