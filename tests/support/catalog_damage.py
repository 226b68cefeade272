#!/usr/bin/env python3
"""Helpers of the damaged-catalog test (tests/e2e/damaged_catalog.sh).

  catalog_damage.py damage IN OUT MODE ARG
      Copies the database IN to OUT and damages the copy; prints the pages it changed.
      MODE head-catalog MIB: the same, but no further than the first pointer or data
      page of a user relation; zero-rel ID: every data page of relation ID zeroed; zero-rel-one ID: its
      first data page zeroed; garbage-rel ID: about a third of the bytes of the record
      area of its data pages replaced by pseudo-random ones (a fixed seed); head MIB:
      the first MIB MiB of the file overwritten with a pattern.
  catalog_damage.py query ORIGINAL_COLUMNS REBUILT_COLUMNS
      Reads the column lists (lines "relation id|relation|field id|field|type" of the
      original, "-|relation|-|field|type" of the rebuilt database) and prints, per
      relation of the original, one SELECT for each database ("O\\t<id>\\tSQL" and
      "R\\t<id>\\tSQL") that renders every stored column of every row as one text, the
      columns in the original's field-id order: a relation or column whose name was lost
      is matched by its generic name (RELATION_<id>, F_<field id>).
  catalog_damage.py compare TRUTH ROWS
      TRUTH and ROWS hold lines "<relation id>\\t<row>"; prints every row of ROWS that
      TRUTH does not hold (a wrong row) and every row of TRUTH missing from ROWS.
"""
import collections, random, struct, sys


def damage(src, dst, mode, arg):
    data = bytearray(open(src, 'rb').read())
    page = struct.unpack_from('<H', data, 16)[0]
    changed = []
    if mode in ('head', 'head-catalog'):
        size = int(float(arg) * 1048576)
        if mode == 'head-catalog':
            # No further than the first page of a user relation: the user pages stay whole.
            for n in range(len(data) // page):
                p = n * page
                if data[p] in (4, 5) and struct.unpack_from('<H', data, p + (26 if data[p] == 4 else 20))[0] >= 128:
                    size = min(size, p)
                    break
        data[:size] = (b'\xde\xad\xbe\xef' * (size // 4 + 1))[:size]
        changed = list(range(size // page))
    else:
        rel = int(arg)
        pages = []
        for n in range(len(data) // page):
            p = n * page
            if data[p] == 5 and struct.unpack_from('<H', data, p + 20)[0] == rel:
                pages.append((struct.unpack_from('<I', data, p + 16)[0], n))
        pages = [n for _, n in sorted(pages)]
        if not pages:
            sys.exit('relation %d has no data pages' % rel)
        if mode == 'zero-rel-one':
            pages = pages[:1]
        rng = random.Random(19)
        for n in pages:
            p = n * page
            if mode == 'garbage-rel':
                count = struct.unpack_from('<H', data, p + 22)[0]
                for i in range(24 + 4 * count, page):
                    if rng.random() < 0.3:
                        data[p + i] = rng.randrange(256)
            elif mode in ('zero-rel', 'zero-rel-one'):
                data[p:p + page] = bytes(page)
            else:
                sys.exit('unknown mode ' + mode)
        changed = pages
    open(dst, 'wb').write(data)
    print(' '.join(map(str, changed)))


def read_columns(path):
    tables = collections.OrderedDict()
    for line in open(path, encoding='utf-8', errors='replace'):
        parts = [p.strip() for p in line.rstrip('\n').split('|')]
        if len(parts) != 6:
            continue
        rel_id, rel, field_id, field, ftype, stored = parts
        tables.setdefault(rel, {'id': rel_id, 'columns': []})
        tables[rel]['columns'].append((field_id, field, int(ftype), stored == '1'))
    return tables


def quote(name):
    return '"' + name.replace('"', '""') + '"'


def rendering(column, ftype):
    if ftype == 261:
        value = "OCTET_LENGTH(%s) || ':' || HASH(%s)" % (column, column)
    elif ftype == 14:
        value = "TRIM(TRAILING FROM CAST(%s AS VARCHAR(200)))" % column
    else:
        value = "CAST(%s AS VARCHAR(200))" % column
    return "IIF(%s IS NULL, 'N', 'V' || %s)" % (column, value)


def query(original_path, rebuilt_path):
    original = read_columns(original_path)
    rebuilt = read_columns(rebuilt_path)
    for rel, table in original.items():
        rel_id = table['id']
        columns = sorted((int(f), name, t) for f, name, t, stored in table['columns'] if stored)
        target = rebuilt.get(rel) or rebuilt.get('RELATION_' + rel_id)
        target_name = rel if rel in rebuilt else 'RELATION_' + rel_id
        o = ' || \'|\' || '.join(rendering(quote(n), t) for _, n, t in columns)
        print('O\t%s\tSELECT \'%s\' || ASCII_CHAR(9) || %s FROM %s;' % (rel_id, rel_id, o, quote(rel)))
        if target is None:
            print('R\t%s\t-' % rel_id)
            continue
        names = {name for _, name, _, _ in target['columns']}
        parts = []
        for field_id, name, t in columns:
            if name in names:
                parts.append(rendering(quote(name), t))
            elif 'F_%d' % field_id in names:
                parts.append(rendering(quote('F_%d' % field_id), t))
            else:
                parts.append("'lost column %s'" % name)
        print('R\t%s\tSELECT \'%s\' || ASCII_CHAR(9) || %s FROM %s;' % (rel_id, rel_id, ' || \'|\' || '.join(parts), quote(target_name)))


def compare(truth_path, rows_path):
    def load(path):
        rows = collections.Counter()
        for line in open(path, encoding='utf-8', errors='replace'):
            if '\t' in line:
                rows[line.rstrip('\n')] += 1
        return rows
    truth, rows = load(truth_path), load(rows_path)
    for row, n in sorted((rows - truth).items()):
        print('wrong row (%d): %s' % (n, row[:300]))
    for row, n in sorted((truth - rows).items()):
        print('missing row (%d): %s' % (n, row[:300]))


if __name__ == '__main__':
    if sys.argv[1] == 'damage':
        damage(*sys.argv[2:6])
    elif sys.argv[1] == 'query':
        query(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'compare':
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
