#!/usr/bin/env bash
# The recovery report on databases that Firebird 3 made, whole and damaged (data pages
# zeroed or overwritten, blob pages zeroed, the file cut):
#   - report.json names the lost tables, pages and rows, and its figures match a page
#     census of the damaged file (qyv-census): per table, the data pages read are the
#     census's data pages, the unreadable ones the pages its pointer pages list that
#     are none, the rows the census's live records;
#   - exit 0 and the best quality only where nothing was damaged (a healthy one-row
#     database too); exit 5 with one line on stderr saying what was lost otherwise;
#   - stdout prints per-table lines only for the tables that lost something;
#   - the log: no per-blob trace at the default level (at debug it is there), every
#     damaged page logged once, an incomplete blob with every damaged page of it;
#   - --diagnose writes the report files and no script; --tables recovers only the
#     tables named;
#   - report.html, rendered by headless Chromium, draws the page map (its colours in
#     the screenshot); skipped without chromium.
set -u
bin="${QYV_BIN:?QYV_BIN is not set}"
source "${QYV_SOURCE_DIR:?QYV_SOURCE_DIR is not set}/tests/support/firebird_env.sh"
fb_available || { echo "skipped: $FB_ENV_ERROR"; exit 77; }
for needed in qyv-recover qyv-census; do
  [ -x "$bin/$needed" ] || { echo "skipped: $needed is not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }

build="$(dirname "$(realpath -m "$bin")")"
work="$build/test-tmp/recovery_report.$$"
rm -rf "$work"
mkdir -p "$work"
keep_on_failure() { [ "$1" -eq 0 ] && rm -rf "$work" || echo "files kept in $work" >&2; }
trap 'keep_on_failure $?' EXIT
die() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# ITEMS fills a few dozen data pages; NOTES has blobs on blob pages; ONE holds one row.
fb_create "$work/base.fdb" 4096 >create.log 2>&1 <<'SQL' || { cat create.log >&2; die "the engine could not create the database"; }
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), QTY INTEGER);
CREATE TABLE NOTES (ID INTEGER NOT NULL, MEMO BLOB SUB_TYPE TEXT);
CREATE TABLE ONE (ID INTEGER);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 3000) DO BEGIN
    INSERT INTO ITEMS VALUES (:I, 'item number ' || :I, :I * 3);
    I = I + 1;
  END
  I = 1;
  WHILE (I <= 50) DO BEGIN
    INSERT INTO NOTES VALUES (:I, LPAD('', 20000, 'memo' || :I));
    I = I + 1;
  END
