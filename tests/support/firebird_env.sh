# Engine environment for end-to-end scripts (source this file; bash).
#
# Puts Firebird 3 into embedded mode with a private root, exactly as the C++
# fixture (support/firebird.h) does: FIREBIRD points at <build>/firebird-root
# (symlinks to the installed root plus our own firebird.conf), FIREBIRD_LOCK and
# FIREBIRD_TMP at private folders of the build, so no server is started and
# nothing outside the build folder is changed.
#
# The build folder is the parent of $QYV_BIN (set by ctest), or $QYV_BUILD_DIR.
# After sourcing:
#   fb_available            true when isql-fb and the engine are installed
#   fb_isql DB [ARGS...]    runs isql-fb embedded on DB as SYSDBA, script on stdin,
#                           stopping at the first error (DB may be "" for scripts
#                           that CONNECT or CREATE DATABASE themselves)
#   fb_create DB [PAGE_SIZE [CHARSET]]
#                           creates DB (deleting an existing file) and runs the
#                           script on stdin in it
#   FB_ISQL, FB_GBAK        the engine tools' paths
#   FB_ENV_ERROR            why the engine cannot be used (empty when it can)

FB_ENV_ERROR=""
FB_ISQL="${QYV_ISQL:-$(command -v isql-fb || true)}"
FB_GBAK="$(command -v gbak || true)"
FB_GFIX="$(command -v gfix || true)"

fb__build_dir() {
  if [ -n "${QYV_BUILD_DIR:-}" ]; then
    printf '%s\n' "$QYV_BUILD_DIR"
  elif [ -n "${QYV_BIN:-}" ]; then
    dirname "${QYV_BIN%/}"
  else
    return 1
  fi
}

fb__installed_root() {
  if [ -n "${QYV_FIREBIRD_INSTALL:-}" ]; then
    printf '%s\n' "$QYV_FIREBIRD_INSTALL"
    return 0
  fi
  local root
  for root in /usr/lib/x86_64-linux-gnu/firebird/3.0 /usr/lib/i386-linux-gnu/firebird/3.0 \
              /usr/lib/aarch64-linux-gnu/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
    if [ -e "$root/plugins/libEngine12.so" ]; then
      printf '%s\n' "$root"
      return 0
    fi
  done
  return 1
}

# Must stay byte for byte what the C++ fixture writes, or the two keep rewriting it.
fb__config_text() {
  printf '%s\n' \
    "# Private configuration of the test engine: embedded only, nothing outside" \
    "# the build folder is used or changed." \
    "Providers = Engine12" \
    "ServerMode = Super" \
    "UdfAccess = Restrict $1/bin"
}

fb__make_root() {
  local build="$1" installed="$2" root="$1/firebird-root"
  # A root of an older build linked its intl folder; it is made anew.
  [ -L "$root/intl" ] && rm -rf "$root"
  if [ ! -d "$root" ]; then
    local temp="$root.tmp.$$" entry
    rm -rf "$temp"
    mkdir -p "$temp/intl" || return 1
    for entry in "$installed"/*; do
      case "$(basename "$entry")" in firebird.conf | intl) continue ;; esac
      ln -s "$entry" "$temp/$(basename "$entry")" || return 1
    done
    # The engine loads its character-set module only as a file of its own root.
    for entry in "$installed"/intl/*; do
      cp "$(realpath "$entry")" "$temp/intl/" || return 1
    done
    fb__config_text "$build" >"$temp/firebird.conf" || return 1
    # Another test may have been faster; then its folder is used.
    mv -T "$temp" "$root" 2>/dev/null || rm -rf "$temp"
  fi
  if [ "$(cat "$root/firebird.conf" 2>/dev/null)" != "$(fb__config_text "$build")" ]; then
    fb__config_text "$build" >"$root/firebird.conf.tmp.$$" &&
      mv -f "$root/firebird.conf.tmp.$$" "$root/firebird.conf"
  fi
  [ -d "$root" ]
}

fb__setup() {
  local build installed
  if [ -z "$FB_ISQL" ]; then
    FB_ENV_ERROR="isql-fb not found (install firebird3.0-utils)"
    return
  fi
  if ! installed="$(fb__installed_root)"; then
    FB_ENV_ERROR="Firebird 3 engine not installed (install firebird3.0-server-core)"
    return
  fi
  if ! build="$(fb__build_dir)"; then
    FB_ENV_ERROR="neither QYV_BIN nor QYV_BUILD_DIR is set"
    return
  fi
  mkdir -p "$build/firebird-lock" "$build/firebird-tmp"
  if ! fb__make_root "$build" "$installed"; then
    FB_ENV_ERROR="cannot make $build/firebird-root"
    return
  fi
  export FIREBIRD="$build/firebird-root"
  export FIREBIRD_LOCK="$build/firebird-lock"
  export FIREBIRD_TMP="$build/firebird-tmp"
  export ISC_USER=SYSDBA
  unset ISC_PASSWORD
}
fb__setup

fb_available() {
  [ -z "$FB_ENV_ERROR" ]
}

# Runs the isql program $1 on DB ($2; "" for scripts that CONNECT or CREATE DATABASE
# themselves) as SYSDBA, script on stdin, stopping at the first error.
fb__run_isql() {
  local isql="$1" db="$2"
  shift 2
  if [ -n "$db" ]; then
    "$isql" -q -b -sqldialect 3 -user SYSDBA "$@" "$db"
  else
    "$isql" -q -b -sqldialect 3 -user SYSDBA "$@"
  fi
}

# Creates DB ($3, an existing file is deleted) through the isql function $1, with the
# CREATE DATABASE options $2 before its page size, and runs the script on stdin in it.
fb__create_with() {
  local run="$1" options="$2" db="$3" page_size="${4:-8192}" charset="${5:-NONE}" quoted
  rm -f "$db"
  quoted="'${db//\'/\'\'}'"
  { printf "CREATE DATABASE %s%s PAGE_SIZE %s DEFAULT CHARACTER SET %s;\n" \
      "$quoted" "$options" "$page_size" "$charset"
    cat
    printf '\nCOMMIT;\n'
  } | "$run" ""
}

fb_isql() {
  if [ -n "$FB_ENV_ERROR" ]; then
    echo "fb_isql: $FB_ENV_ERROR" >&2
    return 1
  fi
  fb__run_isql "$FB_ISQL" "$@"
}

fb_create() {
  fb__create_with fb_isql "" "$@"
}

export -f fb__run_isql fb__create_with fb_isql fb_create fb_available
export FB_ISQL FB_GBAK FB_GFIX FB_ENV_ERROR

# Firebird 4 from the private root of tools/firebird4_root.sh ($QYV_FB4_ROOT, set by
# test.sh). The wrappers set the engine's environment themselves (embedded only).
#   fb4_available             true when the root is there
#   fb4_isql DB [ARGS...]     like fb_isql, with the Firebird 4 isql
#   fb4_create DB [PAGE_SIZE [CHARSET]]   like fb_create, on Firebird 4
#   FB4_BIN                   folder of isql4, gbak4, gstat4, gfix4, nbackup4
FB4_BIN="${QYV_FB4_ROOT:+$QYV_FB4_ROOT/bin}"

fb4_available() {
  [ -n "$FB4_BIN" ] && [ -x "$FB4_BIN/isql4" ]
}

fb4_isql() {
  fb4_available || { echo "fb4_isql: no Firebird 4 root (QYV_FB4_ROOT)" >&2; return 1; }
  fb__run_isql "$FB4_BIN/isql4" "$@"
}

fb4_create() {
  fb__create_with fb4_isql " USER 'SYSDBA'" "$@"
}
