#!/usr/bin/env bash
# qyv-recover's command line: --help documents every option, wrong lines are refused
# with status 2 before anything runs.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

help="$("$bin/qyv-recover" --help)" || fail "--help exits non-zero"
for option in --log --log-level --diagnose --tables --password --password-file --format --delta --quiet \
    --extensions --help DATABASE OUTPUT; do
  grep -q -- "$option" <<<"$help" || fail "--help does not mention $option"
done
# Every exit status of the README's table of qyv-recover is listed by --help.
readme="${QYV_SOURCE_DIR:+$QYV_SOURCE_DIR/README.md}"
if [ -n "$readme" ] && [ -f "$readme" ]; then
  statuses="$(sed -n '/^| Exit status | Meaning |/,/^$/p' "$readme" | sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p')"
  [ -n "$statuses" ] || fail "the README lists no exit status"
  for status in $statuses; do
    grep -Eq "^  $status +[a-z]" <<<"$help" || fail "--help does not list exit status $status"
  done
fi
expect_bad_level() {
  "$bin/qyv-recover" "$@" >/dev/null 2>err.txt
  [ $? -eq 2 ] || fail "'$*' is accepted"
}
expect_bad_level --log-level verbose a b
expect_bad_level --diagnose --rebuild a b

# The plug-in is loaded from beside the host and answers with its file patterns.
[ "$("$bin/qyv-recover" --extensions)" = '*.fdb|*.gdb|*.ib' ] || fail "--extensions does not print the patterns"

expect_usage_error() {
  "$bin/qyv-recover" "$@" >/dev/null 2>err.txt
  local status=$?
  [ "$status" -eq 2 ] || fail "'$*' exits $status, not 2"
  grep -q 'Usage: qyv-recover' err.txt || fail "'$*' prints no usage line"
}
expect_usage_error
expect_usage_error only-one
expect_usage_error a b c
expect_usage_error --bogus a b
expect_usage_error a b --log
[ ! -e b ] || fail "a refused command line created its output folder"

# Values the plug-in cannot use are refused before the run starts, with what is wrong.
for bad in "--format bogus" "--format=.s/q" "--format ." "--codepage CP1251"; do
  # shellcheck disable=SC2086
  "$bin/qyv-recover" $bad missing.fdb out >/dev/null 2>err.txt
  [ $? -eq 2 ] || fail "'$bad' is accepted"
  [ ! -e out ] || fail "the run started despite '$bad'"
  grep -q -- "${bad%%[ =]*}" err.txt || fail "'$bad': the message does not name the option: $(cat err.txt)"
done
for good in .sql "*.sql" ".*" .FDB_1; do
  "$bin/qyv-recover" --format "$good" missing.fdb out >/dev/null 2>err.txt
  [ $? -ne 2 ] || fail "--format '$good' is refused: $(cat err.txt)"
done

# Options after the names and --name=value work; with --quiet only the error is printed.
"$bin/qyv-recover" missing.fdb out --quiet --log=run.log >out.txt 2>err.txt
[ $? -eq 1 ] || fail "a failed recovery does not exit with 1"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "--quiet still shows status: $(cat err.txt)"
[ -s run.log ] || fail "--log=FILE wrote no log"
echo "ok"
