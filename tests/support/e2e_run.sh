# shellcheck shell=bash
# The frame of an end-to-end script (source this file after firebird_env.sh; bash):
#   e2e_need NAME...     skips the script (exit 77) unless every NAME is built in $QYV_BIN
#   e2e_start NAME       a fresh work folder $work under the build's test-tmp, failures=0
#   fail TEXT...         prints a failure and counts it
#   e2e_finish TEXT      exit 1 after failures (the work folder kept), else removes the
#                        folder, prints TEXT and exits 0

e2e_need() {
  local needed
  for needed in "$@"; do
    if [ ! -e "$QYV_BIN/$needed" ]; then
      echo "skipped: $QYV_BIN/$needed not built"
      exit 77
    fi
  done
}

e2e_start() {
  work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/$1-$$"
  rm -rf "$work"
  mkdir -p "$work"
  failures=0
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

e2e_finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s); files kept in $work"
    exit 1
  fi
  rm -rf "$work"
  echo "$1"
  exit 0
}
