#!/usr/bin/env bash
# A bounded fuzz run of the whole recovery path: builds the libFuzzer targets (clang,
# ASan and UBSan) in a build folder of its own, makes the base databases with the engine
# (the inputs are patches to them, a few bytes each), and fuzzes the recovery for
# QYV_FUZZ_SECONDS (90 by default) and the SQL lexer for a tenth of that. Any crash, sanitizer report, hang
# over 10 s, allocation over 1 GB, or rebuild folder larger than the target allows fails
# the test; the input that did it is kept in the work folder.
# A longer run: QYV_FUZZ_SECONDS=3600 QYV_FUZZ_JOBS=2 with the same command (see README).
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
src="${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}"
source "$src/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
command -v clang++ >/dev/null || { echo "skipped: clang++ is not installed"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
fuzz_build="${QYV_FUZZ_BUILD:-$build/fuzz-build}"
work="$build/test-tmp/fuzz_recovery.$$"
seconds="${QYV_FUZZ_SECONDS:-90}"
jobs="${QYV_FUZZ_JOBS:-1}"
rm -rf "$work"
mkdir -p "$work/bases" "$work/corpus" "$work/found" "$work/tmp" "$work/lexer"
die() { echo "FAIL: $*" >&2; exit 1; }

cmake -S "$src" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQYV_FUZZ=ON -DQYV_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; die "the fuzz build cannot be configured"; }
cmake --build "$fuzz_build" -j4 --target qyv_fuzz_recover qyv_fuzz_lexer vqcmn >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log" >&2; die "the fuzz target does not build"; }

bash "$src/tests/fuzz/make_corpus.sh" "$work/bases" || die "the base databases cannot be made"
# One seed per base: the base unchanged.
count=$(ls "$work/bases" | wc -l)
for ((i = 0; i < count; i++)); do printf "\\x$(printf %02x "$i")" >"$work/corpus/base$i"; done

export QYV_FUZZ_BASES="$work/bases"
export QYV_FUZZ_TMP="$work/tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-max_allocation_size_mb=512:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$work"
# -malloc_limit_mb catches a run that allocates beyond what the input justifies.
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -malloc_limit_mb=1024
      -max_len=65536 -artifact_prefix="$work/found/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  args+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
fi
"$fuzz_build/bin/qyv_fuzz_recover" "${args[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1
status=$?
grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$work/fuzz.log" | tail -3
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/found")" ]; then
  tail -60 "$work/fuzz.log" >&2
  die "the fuzzer found a fault (status $status); inputs kept in $work/found"
fi

# The lexer: tokens that cover the text, the same tokens for a text read in pieces, a
# clean source that stays inside its statement.
"$fuzz_build/bin/qyv_fuzz_lexer" -max_total_time=$((seconds / 10 + 1)) -max_len=4096 \
  -artifact_prefix="$work/found/" -print_final_stats=1 "$work/lexer" >"$work/lexer.log" 2>&1
status=$?
grep -E "stat::number_of_executed_units" "$work/lexer.log" | tail -1
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/found")" ]; then
  tail -40 "$work/lexer.log" >&2
  die "the lexer fuzzer found a fault (status $status); inputs kept in $work/found"
fi
rm -rf "$work"
echo "PASS: fuzzed for $seconds s"
