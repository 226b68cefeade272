#!/usr/bin/env bash
# Builds everything and runs every test, on a fresh machine too:
#   1. installs the packages the build and the tests need, when they are missing
#      (Debian/Ubuntu, apt-get; needs root or password-less sudo for that step);
#   2. builds the Linux binaries (build/linux, Release) and the 32-bit Windows
#      binaries (build/windows, MinGW cross build);
#   3. makes a private Firebird 4 root for the tests (build/fb4root, see
#      tools/firebird4_root.sh);
#   4. runs the unit and end-to-end tests of the Linux build; the Wine tests use
#      the Windows binaries of build/windows/bin.
# Exits non-zero when a step or a test fails. QYV_JOBS sets the parallelism
# (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")"
root_dir="$(pwd)"
jobs="${QYV_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Packages, by the name dpkg knows them under. The engine packages are used in
# embedded mode only; their server is never started (see install_packages).
packages=(
  cmake make g++
  googletest libgtest-dev
  firebird3.0-server firebird3.0-utils firebird-dev
  mingw-w64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 wine32:i386
  chromium
)

say() { printf '\n=== %s\n' "$*"; }

is_installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    is_installed "$p" || printf '%s\n' "$p"
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo -n "$@"
  else
    echo "test.sh: root is needed to install: ${missing[*]}" >&2
    return 1
  fi
}

install_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "test.sh: not a Debian system; install the build tools yourself" >&2
    return 0
  fi
  mapfile -t missing < <(missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return 0
  say "installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] &&
     [[ " $(dpkg --print-foreign-architectures | tr '\n' ' ') " != *" i386 "* ]]; then
    as_root dpkg --add-architecture i386
  fi
  # The engine's server package starts a server from its postinst. The tests need
  # none (the engine runs embedded), so services are kept from starting while
  # installing, unless this machine already has such a policy.
  local policy=/usr/sbin/policy-rc.d own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Temporary: keep services from starting while test.sh installs.\nexit 101\n' |
      as_root tee "$policy" >/dev/null
    as_root chmod 755 "$policy"
    own_policy=1
    trap 'as_root rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  # Two attempts: a mirror may fail once.
  local status=1 attempt
  for attempt in 1 2; do
    [ "$attempt" -eq 1 ] || { echo "test.sh: retrying the install" >&2; sleep 10; }
    status=0
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null || status=$?
    [ "$status" -eq 0 ] || continue
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
      "${missing[@]}" </dev/null || status=$?
    [ "$status" -ne 0 ] || break
  done
  if [ -n "$own_policy" ]; then
    as_root rm -f "$policy"
    trap - EXIT
  fi
  [ "$status" -eq 0 ] || { echo "test.sh: installing packages failed" >&2; return "$status"; }
  mapfile -t missing < <(missing_packages)
  if [ "${#missing[@]}" -ne 0 ]; then
    echo "test.sh: still missing after install: ${missing[*]}" >&2
    return 1
  fi
}

failures=()

install_packages

say "building Linux (build/linux)"
if cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=Release -DQYV_TESTS=ON \
     -DQYV_WIN_BIN="$root_dir/build/windows/bin" &&
   cmake --build build/linux -j"$jobs"; then
  linux_built=1
else
  linux_built=""
  failures+=("Linux build")
fi

say "building Windows (build/windows)"
if cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=Release \
     -DCMAKE_TOOLCHAIN_FILE="$root_dir/cmake/mingw-i686.cmake" &&
   cmake --build build/windows -j"$jobs"; then
  :
else
  failures+=("Windows build")
fi

# The Firebird 4 engine of the tests: a private root made from the next Debian release's
# packages (tools/firebird4_root.sh), kept across runs in build/fb4root.
fb4_root=""
say "Firebird 4 root (build/fb4root)"
if bash tools/firebird4_root.sh "$root_dir/build/fb4root" "$root_dir/build/linux/bin"; then
  fb4_root="$root_dir/build/fb4root"
else
  failures+=("Firebird 4 root")
fi

if [ -n "$linux_built" ]; then
  say "running the tests"
  if ! QYV_WIN_BIN="$root_dir/build/windows/bin" QYV_FB4_ROOT="$fb4_root" \
       ctest --test-dir build/linux --output-on-failure -j"$jobs" --timeout 1200; then
    failures+=("tests")
  fi
fi

if [ "${#failures[@]}" -ne 0 ]; then
  say "FAILED: ${failures[*]}"
  exit 1
fi
say "all builds and tests passed"
