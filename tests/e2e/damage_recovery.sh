#!/usr/bin/env bash
# Recovery of damaged databases: for each kind of damage in the table below, a copy
# of a database that Firebird 3 made is damaged and recovered with qyv-recover. Every
# run must end by itself within the time bound with an ordinary exit status (5 with a
# line saying what was lost, 1 with a result code when nothing could be recovered, or
# 4 saying that not one user table could be read; 0 only where the damage took
# nothing), without a signal, a sanitizer
# report or a large memory peak; and where the damage hits only user data, exactly the
# rows held by the damaged pages may be missing:
#   - a damaged data page of ITEMS loses the rows the engine stored on that page
#     (found by their RDB$DB_KEY) and no other row; no row is written twice;
#   - a damaged fragment chain of NOTES loses the row it belongs to and no other;
#   - a damaged blob keeps its row;
#   - a file cut after the pages of ITEMS keeps every row of ITEMS;
#   - a zeroed header page, or a wrong page size in it, keeps every row.
# Run it with QYV_BIN of a sanitizer build to run the same cases under the sanitizers.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

# A sanitizer report must not pass for exit status 1, and an absurd allocation must be
# a report, not a slow success.
export ASAN_OPTIONS="${ASAN_OPTIONS:-exitcode=86:max_allocation_size_mb=256:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:exitcode=87:print_stacktrace=1}"

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/damage_recovery.$$"
rm -rf "$work"
mkdir -p "$work"
keep_on_failure() { [ "$1" -eq 0 ] && rm -rf "$work" || echo "files kept in $work" >&2; }
trap 'keep_on_failure $?' EXIT
die() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# ---------------------------------------------------------------------------
# The database: ITEMS fills a dozen data pages with short rows; NOTES has rows longer
# than a page (fragment chains over orphan pages), text blobs inside the record and on
# blob pages, and binary blobs on pages; SMALLT is a small table on a few pages.
fb_create "$work/base.fdb" 4096 >create.log 2>&1 <<'SQL' || { cat create.log >&2; die "the engine could not create the database"; }
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), QTY INTEGER, PRICE NUMERIC(12,2));
CREATE TABLE NOTES (ID INTEGER NOT NULL, TXT VARCHAR(16000), MEMO BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE BINARY);
CREATE TABLE SMALLT (ID INTEGER, CODE CHAR(10));
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 600) DO BEGIN
    INSERT INTO ITEMS VALUES (:I, 'item number ' || :I || ' ' || LPAD('', MOD(:I, 40), 'x'), :I * 3, :I * 1.25);
    I = I + 1;
  END
  I = 1;
  WHILE (I <= 300) DO BEGIN
    INSERT INTO NOTES VALUES (:I,
      IIF(MOD(:I, 3) = 0, LPAD('', 12000, 'L' || :I), 'short ' || :I),
      IIF(MOD(:I, 2) = 0, LPAD('', 9000, 'memo' || :I), 'tiny memo ' || :I),
      IIF(MOD(:I, 5) = 0, LPAD('', 20000, 'raw' || :I), NULL));
    INSERT INTO SMALLT VALUES (:I, 'C' || :I);
    I = I + 1;
  END
END^
SET TERM ;^
SQL

# Where the engine put each row (ID and RDB$DB_KEY), and the tables' relation ids.
for table in ITEMS NOTES; do
  echo "SELECT ID, RDB\$DB_KEY FROM $table;" | fb_isql "$work/base.fdb" >"keys_$table.out" 2>&1 ||
    { cat "keys_$table.out" >&2; die "cannot read the record numbers of $table"; }
done
echo "SELECT RDB\$RELATION_NAME, RDB\$RELATION_ID FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('ITEMS', 'NOTES');" |
  fb_isql "$work/base.fdb" >ids.out 2>&1 || { cat ids.out >&2; die "cannot read the relation ids"; }

