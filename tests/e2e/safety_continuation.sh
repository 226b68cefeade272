#!/usr/bin/env bash
# Continuation files that a database's header names are outside input. Two-file
# databases that Firebird 3 made: the header of one is patched to name the second file
# of another database in another folder. That database's rows never come out, the
# patched database's own table does; named with --continuation the file is read. A file
# beside the primary that is no continuation file of the database (another page size, a
# primary file, a FIFO) is not read, and a 4 GB sparse continuation file is read no
# further than the page inventory reaches.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$QYV_BIN/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }

work="$(dirname "$(realpath -m "$QYV_BIN")")/test-tmp/safety_continuation-$$"
rm -rf "$work"
mkdir -p "$work/mine" "$work/other"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# two_files DB SECOND TABLE ROWS TEXT: a database of two files (the first 400 pages in
# DB); TABLE holds ROWS rows of TEXT, enough of them to reach the second file.
two_files() {
  fb_isql "" <<SQL >/dev/null || { echo "FAIL: cannot create $1"; exit 1; }
CREATE DATABASE '$1' PAGE_SIZE 4096 LENGTH 400 PAGES FILE '$2' STARTING AT PAGE 401;
CREATE TABLE $3 (ID INTEGER, V VARCHAR(100));
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN
  WHILE (I < $4) DO BEGIN INSERT INTO $3 VALUES (:I, '$5 ' || :I); I = I + 1; END
END^
SET TERM ;^
COMMIT;
SQL
}
two_files "$work/other/o.fdb" "$work/other/o2.fdb" SECRET 30000 TOPSECRET
two_files "$work/mine/m.fdb" "$work/mine/m2.fdb" MINE 50 MINEROW
[ "$(stat -c %s "$work/other/o2.fdb")" -gt 100000 ] || { echo "FAIL: the other database has no second file"; exit 1; }

# name_in_header DB NAME: the header's continuation entry names NAME instead.
name_in_header() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, name = sys.argv[1], sys.argv[2].encode()
with open(path, "r+b") as f:
    page = bytearray(f.read(4096))
    at = 132
    assert page[at] == 2, "no continuation entry"
    last = page[at + 2 + page[at + 1]:][:6]
    assert last[0] == 3
    entries = bytes([2, len(name)]) + name + bytes(last)
    end = struct.unpack_from("<H", page, 66)[0]
    page[at:max(end, at + len(entries))] = bytes(max(end, at + len(entries)) - at)
    page[at:at + len(entries)] = entries
    struct.pack_into("<H", page, 66, at + len(entries))
    f.seek(0)
    f.write(page)
PY
}

# recover NAME [OPTIONS...]: recovers mine/m.fdb into NAME (fresh) with its log.
recover() {
  local name="$1"
  shift
  rm -rf "$work/$name"
  timeout 60 "$QYV_BIN/qyv-recover" --quiet --log "$work/$name.log" "$@" "$work/mine/m.fdb" "$work/$name" \
    >"$work/$name.out" 2>"$work/$name.err"
}
rows_of() { grep -rhE "^INSERT INTO \"?$2\"? " "$work/$1" 2>/dev/null | wc -l; }

# Unpatched: both files of the database are read.
recover whole || fail "whole: $(cat "$work/whole.err")"
[ "$(rows_of whole MINE)" = 50 ] || fail "whole: $(rows_of whole MINE) rows of MINE"

# The header names the other database's second file in its folder.
cp "$work/mine/m.fdb" "$work/mine/m.fdb.orig"
name_in_header "$work/mine/m.fdb" "$work/other/o2.fdb"
recover outside
[ "$(rows_of outside MINE)" = 50 ] || fail "outside: the patched database's own table lost rows: $(rows_of outside MINE)"
! grep -rq TOPSECRET "$work/outside" || fail "outside: rows of the other database came out"
grep -q "outside the folder of the primary file" "$work/outside.log" || fail "outside: the log does not say why"

# Named by the user it is read (here: a file of another database, which is the user's call).
recover named --continuation "$work/other/o2.fdb"
grep -q "Continuation file $work/other/o2.fdb opened" "$work/named.log" ||
  fail "named: the file the user named was not opened: $(grep -i continuation "$work/named.log" | head -3)"

# Files of the same name beside the primary that are no continuation of the database.
name_in_header "$work/mine/m.fdb" "/elsewhere/beside.fdb"
python3 - "$work/mine" <<'PY'
import struct, sys
folder = sys.argv[1]
header = bytearray(open(folder + "/m2.fdb", "rb").read(4096))
def write(name, page, size=8192):
    with open(folder + "/" + name, "wb") as f:
        f.write(page)
        f.truncate(size)
primary = bytearray(header); struct.pack_into("<H", primary, 40, 0)
write("beside-primary.fdb", primary)
small = bytearray(header); struct.pack_into("<H", small, 16, 2048)
write("beside-small.fdb", small)
write("beside-sparse.fdb", header, 4 << 30)
PY
for kind in primary small; do
  cp "$work/mine/beside-$kind.fdb" "$work/mine/beside.fdb" --remove-destination
  recover "beside-$kind"
  grep -q "is not one of this database" "$work/beside-$kind.log" || fail "beside-$kind: the file was taken"
  [ "$(rows_of "beside-$kind" MINE)" = 50 ] || fail "beside-$kind: $(rows_of "beside-$kind" MINE) rows of MINE"
done
rm -f "$work/mine/beside.fdb"
mkfifo "$work/mine/beside.fdb"
recover beside-fifo || fail "beside-fifo: $(cat "$work/beside-fifo.err")"
grep -q "not a regular file" "$work/beside-fifo.log" || fail "beside-fifo: the FIFO was not refused"
rm -f "$work/mine/beside.fdb"

# A sparse 4 GB continuation file with a sound header: read only as far as the database's
# page inventory covers, in a few seconds.
mv "$work/mine/beside-sparse.fdb" "$work/mine/beside.fdb"
start=$(date +%s%N)
recover beside-sparse || fail "beside-sparse: $(cat "$work/beside-sparse.err")"
ms=$((($(date +%s%N) - start) / 1000000))
grep -q "only the [0-9]* pages the page inventory covers are read" "$work/beside-sparse.log" ||
  fail "beside-sparse: the file was not capped: $(grep -i beside "$work/beside-sparse.log" | head -3)"
[ "$ms" -lt 5000 ] || fail "beside-sparse: $ms ms"
echo "sparse 4 GB continuation file: $ms ms"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); files kept in $work"
  exit 1
fi
rm -rf "$work"
echo "continuation files: ok"