END^
SET TERM ;^
INSERT INTO ONE VALUES (1);
COMMIT;
SQL
fb_create "$work/one.fdb" 4096 >create_one.log 2>&1 <<'SQL' || { cat create_one.log >&2; die "the engine could not create the one-row database"; }
CREATE TABLE T (ID INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
COMMIT;
SQL

CHROMIUM="$(command -v chromium || command -v chromium-browser || true)"
export CHROMIUM

cat >check.py <<'PY'
import json, os, random, re, struct, subprocess, sys, zlib

BIN = os.environ["QYV_BIN"]
PAGE = 4096
failures = []

def fail(case, text):
    failures.append("%s: %s" % (case, text))
    print("FAIL: %s: %s" % (case, text))

def u16(b, at): return struct.unpack_from("<H", b, at)[0]
def u32(b, at): return struct.unpack_from("<I", b, at)[0]

base = bytearray(open("base.fdb", "rb").read())
def pages_of(b, kind, relation=None):
    n = len(b) // PAGE
    return [i for i in range(n) if b[i * PAGE] == kind and
            (relation is None or u16(b, i * PAGE + 20) == relation) and not (kind == 5 and b[i * PAGE + 1] & 1)]
ITEMS = 128

def blob_pages_of_one_blob(b):
    """Two pages of one blob: the first blob record of level 1 with at least three pages."""
    for n in pages_of(b, 5, 129):
        p = n * PAGE
        for s in range(u16(b, p + 22)):
            off, length = u16(b, p + 24 + 4 * s), u16(b, p + 26 + 4 * s)
            if length >= 40 and u16(b, p + off + 10) & 0xFF == 0x50 and b[p + off + 12] == 1:
                vector = [u32(b, p + off + 28 + 4 * i) for i in range((length - 28) // 4)]
                if len(vector) >= 3: return vector[1:3]
    raise SystemExit("no blob on pages found")

def damage(case):
    b = bytearray(base)
    lost_pages = []
    if case == "zero_items":
        data = pages_of(b, 5, ITEMS)
        for n in (data[len(data) // 3], data[2 * len(data) // 3]):
            b[n * PAGE:(n + 1) * PAGE] = bytes(PAGE)
            lost_pages.append(n)
    elif case == "garbage_items":
        data = pages_of(b, 5, ITEMS)
        n = data[len(data) // 2]
        b[n * PAGE + 24:(n + 1) * PAGE] = random.Random(7).randbytes(PAGE - 24)
        lost_pages.append(n)
    elif case == "blob_pages":
        for n in blob_pages_of_one_blob(b):
            b[n * PAGE:(n + 1) * PAGE] = bytes(PAGE)
            lost_pages.append(n)
    elif case == "cut":
        del b[int(len(b) * 0.6) // PAGE * PAGE + 1000:]
    open(case + ".fdb", "wb").write(b)
    return lost_pages

def recover(case, db, out, *options):
    r = subprocess.run([BIN + "/qyv-recover", db, out, "--log", out + ".log"] + list(options),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    return r.returncode, r.stdout, r.stderr

def census(db):
    c = {"relations": {}, "listed": {}}
    for line in subprocess.run([BIN + "/qyv-census", db], stdout=subprocess.PIPE, text=True).stdout.splitlines():
        f = line.split()
        if f and f[0] == "relation": c["relations"][int(f[1])] = {"data": int(f[5]), "live": int(f[7])}
        if f and f[0] == "listed": c["listed"][int(f[1])] = int(f[2])
    return c

def report_of(out):
    return json.load(open(os.path.join(out, "report.json")))

def check_whole(case, db):
    out = "out_" + case
    status, stdout, stderr = recover(case, db, out, "--quiet")
    r = report_of(out)
    if status != 0: fail(case, "exit %d on a whole database: %s" % (status, stderr.strip()))
    if r["quality"]["level"] != 3: fail(case, "quality %s on a whole database" % r["quality"])
    if r["losses"] or r["damaged_pages"]: fail(case, "losses reported: %s" % r["summary"])
    if r["database"]["cut"]: fail(case, "a whole file named as cut")
    if re.search(r"^\S+ +[0-9,]+ +[0-9,]+ ", stdout, re.M): fail(case, "per-table lines for tables that lost nothing:\n" + stdout)
    if "Quality:  3" not in stdout: fail(case, "stdout does not give the quality 3:\n" + stdout)
    log = open(out + ".log", errors="replace").read()
    if "blob ret" in log: fail(case, "per-blob trace lines at the default log level")
    return r

def check_census(case, db, r):
    """The per-table figures against the census of the damaged file."""
    c = census(db)
    for t in r["tables"]:
        rel = t["relation_id"]
        if rel not in c["relations"]: continue
        data, live, listed = c["relations"][rel]["data"], c["relations"][rel]["live"], c["listed"].get(rel, 0)
        if t["data_pages_read"] != data:
            fail(case, "%s: %d data pages read, the census counts %d" % (t["name"], t["data_pages_read"], data))
        if t["data_pages_unreadable"] != listed - data:
            fail(case, "%s: %d data pages unreadable, the census %d" % (t["name"], t["data_pages_unreadable"], listed - data))
        if t["rows_recovered"] != live:
            fail(case, "%s: %d rows recovered, the census counts %d live records" % (t["name"], t["rows_recovered"], live))

def check_damaged(case, lost_pages, expect_tables):
    db = case + ".fdb"
    out = "out_" + case
    status, stdout, stderr = recover(case, db, out, "--quiet")
    if not os.path.exists(os.path.join(out, "report.json")):
        fail(case, "no report.json (exit %d): %s" % (status, stderr.strip()))
        return None
    r = report_of(out)
    if status != 5: fail(case, "exit %d, not 5" % status)
    if not re.search(r"^qyv-recover: completed with losses: .+", stderr, re.M): fail(case, "no line on stderr says what was lost")
    if r["quality"]["level"] == 3 or not r["losses"]: fail(case, "the damage is not reported: %s" % r["quality"])
    lost = {t["name"] for t in r["tables"] if t["lost"]}
    if lost != set(expect_tables): fail(case, "tables that lost something: %s, expected %s" % (sorted(lost), expect_tables))
    for name in expect_tables:
        if not re.search(r"^%s +[0-9,]+ " % name, stdout, re.M): fail(case, "stdout has no line for %s:\n%s" % (name, stdout))
    for t in r["tables"]:
        if not t["lost"] and re.search(r"^%s +[0-9,]+ " % t["name"], stdout, re.M):
            fail(case, "stdout has a line for %s, which lost nothing" % t["name"])
    listed = {p["page"]: p for p in r["damaged_pages"]}
    log = open(out + ".log", errors="replace").read()
    for n in lost_pages:
        if n not in listed: fail(case, "page %d is not among the damaged pages %s" % (n, sorted(listed)))
    for n in listed:
        if len(re.findall(r"^\[WARNING\]: page %d \(" % n, log, re.M)) != 1:
            fail(case, "damaged page %d is not logged exactly once" % n)
    return r

# --- whole databases -----------------------------------------------------------
check_census("whole", "base.fdb", check_whole("whole", "base.fdb"))
check_whole("one_row", "one.fdb")
status, _, _ = recover("debug", "base.fdb", "out_debug", "--quiet", "--log-level", "debug")
if "blob ret" not in open("out_debug.log", errors="replace").read(): fail("debug", "no trace lines at level debug")

# --- damaged ones ---------------------------------------------------------------
lost = damage("zero_items")
r = check_damaged("zero_items", lost, ["ITEMS"])
if r:
    check_census("zero_items", "zero_items.fdb", r)
    items = [t for t in r["tables"] if t["name"] == "ITEMS"][0]
    if items["data_pages_unreadable"] != 2: fail("zero_items", "ITEMS: %d unreadable pages, not 2" % items["data_pages_unreadable"])
    if not 0 < items["rows_lost_estimate"] <= 3000 - items["rows_recovered"] + 60:
        fail("zero_items", "ITEMS: estimate %d of rows lost" % items["rows_lost_estimate"])
    for p in r["damaged_pages"]:
        if p["page"] in lost and p.get("relation") != "ITEMS": fail("zero_items", "page %d not owned by ITEMS: %s" % (p["page"], p))

lost = damage("garbage_items")
r = check_damaged("garbage_items", lost, ["ITEMS"])
if r and [t for t in r["tables"] if t["name"] == "ITEMS"][0]["rows_recovered"] >= 3000:
    fail("garbage_items", "no row of ITEMS lost")

lost = damage("blob_pages")
r = check_damaged("blob_pages", lost, ["NOTES"])
if r:
    notes = [t for t in r["tables"] if t["name"] == "NOTES"][0]
    if notes["blobs_incomplete"] != 1: fail("blob_pages", "NOTES: %d incomplete blobs, not 1" % notes["blobs_incomplete"])
    line = [l for l in open("out_blob_pages.log", errors="replace") if "is incomplete" in l and "damaged pages:" in l]
    if len(line) != 1 or not all(re.search(r"\b%d\b" % n, line[0].split("damaged pages:")[1]) for n in lost):
        fail("blob_pages", "the log does not name every damaged page %s of the blob: %s" % (lost, line))
    check_census("blob_pages", "blob_pages.fdb", r)

damage("cut")
r = check_damaged("cut", [], ["NOTES", "ONE"])
if r:
    d = r["database"]
    if not d["cut"] or d["file_size"] != os.path.getsize("cut.fdb") or d["implied_size"] <= d["file_size"]:
        fail("cut", "the cut file is not named as cut: %s" % {k: d[k] for k in ("cut", "file_size", "implied_size")})
    if d["implied_size"] > len(base): fail("cut", "implied size %d beyond the whole file's %d" % (d["implied_size"], len(base)))
    if r["quality"]["level"] != 1: fail("cut", "quality %d for a cut file" % r["quality"]["level"])
    check_census("cut", "cut.fdb", r)

# --- --diagnose and --tables ------------------------------------------------------
status, stdout, stderr = recover("diagnose", "zero_items.fdb", "out_diagnose", "--quiet", "--diagnose")
written = sorted(os.listdir("out_diagnose"))
if status != 5: fail("diagnose", "exit %d, not 5" % status)
# The report files, and the two records every folder holds of its run (which files it
# wrote, and that it is complete).
if written != ["qyv-files.txt", "qyv-folder.txt", "report.html", "report.json", "report.txt"]:
    fail("diagnose", "the folder holds %s" % written)
elif r is not None:
    full, diag = report_of("out_zero_items"), report_of("out_diagnose")
    if full["tables"] != diag["tables"] or full["damaged_pages"] != diag["damaged_pages"]:
        fail("diagnose", "the diagnosis differs from the recovery's report")

status, stdout, stderr = recover("tables", "base.fdb", "out_tables", "--quiet", "--tables", "ONE,NOTES,NONE_SUCH")
if report_of("out_tables")["database"]["tables_not_found"] != ["NONE_SUCH"] or "NONE_SUCH" not in stdout:
    fail("tables", "a name of --tables that no table has is not reported")
scripts = set(os.listdir("out_tables"))
if status != 0 or not {"ONE.sql", "NOTES.sql"} <= scripts or any(s.startswith("ITEMS") for s in scripts):
    fail("tables", "exit %d, scripts %s" % (status, sorted(scripts)))
if any("ITEMS" in open(os.path.join("out_tables", s), errors="replace").read() for s in scripts if s.endswith(".sql")):
    fail("tables", "a script names ITEMS, which was left out")

# --- the page map in a browser ------------------------------------------------------
def png_pixels(path):
    """(width, height, rows of RGB(A) bytes) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "PNG of depth %d colour %d" % (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows

chromium = os.environ.get("CHROMIUM")
if not chromium:
    print("page map in a browser: skipped (chromium is not installed)")
elif r is not None:
    args = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.abspath("chrome-profile"),
            "--window-size=1000,1200", "--screenshot=" + os.path.abspath("map.png"),
            "file://" + os.path.abspath("out_zero_items/report.html")]
    if os.geteuid() == 0: args.insert(1, "--no-sandbox")
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    if not os.path.exists("map.png"):
        fail("html", "chromium wrote no screenshot")
    else:
        width, height, bpp, rows = png_pixels("map.png")
        count = {"data": 0, "damaged": 0}
        for line in rows:
            for x in range(0, width * bpp, bpp):
                rgb = tuple(line[x:x + 3])
                if rgb == (0x2f, 0x6f, 0xb5): count["data"] += 1
                elif rgb == (0xd6, 0x27, 0x28): count["damaged"] += 1
        # A cell is 9 x 9 pixels: ITEMS alone has some 50 data cells, 2 damaged ones
        # (the legend's swatches add one of each colour).
        if count["data"] < 40 * 81 or count["damaged"] < 2 * 81:
            fail("html", "the screenshot shows no page map: %s" % count)
        else:
            print("page map drawn: %d data pixels, %d damaged pixels" % (count["data"], count["damaged"]))

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
PY
QYV_BIN="$bin" python3 check.py
