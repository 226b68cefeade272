#!/usr/bin/env bash
# Recovery of damaged databases: for each kind of damage in the table below, a copy
# of a database that Firebird 3 made is damaged and recovered with qyv-recover. Every
# run must end by itself within the time bound with an ordinary exit status (0, or 1
# with a result code when nothing could be recovered), without a signal, a sanitizer
# report or a huge memory peak; and where the damage hits only user data, exactly the
# rows held by the damaged pages may be missing:
#   - a damaged data page of ITEMS loses the rows the engine stored on that page
#     (found by their RDB$DB_KEY) and no other row; no row is written twice;
#   - a damaged fragment chain or blob of NOTES loses at most the row it belongs to;
#   - a file cut after the pages of ITEMS keeps every row of ITEMS.
# Sanitizer builds (QYV_BIN of a build with -fsanitize) run the same cases.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
[ -x "$bin/qyv-recover" ] || { echo "skipped: qyv-recover is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

time_bound=60          # seconds per recovery
memory_bound_kb=524288 # peak resident memory per recovery (the database is ~6 MB)
# A sanitizer report must not pass for exit status 1, and an absurd allocation must
# be a report, not a slow success.
export ASAN_OPTIONS="${ASAN_OPTIONS:-exitcode=86:max_allocation_size_mb=256:allocator_may_return_null=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:exitcode=87:print_stacktrace=1}"

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/damage_recovery.$$"
rm -rf "$work"
mkdir -p "$work"
failures=0
keep_on_failure() { [ "$1" -eq 0 ] && rm -rf "$work" || echo "files kept in $work" >&2; }
trap 'keep_on_failure $?' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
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

# Where the engine put each row: ID and record number (the second word of RDB$DB_KEY,
# little-endian) per table.
for table in ITEMS NOTES; do
  echo "SELECT ID, RDB\$DB_KEY FROM $table;" | fb_isql "$work/base.fdb" >keys.out 2>&1 ||
    { cat keys.out >&2; die "cannot read the record numbers of $table"; }
  awk '$1 ~ /^[0-9]+$/ && length($2) == 16 && $2 ~ /^[0-9A-F]+$/ {
         h = substr($2, 9, 8); n = 0
         for (i = 7; i >= 1; i -= 2) n = n * 256 + index("0123456789ABCDEF", substr(h, i, 1)) * 16 - 16 + index("0123456789ABCDEF", substr(h, i + 1, 1)) - 1
         print $1, n }' keys.out | LC_ALL=C sort >"keys_$table.txt"
done
[ "$(wc -l <keys_ITEMS.txt)" -eq 600 ] || die "expected 600 record numbers of ITEMS, got $(wc -l <keys_ITEMS.txt)"
[ "$(wc -l <keys_NOTES.txt)" -eq 300 ] || die "expected 300 record numbers of NOTES, got $(wc -l <keys_NOTES.txt)"
echo "SELECT RDB\$RELATION_NAME, RDB\$RELATION_ID FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME IN ('ITEMS', 'NOTES');" |
  fb_isql "$work/base.fdb" >ids.out 2>&1 || die "cannot read the relation ids"
items_id="$(awk '$1 == "ITEMS" {print $2}' ids.out)"
notes_id="$(awk '$1 == "NOTES" {print $2}' ids.out)"
[ -n "$items_id" ] && [ -n "$notes_id" ] || die "no relation ids: $(cat ids.out)"

# ---------------------------------------------------------------------------
# Page surgery. `damage.py KIND IN OUT` writes a damaged copy and prints the record
# numbers (or "-") whose rows the damage may take, as "lost SEQUENCE-RANGE" lines;
# `damage.py run SECONDS CMD...` runs a command and prints its exit status, signal,
# seconds and peak memory.
cat >damage.py <<'PY'
import os, random, resource, struct, subprocess, sys, time

