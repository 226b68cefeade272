#!/usr/bin/env bash
# The SQL reading of the project held against the real isql 3 and isql 4 on generated
# scripts (tests/support/lexer_differential.py): the SHELL statements each isql runs must
# be those the rebuild tool's script reader finds, and a source that the source check
# finds clean must run none of the SHELL statements it holds.
#   QYV_LEXER_CASES   scripts to generate (default 300)
#   QYV_LEXER_SECONDS generate for this long instead (a long run)
#   QYV_LEXER_SEED    the generator's seed (default 1)
set -u
: "${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
e2e_need qyv-test-sql
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }
e2e_start lexer_isql_generated
mkdir -p "$work/run"

isqls=(--isql "fb3=$FB_ISQL=$work/fb3.fdb")
fb_create "$work/fb3.fdb" </dev/null >"$work/create3.log" 2>&1 || { cat "$work/create3.log" >&2; exit 1; }
if fb4_available; then
  isqls+=(--isql "fb4=$FB4_BIN/isql4=$work/fb4.fdb")
  fb4_create "$work/fb4.fdb" </dev/null >"$work/create4.log" 2>&1 || { cat "$work/create4.log" >&2; exit 1; }
else
  echo "note: no Firebird 4 root (QYV_FB4_ROOT); isql 3 only"
fi

python3 "$QYV_SOURCE_DIR/tests/support/lexer_differential.py" --reader "$QYV_BIN/qyv-test-sql" "${isqls[@]}" \
  --work "$work/run" --cases "${QYV_LEXER_CASES:-300}" --seconds "${QYV_LEXER_SECONDS:-0}" \
  --seed "${QYV_LEXER_SEED:-1}" || fail "isql and the reader differ (the scripts are in $work/run)"
e2e_finish PASS
