#!/usr/bin/env bash
# Recovers a database with the Linux build, building or updating it first.
#   ./recover.sh                 recovers samples/sample.fdb into ./recovered
#                                (in the repository folder)
#   ./recover.sh ARGS...         runs qyv-recover ARGS... (see ./recover.sh --help);
#                                relative paths are taken from the current folder
set -euo pipefail
here="$(pwd)"
repo="$(cd "$(dirname "$0")" && pwd)"
build="$repo/build/linux"
host="$build/bin/qyv-recover"

build_binaries() {
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release
  local targets=(qyv-recover qyvdll vqcmn)
  # The external-function module exists once its sources do.
  if cmake --build "$build" --target help | grep -qw qyv_udf; then targets+=(qyv_udf); fi
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
}

mkdir -p "$repo/build"
if command -v cmake >/dev/null; then
  build_binaries >"$build.log" 2>&1 || {
    cat "$build.log" >&2
    echo "recover.sh: building the Linux binaries failed (log: $build.log)" >&2
    exit 1
  }
elif [ ! -x "$host" ]; then
  echo "recover.sh: cmake is missing; run ./test.sh once to install the build tools" >&2
  exit 1
fi

if [ "$#" -eq 0 ]; then
  cd "$repo"
  exec "$host" samples/sample.fdb recovered
fi
cd "$here"
exec "$host" "$@"
