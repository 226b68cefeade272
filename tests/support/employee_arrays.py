"""The arrays of the engine's EMPLOYEE example (JOB.LANGUAGE_REQ, VARCHAR elements, and
PROJ_DEPT_BUDGET.QUART_HEAD_CNT, INTEGER elements) as the engine stored them, read from a
recovered folder's table scripts and blob data files, printed as `qyv-test-arrays dump`
prints them.

    python3 employee_arrays.py FOLDER

Each array record is the stored descriptor (its header gives the element length, where
the elements start and how many there are) and the elements; those never written are
zero bytes. Rows whose array is NULL print NULL.
"""
import os
import re
import struct
import sys

COLUMNS = (("JOB", "LANGUAGE_REQ", "varchar"), ("PROJ_DEPT_BUDGET", "QUART_HEAD_CNT", "integer"))
RECORD = re.compile(r"NULL /\* array data: DATAFILE2BLOB\('([^']*)', '(\d+)'\) \*/")


def element(kind, data):
    if kind == "integer":
        return str(struct.unpack("<i", data)[0])
    length = struct.unpack_from("<H", data)[0]
    return "'" + "".join(chr(c) if 32 <= c <= 126 and chr(c) not in "'\\" else "\\x%02x" % c
                         for c in data[2:2 + length]) + "'"


def main(folder):
    for table, column, kind in COLUMNS:
        lines = []
        for row in open(os.path.join(folder, table + ".sql"), encoding="latin-1"):
            if not row.startswith("INSERT"):
                continue
            match = RECORD.search(row)
            if match is None:
                lines.append("%s: %s: NULL" % (table, column))
                continue
            blob = open(os.path.join(folder, match.group(1)), "rb").read()
            at = int(match.group(2))
            stored = blob[at + 4:at + 4 + struct.unpack_from("<I", blob, at)[0]]
            size, start, count = struct.unpack_from("<HHI", stored, 4)
            elements = stored[start:].ljust(size * count, b"\0")
            lines.append("%s: %s:%s" % (table, column, "".join(
                " " + element(kind, elements[i * size:(i + 1) * size]) for i in range(count))))
        print("\n".join(sorted(lines)))


main(sys.argv[1])