PAGE = 4096
ITEMS, NOTES = int(os.environ["ITEMS_ID"]), int(os.environ["NOTES_ID"])
RELATION_FIELDS = 5
PER_PAGE = (PAGE - 28) // 17   # records per data page

def u16(b, at): return struct.unpack_from("<H", b, at)[0]
def u32(b, at): return struct.unpack_from("<I", b, at)[0]

class Db:
    def __init__(self, path):
        self.b = bytearray(open(path, "rb").read())
    def count(self): return len(self.b) // PAGE
    def page(self, n): return memoryview(self.b)[n * PAGE:(n + 1) * PAGE]
    def data_pages(self, relation):
        """(sequence, page) of the relation's data pages that are not orphans."""
        out = []
        for n in range(self.count()):
            p = self.page(n)
            if p[0] == 5 and u16(p, 20) == relation and not p[1] & 1:
                out.append((u32(p, 16), n))
        return sorted(out)
    def records(self, relation, orphans=False):
        """(page, slot, offset, length, flags) of every record of the relation."""
        for n in range(self.count()):
            p = self.page(n)
            if p[0] != 5 or u16(p, 20) != relation or bool(p[1] & 1) != orphans: continue
            for s in range(u16(p, 22)):
                off, length = u16(p, 24 + 4 * s), u16(p, 26 + 4 * s)
                if length and off + length <= PAGE:
                    yield n, s, off, length, u16(p, off + 10)
    def middle_page(self, relation):
        pages = self.data_pages(relation)
        return pages[len(pages) // 2]
    def save(self, path): open(path, "wb").write(self.b)

def lost_page(sequence):
    print("lost %d %d" % (sequence * PER_PAGE, (sequence + 1) * PER_PAGE - 1))

def lost_record(page_db, n, slot):
    sequence = u32(page_db.page(n), 16)
    record = sequence * PER_PAGE + slot
    print("lost %d %d" % (record, record))

def damage(kind, src, dst):
    db = Db(src)
    rnd = random.Random(kind)
    if kind == "zero_data_page":
        seq, n = db.middle_page(ITEMS)
        db.page(n)[:] = bytes(PAGE)
        lost_page(seq)
    elif kind == "garbage_data_page":
        # The page keeps its type, sequence and relation, so the readers go into it.
        seq, n = db.middle_page(ITEMS)
        db.page(n)[22:] = bytes(rnd.getrandbits(8) for _ in range(PAGE - 22))
        lost_page(seq)
    elif kind == "garbage_whole_page":
        seq, n = db.middle_page(ITEMS)
        db.page(n)[:] = bytes(rnd.getrandbits(8) for _ in range(PAGE))
        lost_page(seq)
    elif kind == "slots_off_page":
        seq, n = db.middle_page(ITEMS)
        p = db.page(n)
        patterns = [(PAGE - 4, 200), (0xFFFF, 0xFFFF), (10, 0xFFF0), (u16(p, 24), 0xFFFF),
                    (PAGE - 13, 13), (PAGE, 1), (3, 40)]
        for s in range(u16(p, 22)):
            struct.pack_into("<HH", p, 24 + 4 * s, *patterns[s % len(patterns)])
        lost_page(seq)
    elif kind == "slot_count_huge":
        seq, n = db.middle_page(ITEMS)
        struct.pack_into("<H", db.page(n), 22, 0xFFFF)
        print("lost -")  # slots past the real ones are garbage; the real ones stay
    elif kind == "duplicate_sequence":
        # A copy of one page over another page of the table: the sequence appears twice,
        # the overwritten page's rows are gone, and the copied rows appear once.
        pages = db.data_pages(ITEMS)
        (_, src_n), (seq, n) = pages[2], pages[len(pages) // 2]
        db.page(n)[:] = bytes(db.page(src_n))
        lost_page(seq)
    elif kind in ("fragment_self_loop", "fragment_back_to_head", "fragment_page_zeroed"):
        heads = [r for r in db.records(NOTES) if r[4] & 0x08 and r[4] & 0xFF in (0x08, 0x28, 0x48)]
        n, s, off, length, flags = heads[len(heads) // 2]
        p = db.page(n)
        if kind == "fragment_self_loop":
            struct.pack_into("<IH", p, off + 16, n, s)
        else:
            nxt, line = u32(p, off + 16), u16(p, off + 20)
            q = db.page(nxt)
            if kind == "fragment_page_zeroed":
                q[:] = bytes(PAGE)
            else:
                f_off = u16(q, 24 + 4 * line)
                # The fragment claims a continuation that leads back to the head.
                struct.pack_into("<H", q, f_off + 10, u16(q, f_off + 10) | 0x08)
                struct.pack_into("<IH", q, f_off + 16, n, s)
        lost_record(db, n, s)
    elif kind in ("blob_vector_repeats", "blob_absurd_length", "blob_page_absurd_used",
                  "blob_vector_off_file", "blob_in_record_absurd"):
        if kind == "blob_in_record_absurd":
            blobs = [r for r in db.records(NOTES) if r[4] & 0xFF == 0x10]
        else:
            blobs = [r for r in db.records(NOTES) if r[4] & 0xFF == 0x50 and db.page(r[0])[r[2] + 12] == 1]
        assert blobs, kind
        for n, s, off, length, flags in blobs[::7]:
            p = db.page(n)
            vector = off + 28
            entries = (length - 28) // 4
            if kind == "blob_vector_repeats":
                first = u32(p, vector)
                for i in range(entries): struct.pack_into("<I", p, vector + 4 * i, first)
            elif kind == "blob_absurd_length":
                struct.pack_into("<II", p, off, u32(p, off), 0xFFFFFFFE)    # max sequence
                struct.pack_into("<I", p, off + 20, 0xFFFFFFF0)              # total length
            elif kind == "blob_page_absurd_used":
                for i in range(entries):
                    q = db.page(u32(p, vector + 4 * i) % db.count())
                    struct.pack_into("<H", q, 24, 0xFFFF if i % 2 else PAGE)
            elif kind == "blob_vector_off_file":
                for i in range(entries):
                    struct.pack_into("<I", p, vector + 4 * i, [0xFFFFFFFF, db.count() + i, 0, 1][i % 4])
            else:
                struct.pack_into("<I", p, off + 16, 0xFFFFFFFF)   # segment count
                struct.pack_into("<I", p, off + 20, 0xFFFFFFFF)   # total length
                struct.pack_into("<H", p, off + 28, 0xFFFF)       # first segment length
        print("lost -")  # rows stay; their blobs may not
    elif kind == "truncated":
        # Cut in the middle of a page after the last page of ITEMS.
        last = max(n for _, n in db.data_pages(ITEMS))
        cut = max(last + 1, db.count() // 2) * PAGE + 1234
        db.b = db.b[:cut]
        print("lost -")
    elif kind == "zero_header":
        db.page(0)[:] = bytes(PAGE)
        print("lost all")
    elif kind == "header_page_size_1024":
        struct.pack_into("<H", db.page(0), 16, 1024)
        print("lost all")
    elif kind == "header_page_size_32768":
        struct.pack_into("<H", db.page(0), 16, 32768)
        print("lost all")
    elif kind == "zero_catalog_page":
        seq, n = db.middle_page(RELATION_FIELDS)
        db.page(n)[:] = bytes(PAGE)
        print("lost all")  # the columns of some tables are gone
    elif kind == "ff_user_pages":
        for seq, n in db.data_pages(ITEMS):
            db.page(n)[:] = b"\xff" * PAGE
            lost_page(seq)
    elif kind == "ff_every_7th_page":
        for n in range(1, db.count(), 7):
            db.page(n)[:] = b"\xff" * PAGE
        print("lost all")
    elif kind == "ff_all_but_header":
        db.b[PAGE:] = b"\xff" * (len(db.b) - PAGE)
        print("lost all")
    else:
        raise SystemExit("unknown damage " + kind)
    db.save(dst)

def run(seconds, cmd):
    start = time.monotonic()
    try:
        proc = subprocess.run(cmd, timeout=seconds, stdout=open("stdout.txt", "wb"),
                              stderr=open("stderr.txt", "wb"))
        status = proc.returncode
    except subprocess.TimeoutExpired:
        status = "timeout"
    elapsed = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    signal = -status if isinstance(status, int) and status < 0 else 0
    print("%s %d %.2f %d" % (status if signal == 0 else "signal", signal, elapsed, peak))

if sys.argv[1] == "run":
    run(float(sys.argv[2]), sys.argv[3:])
else:
    damage(sys.argv[1], sys.argv[2], sys.argv[3])
PY
export ITEMS_ID="$items_id" NOTES_ID="$notes_id"

# IDs of the rows of a table whose record numbers fall in the "lost" ranges.
lost_ids() {  # table lost-file
  awk 'NR == FNR { if ($2 != "-" && $2 != "all") { lo[++n] = $2; hi[n] = $3 }; next }
       { for (i = 1; i <= n; i++) if ($2 >= lo[i] && $2 <= hi[i]) { print $1; break } }' "$2" "keys_$1.txt"
}
# IDs of the rows the recovered scripts insert into a table, in order, repeats kept.
recovered_ids() {  # table folder
  cat "$2"/*.sql 2>/dev/null | sed -n "s/^INSERT INTO \"\{0,1\}$1\"\{0,1\} ([^)]*) VALUES (\([0-9-]*\),.*/\1/p" | LC_ALL=C sort
}

# ---------------------------------------------------------------------------
# The table of damage kinds. Columns: kind, what must hold.
#   exact     every row of ITEMS except those on the damaged pages, each once; NOTES
#             and SMALLT whole
#   survive   every row of ITEMS not on the damaged page is there (garbage may add
#             rows), each at most once; NOTES and SMALLT whole
#   notes     ITEMS and SMALLT whole; NOTES loses at most the damaged row
#   blobs     every table whole (a damaged blob becomes NULL or partly zero)
#   items     every row of ITEMS (the damage lies after its pages)
#   ends      an ordinary end; nothing about the rows
cases="
zero_data_page exact
garbage_data_page survive
garbage_whole_page survive
slots_off_page exact
slot_count_huge survive
duplicate_sequence exact
ff_user_pages exact
fragment_self_loop notes
fragment_back_to_head notes
fragment_page_zeroed notes
blob_vector_repeats blobs
blob_absurd_length blobs
blob_page_absurd_used blobs
blob_vector_off_file blobs
blob_in_record_absurd blobs
truncated items
zero_header ends
header_page_size_1024 ends
header_page_size_32768 ends
zero_catalog_page ends
ff_every_7th_page ends
ff_all_but_header ends
"

check_table_whole() {  # kind table folder expected-count
  local got
  got="$(recovered_ids "$2" "$3" | uniq | wc -l)"
  [ "$got" -eq "$4" ] || fail "$1: $2 has $got distinct rows of $4"
  got="$(recovered_ids "$2" "$3" | uniq -d | head -3 | tr '\n' ' ')"
  [ -z "$got" ] || fail "$1: $2 rows written twice: $got"
}

started=$SECONDS
printf '%-24s %-7s %6s %8s  %s\n' kind status seconds peak-kB rows
while read -r kind expect; do
  [ -n "$kind" ] || continue
  python3 damage.py "$kind" base.fdb "$kind.fdb" >"$kind.lost" || die "$kind: cannot damage the database"
  rm -rf "out_$kind"
  read -r status signal seconds peak < <(python3 damage.py run "$time_bound" \
    "$bin/qyv-recover" "$kind.fdb" "out_$kind" --log "$kind.log")
  mv stdout.txt "$kind.stdout"
  mv stderr.txt "$kind.stderr"
  items="$(recovered_ids ITEMS "out_$kind" | wc -l)"
  printf '%-24s %-7s %6s %8s  ITEMS %s\n' "$kind" "$status" "$seconds" "$peak" "$items"

  case "$status" in
    timeout) fail "$kind: no end within $time_bound s"; continue ;;
    signal) fail "$kind: killed by signal $signal"; continue ;;
    0) ;;
    1) grep -Eq '^qyv-recover: error -[0-9]+: ' "$kind.stderr" || fail "$kind: exit 1 without a result code" ;;
    *) fail "$kind: exit status $status: $(grep -m3 -E 'Sanitizer|runtime error' "$kind.stderr")"; continue ;;
  esac
  if grep -Eq 'Sanitizer|runtime error' "$kind.stderr"; then
    fail "$kind: sanitizer report: $(grep -m3 -E 'Sanitizer|runtime error|#[0-9] ' "$kind.stderr")"
  fi
  [ "$peak" -le "$memory_bound_kb" ] || fail "$kind: peak memory $peak kB"
  [ "$expect" = ends ] && continue
  [ "$status" -eq 0 ] || { fail "$kind: user-data damage ended the run: $(tail -1 "$kind.stderr")"; continue; }

  case "$expect" in
    exact|survive)
      lost_ids ITEMS "$kind.lost" | LC_ALL=C sort >"$kind.lost_ids"
      cut -d' ' -f1 keys_ITEMS.txt | LC_ALL=C sort >all_items.txt
      comm -23 all_items.txt "$kind.lost_ids" >"$kind.kept_ids"
      recovered_ids ITEMS "out_$kind" >"$kind.got_ids"
      missing="$(comm -23 "$kind.kept_ids" <(uniq "$kind.got_ids") | head -5 | tr '\n' ' ')"
      [ -z "$missing" ] || fail "$kind: rows of undamaged pages of ITEMS missing: $missing"
      repeated="$(uniq -d "$kind.got_ids" | head -5 | tr '\n' ' ')"
      [ -z "$repeated" ] || fail "$kind: rows of ITEMS written twice: $repeated"
      if [ "$expect" = exact ]; then
        extra="$(comm -13 "$kind.kept_ids" "$kind.got_ids" | head -5 | tr '\n' ' ')"
        [ -z "$extra" ] || fail "$kind: rows of the damaged page of ITEMS still written: $extra"
        [ -s "$kind.lost_ids" ] || fail "$kind: the damaged page held no row (the test picked the wrong page)"
      fi
      check_table_whole "$kind" NOTES "out_$kind" 300
      check_table_whole "$kind" SMALLT "out_$kind" 300
      ;;
    notes)
      check_table_whole "$kind" ITEMS "out_$kind" 600
      lost="$(lost_ids NOTES "$kind.lost")"
      [ -n "$lost" ] || fail "$kind: the damaged record is no row of NOTES (the test picked the wrong record)"
      missing="$(comm -23 <(cut -d' ' -f1 keys_NOTES.txt | grep -vx "$lost" | LC_ALL=C sort) \
                         <(recovered_ids NOTES "out_$kind" | uniq) | head -5 | tr '\n' ' ')"
      [ -z "$missing" ] || fail "$kind: rows of NOTES other than $lost missing: $missing"
      repeated="$(recovered_ids NOTES "out_$kind" | uniq -d | head -5 | tr '\n' ' ')"
      [ -z "$repeated" ] || fail "$kind: rows of NOTES written twice: $repeated"
      ;;
    blobs)
      check_table_whole "$kind" ITEMS "out_$kind" 600
      check_table_whole "$kind" NOTES "out_$kind" 300
      ;;
    items)
      check_table_whole "$kind" ITEMS "out_$kind" 600
      ;;
  esac
done <<<"$cases"

echo "$(echo "$cases" | grep -c .) damage kinds in $((SECONDS - started)) s, $failures failures"
[ "$failures" -eq 0 ]
