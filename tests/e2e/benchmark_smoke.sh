#!/usr/bin/env bash
# The benchmark's small mode: every workload is made, recovered, rebuilt and timed
# against the engine's tools once, and the table of ratios comes out whole.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
if ! fb_available; then
  echo "skipped: $FB_ENV_ERROR"
  exit 77
fi
for needed in qyv-recover qyv-rebuild; do
  if [ ! -x "$QYV_BIN/$needed" ]; then
    echo "skipped: $QYV_BIN/$needed not built"
    exit 77
  fi
done

out="$(QYV_BIN="$QYV_BIN" bash "$QYV_SOURCE_DIR/tools/benchmark.sh" --smoke 2>&1)"
status=$?
echo "$out" | tail -12
[ "$status" -eq 0 ] || { echo "FAIL: benchmark.sh --smoke ended with $status"; exit 1; }
failures=0
labels="rows:20000 blobs:200 300cols:500 catalog:50 catalog:200"
if [ -n "${QYV_FB4_ROOT:-}" ] && [ -x "$QYV_FB4_ROOT/bin/isql4" ]; then labels="$labels fb4-rows:20000"; fi
for label in $labels; do
  # The workload's line: five times, a bar, four ratios.
  echo "$out" | grep -Eq "^$label +([0-9.]+ +){5}\| +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+$" ||
    { echo "FAIL: no line of figures for $label"; failures=$((failures + 1)); }
done
echo "$out" | grep -q "catalog growth of qyv-recover from 50 to 200 tables: exponent" ||
  { echo "FAIL: no growth exponent"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo PASS
[ "$failures" -eq 0 ]
