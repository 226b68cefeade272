#!/usr/bin/env bash
# Recovers a database with the Linux build, building or updating it first (qyv-recover,
# the plug-in and its companion library, qyv-rebuild and the external-function module).
#   ./recover.sh                 recovers samples/sample.fdb into ./recovered
#                                (in the repository folder)
#   ./recover.sh ARGS...         runs qyv-recover ARGS... (see ./recover.sh --help);
#                                relative paths are taken from the current folder
# On a Debian or Ubuntu machine without the build tools it installs them first with
# apt-get (root or password-less sudo), as ./test.sh does.
set -euo pipefail
here="$(pwd)"
repo="$(cd "$(dirname "$0")" && pwd)"
build="$repo/build/linux"
host="$build/bin/qyv-recover"

# What the build needs, by the names dpkg knows them under (firebird-dev: the engine's
# headers of the external-function module).
packages=(cmake make g++ firebird-dev)

install_build_tools() {
  command -v dpkg-query >/dev/null || return 0
  local p missing=()
  for p in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "recover.sh: root is needed to install: ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "recover.sh: installing ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null >&2
}

build_binaries() {
  # Without the test framework: a fresh machine needs only the build tools.
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQYV_TESTS=OFF
  local targets=(qyv-recover qyvdll vqcmn qyv-rebuild) listed
  # The external-function module exists once its sources do. The whole list is read
  # first: grep -q on a pipe would stop the writer early (SIGPIPE), which pipefail
  # takes for a failure.
  listed="$(cmake --build "$build" --target help)"
  if grep -qw qyv_udf <<<"$listed"; then targets+=(qyv_udf); fi
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
}

mkdir -p "$repo/build"
install_build_tools || {
  [ -x "$host" ] || exit 1
  echo "recover.sh: using the binaries built before" >&2
}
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
  # The sample's folder of an earlier run is replaced (only the files that run wrote).
  exec "$host" --overwrite samples/sample.fdb recovered
fi
cd "$here"
exec "$host" "$@"