# ---------------------------------------------------------------------------
# The table of damage kinds: kind, then what must hold of the rows.
#   exact     ITEMS keeps every row except those on the damaged pages, each once, and
#             none of the damaged pages; NOTES and SMALLT are whole
#   survive   ITEMS keeps every row not on the damaged page (every row when the
#             damage takes none), each once; garbage may add rows; NOTES and SMALLT
#             are whole
#   notes     ITEMS and SMALLT are whole; NOTES loses the damaged row and no other
#   blobs     every table is whole (a damaged blob becomes NULL or partly zero)
#   whole     every table is whole (the damage lies outside the tables' pages)
#   items     ITEMS is whole (the damage lies after its pages)
#   ends      an ordinary end; nothing about the rows
cat >cases.txt <<'CASES'
zero_data_page          exact
garbage_data_page       survive
garbage_whole_page      survive
slots_off_page          exact
empty_slot_array        exact
slot_count_huge         survive
slots_past_capacity     survive
duplicate_sequence      exact
ff_user_pages           exact
fragment_self_loop      notes
fragment_back_to_head   notes
fragment_page_zeroed    notes
fragment_next_off_file  notes
blob_vector_repeats     blobs
blob_absurd_length      blobs
blob_page_absurd_used   blobs
blob_vector_off_file    blobs
blob_in_record_absurd   blobs
truncated               items
zero_header             whole
header_page_size_1024   whole
header_page_size_32768  whole
zero_catalog_page       ends
zero_formats_page       ends
ff_every_7th_page       ends
ff_all_but_header       ends
CASES

# ---------------------------------------------------------------------------
# Page surgery, the runs and the checks.
cat >damage.py <<'PY'
import os, random, re, struct, subprocess, sys, time

PAGE = 4096
PER_PAGE = (PAGE - 28) // 17   # records per data page
RELATION_FIELDS, FORMATS = 5, 8
BIN, TIME_BOUND, MEMORY_BOUND_KB = os.environ["QYV_BIN"], 60, 512 * 1024

def u16(b, at): return struct.unpack_from("<H", b, at)[0]
def u32(b, at): return struct.unpack_from("<I", b, at)[0]

def relation_ids():
    ids = {}
    for line in open("ids.out"):
        f = line.split()
        if len(f) == 2 and f[1].isdigit(): ids[f[0]] = int(f[1])
    return ids["ITEMS"], ids["NOTES"]

def record_numbers(table):
    """ID -> record number. RDB$DB_KEY holds the relation id, then the record number
    plus one, little-endian."""
    keys = {}
    for line in open("keys_%s.out" % table):
        f = line.split()
        if len(f) == 2 and f[0].isdigit() and re.fullmatch("[0-9A-F]{16}", f[1]):
            keys[int(f[0])] = struct.unpack("<I", bytes.fromhex(f[1][8:]))[0] - 1
    return keys

ITEMS, NOTES = relation_ids()
KEYS = {"ITEMS": record_numbers("ITEMS"), "NOTES": record_numbers("NOTES")}
assert len(KEYS["ITEMS"]) == 600 and len(KEYS["NOTES"]) == 300, "record numbers not read"

