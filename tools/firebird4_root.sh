#!/usr/bin/env bash
# tools/firebird4_root.sh ROOT [UDFDIR]
#
# Makes a private Firebird 4.0 root for the tests, without installing anything on the
# host, and writes the wrappers ROOT/bin/isql4, gbak4, gstat4 (the package's fbstat),
# gfix4 and nbackup4, used like isql-fb, gbak, gstat, gfix and nbackup.
#
#   ROOT    where the root goes; it is made anew unless ROOT/ready names the same packages
#   UDFDIR  optional: a folder from which the engine may load UDF modules (UdfAccess = Restrict)
#
# The packages come from the next Debian release, taken from the mirror that this machine's
# own apt configuration names (no mirror is written here): a private apt configuration in
# ROOT/apt (its own sources list, lists and cache) downloads them with `apt-get download`.
# Why not a plain install: firebird4.0-server-core needs a newer C library than the
# system's. The packages and their libraries (libc6 and its dynamic loader included) are
# extracted with dpkg -x into ROOT/sys, and each tool runs through ROOT/sys's own loader with
# --library-path and --inhibit-cache, so no library of the host is used. The wrappers use the
# embedded engine only (FIREBIRD is the extracted package folder, with its own firebird.conf;
# lock files in ROOT/lock); no server is started.
set -euo pipefail

ROOT=${1:?usage: firebird4_root.sh ROOT [UDFDIR]}
UDFDIR=${2:-}
RELEASE=${QYV_FB4_RELEASE:-trixie}
mkdir -p "$ROOT"
ROOT=$(cd "$ROOT" && pwd)
# The marker names what the root holds; a root of an older form of this script is made anew.
READY="$RELEASE $UDFDIR examples"
if [ -f "$ROOT/ready" ] && [ "$(cat "$ROOT/ready")" = "$READY" ] && [ -x "$ROOT/bin/isql4" ]; then
  echo "firebird4_root.sh: $ROOT is ready"
  exit 0
fi

# The Debian mirror of this machine: the first URI of an entry whose suites name the
# system's own release (deb822 .sources files or one-line sources.list entries).
mirror_of_machine() {
  local codename f
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$codename" '
      /^[ \t]*$/ { if (uri != "" && hit) { print uri; exit } uri = ""; hit = 0; next }
      /^URIs:/    { uri = $2 }
      /^Suites:/  { for (i = 2; i <= NF; i++) if ($i == want) hit = 1 }
      END         { if (uri != "" && hit) print uri }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v want="$codename" '$1 == "deb" {
      n = 2; if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
      if ($(n + 1) == want) { print $n; exit } }' "$f"
  done
}
MIRROR=$(mirror_of_machine | head -1)
[ -n "$MIRROR" ] || { echo "firebird4_root.sh: no Debian mirror in this machine's apt sources" >&2; exit 1; }

APTDIR=$ROOT/apt
rm -rf "$APTDIR"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if [ -f "$keyring" ]; then
  echo "deb [signed-by=$keyring] $MIRROR $RELEASE main" > "$APTDIR/sources.list"
else
  echo "deb $MIRROR $RELEASE main" > "$APTDIR/sources.list"
fi
APTOPT=(-o "Dir::Etc::SourceList=$APTDIR/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache"
        -o Dir::State::Status=/var/lib/dpkg/status -o APT::Sandbox::User=root)
ok=""
for attempt in 1 2 3; do
  if apt-get "${APTOPT[@]}" -q update >"$APTDIR/update.log" 2>&1; then ok=1; break; fi
  sleep 5
done
[ -n "$ok" ] || { tail -5 "$APTDIR/update.log" >&2; exit 1; }

# What the embedded engine and the tools need; the dependency walk below adds the libraries.
# firebird4.0-examples brings the script of the EMPLOYEE sample database
# (ROOT/examples/employee.sql.gz after extraction).
WANT=(firebird4.0-server-core firebird4.0-utils libfbclient2 firebird4.0-common libib-util
      firebird4.0-examples)
# Not needed to run the tools from the root: perl (helper scripts of -common), the firebird-utils
# wrapper scripts (they pull Firebird 3 in), docs.
SKIP=" perl firebird-utils firebird4.0-common-doc "

start=$(date +%s)
rm -rf "$ROOT/debs" "$ROOT/sys" "$ROOT/bin" "$ROOT/lock" "$ROOT/ready" "$ROOT/examples"
mkdir -p "$ROOT/debs" "$ROOT/sys" "$ROOT/bin" "$ROOT/lock"

# Walk Depends/Pre-Depends (first alternative, provider of a virtual package), skipping SKIP; one
# apt-cache call per level of the walk.
declare -A seen=()
frontier=("${WANT[@]}")
pkgs=()
while ((${#frontier[@]})); do
  level=()
  for p in "${frontier[@]}"; do
    p=${p%%:*}
    [[ -n ${seen[$p]:-} || $SKIP == *" $p "* ]] && continue
    seen[$p]=1; pkgs+=("$p"); level+=("$p")
  done
  frontier=()
  ((${#level[@]})) || break
  while read -r d; do frontier+=("$d"); done < <(
    apt-cache "${APTOPT[@]}" depends --no-recommends --no-suggests --no-conflicts --no-breaks \
      --no-replaces --no-enhances "${level[@]}" 2>/dev/null | awk '
      /^ *\|?(Pre)?Depends: / { alt = ($0 ~ /^ *\|/); name = $2
                                if (skip) { skip = alt; virt = 0; next }
                                skip = alt
                                if (name ~ /^</) { virt = 1; next }
                                virt = 0; print name; next }
      /^    [^ ]/ { if (virt) { print $1; virt = 0 } next }')
done
echo "packages (${#pkgs[@]}): ${pkgs[*]}"

ok=""
for attempt in 1 2 3; do
  if ( cd "$ROOT/debs" && apt-get "${APTOPT[@]}" -q download "${pkgs[@]}" ) >"$ROOT/download.log" 2>&1; then
    ok=1; break
  fi
  sleep 5
done
[ -n "$ok" ] || { tail -5 "$ROOT/download.log" >&2; exit 1; }
for f in "$ROOT"/debs/*.deb; do dpkg -x "$f" "$ROOT/sys"; done

# The sample databases' scripts, where the tests look for them.
examples=$(find "$ROOT/sys/usr/share/doc" -type d -path '*firebird4.0*/examples' | head -1)
[ -n "$examples" ] && [ -f "$examples/employee.sql.gz" ] ||
  { echo "no employee.sql.gz in the extracted firebird4.0-examples" >&2; exit 1; }
ln -sfn "$examples" "$ROOT/examples"

# Absolute symlinks (firebird.conf -> /etc/firebird/4.0/...) would point at the host: re-point them.
find "$ROOT/sys" -type l | while read -r l; do
  t=$(readlink "$l")
  case $t in /*) ln -sfn "$ROOT/sys$t" "$l" ;; esac
done

FBDIR=$ROOT/sys/usr/lib/x86_64-linux-gnu/firebird/4.0
BINDIR=$ROOT/sys/usr/lib/firebird/4.0/bin
LOADER=$ROOT/sys/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
[ -x "$LOADER" ] || LOADER=$ROOT/sys/lib64/ld-linux-x86-64.so.2
[ -e "$LOADER" ] || { echo "no dynamic loader in the extracted libc6" >&2; exit 1; }
[ -x "$BINDIR/isql-fb" ] || { echo "no isql-fb in $BINDIR" >&2; exit 1; }

# The FIREBIRD root is the package's own folder, with a firebird.conf of its own in place of the link
# to /etc (a folder of links to it would not do: the engine refuses a plugin whose real path differs
# from the one it asked for, "Actual module name does not match requested").
cp --remove-destination "$(readlink -f "$FBDIR/firebird.conf")" "$FBDIR/firebird.conf"
{ echo
  echo "# firebird4_root.sh: embedded use only"
  if [ -n "$UDFDIR" ]; then echo "UdfAccess = Restrict $UDFDIR"; else echo "UdfAccess = None"; fi
} >> "$FBDIR/firebird.conf"
# Configuration files that the packages' scripts would write (service-port.conf, included by
# firebird.conf) are dangling links here: make them empty files.
for x in "$FBDIR"/*.conf "$FBDIR"/intl/*.conf; do [ -e "$x" ] || { rm -f "$x"; : > "$x"; }; done

LIBDIR=$ROOT/sys/usr/lib/x86_64-linux-gnu
LIBPATH=$LIBDIR:$ROOT/sys/lib/x86_64-linux-gnu:$FBDIR/lib
# The engine dlopens ICU by its unversioned name first; without these links the loader would find the
# host's libicuuc.so (its default folders are searched after --library-path).
for x in "$LIBDIR"/libicu{uc,i18n,data}.so.[0-9]*; do
  case $x in *.so.*.*) ;; *) ln -sfn "$(basename "$x")" "${x%.so.*}.so" ;; esac
done

cat > "$ROOT/bin/fb4env" <<EOF
# sourced by the wrappers
FIREBIRD=$FBDIR FIREBIRD_MSG=$FBDIR FIREBIRD_LOCK=$ROOT/lock FIREBIRD_TMP=$ROOT/lock
export FIREBIRD FIREBIRD_MSG FIREBIRD_LOCK FIREBIRD_TMP
FB4_RUN="$LOADER --inhibit-cache --library-path $LIBPATH"
FB4_BIN=$BINDIR
EOF
for tool in isql-fb:isql4 gbak:gbak4 fbstat:gstat4 gfix:gfix4 nbackup:nbackup4; do
  src=${tool%%:*}; dst=${tool##*:}
  cat > "$ROOT/bin/$dst" <<EOF
#!/bin/sh
# Firebird 4 $src from the private root $ROOT (embedded engine, own loader and libraries).
. "$ROOT/bin/fb4env"
exec \$FB4_RUN "\$FB4_BIN/$src" "\$@"
EOF
  chmod +x "$ROOT/bin/$dst"
done

# Check: create a database, use an ICU collation and a character set of the intl module, and see that
# every library came from the root.
chk=$ROOT/lock/check
rm -f "$chk.fdb"
printf "CREATE DATABASE '%s' USER 'SYSDBA' PASSWORD 'x';\nSELECT MON\$ODS_MAJOR || '.' || MON\$ODS_MINOR FROM MON\$DATABASE;\nSELECT _UTF8 'a' COLLATE UNICODE_CI FROM RDB\$DATABASE;\nSELECT CAST('ok' AS VARCHAR(3) CHARACTER SET WIN1252) FROM RDB\$DATABASE;\n" "$chk.fdb" > "$chk.sql"
( . "$ROOT/bin/fb4env"; LD_DEBUG=libs $FB4_RUN "$FB4_BIN/isql-fb" -q -i "$chk.sql" ) > "$chk.out" 2> "$chk.ld"
grep -q '13\.0' "$chk.out" && grep -q '^ok' "$chk.out" || { echo "check failed: $(grep -v '^ *[0-9]*:' "$chk.ld" | head -3)" >&2; exit 1; }
foreign=$(grep -o 'calling init: .*' "$chk.ld" | awk '{print $3}' | grep -v "^$ROOT/" | sort -u || true)
[ -z "$foreign" ] || { echo "check failed: libraries loaded from the host: $foreign" >&2; exit 1; }
rm -f "$chk.fdb"
echo "check: ODS $(grep -o '13\.[0-9]*' "$chk.out" | head -1) database created, ICU and intl loaded, $(grep -o 'calling init: .*' "$chk.ld" | sort -u | wc -l) shared objects, all from $ROOT"
"$ROOT/bin/isql4" -z </dev/null 2>/dev/null | grep -m1 Version
echo "root: $ROOT ($(du -sh "$ROOT/sys" | cut -f1) extracted, $(du -sh "$ROOT/debs" | cut -f1) of .debs)," \
     "$(($(date +%s) - start)) s; tools: $ROOT/bin/{isql4,gbak4,gstat4,gfix4,nbackup4}"
rm -rf "$ROOT/debs" "$APTDIR/cache"
echo "$READY" > "$ROOT/ready"