class Db:
    def __init__(self, path): self.b = bytearray(open(path, "rb").read())
    def count(self): return len(self.b) // PAGE
    def page(self, n): return memoryview(self.b)[n * PAGE:(n + 1) * PAGE]
    def data_pages(self, relation):
        """(sequence, page) of the relation's data pages that are not orphans."""
        return sorted((u32(self.b, n * PAGE + 16), n) for n in range(self.count())
                      if self.b[n * PAGE] == 5 and u16(self.b, n * PAGE + 20) == relation
                      and not self.b[n * PAGE + 1] & 1)
    def records(self, relation):
        """(page, slot, offset, length, flags) of the records on the relation's pages."""
        for _, n in self.data_pages(relation):
            p = self.page(n)
            for s in range(u16(p, 22)):
                off, length = u16(p, 24 + 4 * s), u16(p, 26 + 4 * s)
                if length and off + length <= PAGE: yield n, s, off, length, u16(p, off + 10)
    def middle_page(self, relation):
        pages = self.data_pages(relation)
        return pages[len(pages) // 2]

def page_records(sequence):
    return range(sequence * PER_PAGE, (sequence + 1) * PER_PAGE)

def damage(kind, db):
    """Damages db in place; returns the record numbers whose rows it may take."""
    rnd = random.Random(kind)
    lost = []
    if kind == "zero_data_page":
        seq, n = db.middle_page(ITEMS)
        db.page(n)[:] = bytes(PAGE)
        lost += page_records(seq)
    elif kind == "garbage_data_page":
        # The page keeps its type, sequence and relation, so the readers go into it.
        seq, n = db.middle_page(ITEMS)
        db.page(n)[22:] = rnd.randbytes(PAGE - 22)
        lost += page_records(seq)
    elif kind == "garbage_whole_page":
        seq, n = db.middle_page(ITEMS)
        db.page(n)[:] = rnd.randbytes(PAGE)
        lost += page_records(seq)
    elif kind == "slots_off_page":
        seq, n = db.middle_page(ITEMS)
        p = db.page(n)
        patterns = [(PAGE - 4, 200), (0xFFFF, 0xFFFF), (10, 0xFFF0), (u16(p, 24), 0xFFFF),
                    (PAGE - 13, 13), (PAGE, 1), (3, 40)]
        for s in range(u16(p, 22)):
            struct.pack_into("<HH", p, 24 + 4 * s, *patterns[s % len(patterns)])
        lost += page_records(seq)
    elif kind == "empty_slot_array":
        # The page says it holds nothing: the pages after it are still read.
        seq, n = db.middle_page(ITEMS)
        struct.pack_into("<H", db.page(n), 22, 0)
        lost += page_records(seq)
    elif kind == "slot_count_huge":
        seq, n = db.middle_page(ITEMS)
        struct.pack_into("<H", db.page(n), 22, 0xFFFF)
    elif kind == "slots_past_capacity":
        # The slot array runs past the most records a page can number, and the slots
        # there repeat slots of the page: the engine numbers none of them, so none may
        # hand out a row a second time.
        seq, n = db.middle_page(ITEMS)
        p = db.page(n)
        count = u16(p, 22)
        last = PAGE // 15
        assert min(u16(p, 24 + 4 * s) for s in range(count) if u16(p, 26 + 4 * s)) >= 24 + 4 * last, \
            "the longer slot array would overwrite records"
        struct.pack_into("<H", p, 22, last)
        for s in range(count, last):
            entry = (0, 0) if s < PER_PAGE else (u16(p, 24 + 4 * (s - PER_PAGE)), u16(p, 26 + 4 * (s - PER_PAGE)))
            struct.pack_into("<HH", p, 24 + 4 * s, *entry)
    elif kind == "duplicate_sequence":
        # A copy of one page over another page of the table: its sequence appears twice,
        # the overwritten page's rows are gone and the copied rows appear once.
        pages = db.data_pages(ITEMS)
        (_, source), (seq, n) = pages[2], pages[len(pages) // 2]
        db.page(n)[:] = bytes(db.page(source))
        lost += page_records(seq)
    elif kind == "ff_user_pages":
        for seq, n in db.data_pages(ITEMS):
            db.page(n)[:] = b"\xff" * PAGE
            lost += page_records(seq)
    elif kind.startswith("fragment_"):
        heads = [r for r in db.records(NOTES) if r[4] & 0xFF in (0x08, 0x28, 0x48)]
        n, s, off, length, flags = heads[len(heads) // 2]
        p = db.page(n)
        nxt, line = u32(p, off + 16), u16(p, off + 20)
        if kind == "fragment_self_loop":
            struct.pack_into("<IH", p, off + 16, n, s)
        elif kind == "fragment_next_off_file":
            struct.pack_into("<IH", p, off + 16, 0xFFFFFFF0, 0xFFFF)
        elif kind == "fragment_page_zeroed":
            db.page(nxt)[:] = bytes(PAGE)
        else:
            q = db.page(nxt)
            f_off = u16(q, 24 + 4 * line)
            # The fragment claims a continuation that leads back to the head.
            struct.pack_into("<H", q, f_off + 10, u16(q, f_off + 10) | 0x08)
            struct.pack_into("<IH", q, f_off + 16, n, s)
        lost.append(u32(p, 16) * PER_PAGE + s)
    elif kind.startswith("blob_"):
        if kind == "blob_in_record_absurd":
            blobs = [r for r in db.records(NOTES) if r[4] & 0xFF == 0x10]
        else:
            blobs = [r for r in db.records(NOTES) if r[4] & 0xFF == 0x50 and db.page(r[0])[r[2] + 12] == 1]
        assert blobs, kind
        for n, s, off, length, flags in blobs[::7]:
            p = db.page(n)
            vector, entries = off + 28, (length - 28) // 4
            if kind == "blob_vector_repeats":
                for i in range(entries): struct.pack_into("<I", p, vector + 4 * i, u32(p, vector))
            elif kind == "blob_absurd_length":
                struct.pack_into("<I", p, off + 4, 0xFFFFFFFE)     # highest page sequence
                struct.pack_into("<I", p, off + 20, 0xFFFFFFF0)    # total length
            elif kind == "blob_page_absurd_used":
                for i in range(entries):
                    q = db.page(u32(p, vector + 4 * i) % db.count())
                    struct.pack_into("<H", q, 24, 0xFFFF if i % 2 else PAGE)
            elif kind == "blob_vector_off_file":
                for i in range(entries):
                    struct.pack_into("<I", p, vector + 4 * i, [0xFFFFFFFF, db.count() + i, 0, 1][i % 4])
            else:
                struct.pack_into("<I", p, off + 16, 0xFFFFFFFF)    # segment count
                struct.pack_into("<I", p, off + 20, 0xFFFFFFFF)    # total length
                struct.pack_into("<H", p, off + 28, 0xFFFF)        # first segment length
    elif kind == "truncated":
        # Cut in the middle of a page, after the last page of ITEMS.
        last = max(n for _, n in db.data_pages(ITEMS))
        del db.b[max(last + 1, db.count() // 2) * PAGE + 1234:]
    elif kind == "zero_header":
        db.page(0)[:] = bytes(PAGE)
    elif kind == "header_page_size_1024":
        struct.pack_into("<H", db.page(0), 16, 1024)
    elif kind == "header_page_size_32768":
        struct.pack_into("<H", db.page(0), 16, 32768)
    elif kind in ("zero_catalog_page", "zero_formats_page"):
        seq, n = db.middle_page(RELATION_FIELDS if kind == "zero_catalog_page" else FORMATS)
        db.page(n)[:] = bytes(PAGE)
    elif kind == "ff_every_7th_page":
        for n in range(1, db.count(), 7): db.page(n)[:] = b"\xff" * PAGE
    elif kind == "ff_all_but_header":
        db.b[PAGE:] = b"\xff" * (len(db.b) - PAGE)
    else:
        raise SystemExit("unknown damage " + kind)
    return set(lost)

# Damage that leaves a page as a sound file can have it: a data page without slots is one
# the engine keeps listed after its records went. Its rows are lost unseen.
LOOKS_WHOLE = {"empty_slot_array"}

def resident_peak(pid):
    """The process's peak resident memory so far in kB (0 once it has exited)."""
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmHWM:"): return int(line.split()[1])
    except OSError:
        pass
    return 0

def run(kind):
    """Recovers kind.fdb; (status, seconds, peak kB). status: an exit code, "timeout"
    or "signal N". The peak is sampled while the recovery runs (the peak of its own
    memory, not what it inherited from this process)."""
    start = time.monotonic()
    peak = 0
    with open(kind + ".stdout", "wb") as out, open(kind + ".stderr", "wb") as err:
        child = subprocess.Popen([BIN + "/qyv-recover", kind + ".fdb", "out_" + kind, "--log", kind + ".log"],
                                 stdout=out, stderr=err)
        try:
            while True:
                peak = max(peak, resident_peak(child.pid))
                try:
                    code = child.wait(timeout=0.002)
                    break
                except subprocess.TimeoutExpired:
                    if time.monotonic() - start > TIME_BOUND:
                        child.kill()
                        child.wait()
                        return "timeout", time.monotonic() - start, peak
        finally:
            if child.poll() is None: child.kill()
    status = "signal %d" % -code if code < 0 else code
    return status, time.monotonic() - start, peak

def recovered(kind, table):
    """IDs of the rows the scripts insert into table, repeats kept."""
    ids = []
    insert = re.compile(r'INSERT INTO "?%s"? \([^)]*\) VALUES \((-?\d+),' % table)
    folder = "out_" + kind
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".sql"):
            ids += [int(m.group(1)) for m in map(insert.match, open(os.path.join(folder, name), errors="replace")) if m]
    return ids

def check_rows(kind, expect, lost, problems):
    def ids_of(table, records):
        return {i for i, r in KEYS[table].items() if r in records}
    def whole(table, rows, missing_allowed=frozenset()):
        got = recovered(kind, table)
        missing = sorted(set(rows) - set(got) - set(missing_allowed))
        if missing: problems.append("%s: rows missing: %s" % (table, missing[:8]))
        twice = sorted({i for i in got if got.count(i) > 1})
        if twice: problems.append("%s: rows written twice: %s" % (table, twice[:8]))
        return got
    items, notes, smallt = set(KEYS["ITEMS"]), set(KEYS["NOTES"]), range(1, 301)
    if expect in ("exact", "survive"):
        gone = ids_of("ITEMS", lost)
        if lost and not gone: problems.append("the damaged pages held no row of ITEMS (the test picked the wrong page)")
        got = whole("ITEMS", items - gone)
        if expect == "exact" and gone & set(got):
            problems.append("ITEMS: rows of the damaged pages still written: %s" % sorted(gone & set(got))[:8])
        whole("NOTES", notes)
        whole("SMALLT", smallt)
    elif expect == "notes":
        gone = ids_of("NOTES", lost)
        if len(gone) != 1: problems.append("the damaged record is no row of NOTES (the test picked the wrong one)")
        whole("ITEMS", items)
        whole("NOTES", notes, gone)
        whole("SMALLT", smallt)
    elif expect in ("blobs", "whole"):
        whole("ITEMS", items)
        whole("NOTES", notes)
        whole("SMALLT", smallt)
    elif expect == "items":
        whole("ITEMS", items)

def main():
    cases = [line.split() for line in open("cases.txt") if line.strip()]
    failures = 0
    started = time.monotonic()
    print("%-24s %-9s %7s %8s %6s %6s %6s" % ("kind", "status", "seconds", "peak-kB", "ITEMS", "NOTES", "SMALLT"))
    for kind, expect in cases:
        db = Db("base.fdb")
        lost = damage(kind, db)
        open(kind + ".fdb", "wb").write(db.b)
        status, seconds, peak = run(kind)
        problems = []
        stderr = open(kind + ".stderr", errors="replace").read()
        if status == "timeout":
            problems.append("no end within %d s" % TIME_BOUND)
        elif status not in (0, 1, 4, 5):
            problems.append("exit status %s" % status)
        elif status == 5 and not re.search(r"^qyv-recover: completed with losses: ", stderr, re.M):
            problems.append("exit 5 without the line that says what was lost")
        elif status == 0 and lost and kind not in LOOKS_WHOLE:
            problems.append("exit 0 although the damage took rows")
        elif status == 1 and not re.search(r"^qyv-recover: error -\d+: ", stderr, re.M):
            problems.append("exit 1 without a result code")
        elif status == 4 and not re.search(r"^qyv-recover: not one user table could be read", stderr, re.M):
            problems.append("exit 4 without saying that no user table was read")
        report = [l for l in stderr.splitlines() if re.search(r"Sanitizer|runtime error|^ +#\d+ ", l)]
        if report: problems.append("sanitizer report:\n    " + "\n    ".join(report[:12]))
        if peak > MEMORY_BOUND_KB: problems.append("peak memory %d kB" % peak)
        if expect != "ends" and status in (0, 5):
            check_rows(kind, expect, lost, problems)
        elif expect != "ends" and not problems:
            problems.append("damage of user data ended the run: " + stderr.strip().splitlines()[-1])
        print("%-24s %-9s %7.2f %8s %6d %6d %6d" % (kind, status, seconds, peak, len(recovered(kind, "ITEMS")),
                                                    len(recovered(kind, "NOTES")), len(recovered(kind, "SMALLT"))))
        for problem in problems: print("FAIL: %s: %s" % (kind, problem))
        failures += bool(problems)
    print("%d damage kinds in %.1f s, %d failed" % (len(cases), time.monotonic() - started, failures))
    return 1 if failures else 0

sys.exit(main())
PY
QYV_BIN="$bin" python3 damage.py
status=$?

# ---------------------------------------------------------------------------
# Damaged text of a UTF8 column: one byte of a stored value becomes 0xFF (the engine
# would drop it and the byte after it unseen), another value gets a lead byte of a
# four-byte sequence, and an emoji's lead byte turns it into a code point above
# U+10FFFF (the engine refuses the whole row). Every row must reach the rebuilt
# database, with U+FFFD where the damage was, and count as damaged.
fb_create "$work/utf8.fdb" 4096 UTF8 >utf8_create.log 2>&1 <<'SQL' || { cat utf8_create.log >&2; die "the engine could not create the UTF8 database"; }
CREATE TABLE WORDS (ID INTEGER NOT NULL, W VARCHAR(12) CHARACTER SET UTF8, C CHAR(3) CHARACTER SET UTF8);
COMMIT;
INSERT INTO WORDS VALUES (1, 'Привет', 'Жук');
INSERT INTO WORDS VALUES (2, 'Здравствуйте', 'Юла');
INSERT INTO WORDS VALUES (3, 'plain', 'abc');
INSERT INTO WORDS VALUES (4, 'ok 😀 end', 'ñ');
SQL
python3 - "$work/utf8.fdb" <<'PY' || die "the UTF8 values were not found in the file"
import sys
path = sys.argv[1]
b = bytearray(open(path, "rb").read())
for text, at, byte in (("Привет", 2, 0xFF), ("Здравствуйте", 5, 0xF4), ("ok 😀 end", 3, 0xF4)):
    where = b.find(text.encode())
    assert where > 0 and b.find(text.encode(), where + 1) < 0, text
    b[where + at] = byte
open(path, "wb").write(b)
PY
"$bin/qyv-recover" utf8.fdb out_utf8 --log utf8.log >utf8.stdout 2>utf8.stderr
[ $? -eq 5 ] || { cat utf8.stderr >&2; die "utf8: the recovery did not end with 5 (completed with losses)"; }
[ "$(grep -c "One or more fields were not recovered" utf8.log)" = 3 ] ||
  { status=1; echo "FAIL: utf8: the three repaired rows are not logged as damaged" >&2; }
(cd out_utf8 && ./runme.sh "$FB_ISQL" >../utf8.rebuild 2>&1)
rebuilt="$(ls out_utf8/Recovered_*.fdb 2>/dev/null | head -1)"
if [ -z "$rebuilt" ]; then
  status=1
  echo "FAIL: utf8: runme.sh made no database: $(head -5 utf8.rebuild)" >&2
else
  got="$(echo "SELECT ID, CAST(W AS VARCHAR(48) CHARACTER SET OCTETS), CAST(C AS VARCHAR(12) CHARACTER SET OCTETS) FROM WORDS ORDER BY ID;" |
    fb_isql "$rebuilt" 2>&1 | awk 'NF == 3 && $1 ~ /^[0-9]+$/ { print $1, $2, $3 }')"
  # 'П' + U+FFFD twice (the 0xFF and the continuation byte after it) + 'ивет';
  # 'Зд' + U+FFFD twice + 'авствуйт': 13 characters cut to the 12 the column holds.
  expected="1 D09FEFBFBDEFBFBDD0B8D0B2D0B5D182 D096D183D0BA
2 D097D0B4EFBFBDEFBFBDD0B0D0B2D181D182D0B2D183D0B9D182 D0AED0BBD0B0
3 706C61696E 616263
4 6F6B20EFBFBDEFBFBDEFBFBDEFBFBD20656E64 C3B12020"
  if [ "$got" != "$expected" ]; then
    status=1
    echo "FAIL: utf8: the rebuilt rows differ; got:" >&2
    printf '%s\n' "$got" "(rebuild output:)" "$(grep -m5 -i "error\|malformed" utf8.rebuild)" >&2
  fi
fi
exit $status
