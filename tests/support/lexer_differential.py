#!/usr/bin/env python3
"""Generated scripts read by the real isql and by the project's script reader.

Each script is a random run of the pieces the engine's lexer cares about: quotes of every
kind, q'...' openers and their delimiters, comment marks, terminators, SET TERM, bytes of
a multi-byte character, words, blanks and line ends. Between them stand SHELL statements
that append a mark to a canary file. isql runs the script; the marks in the canary are the
SHELL statements it took for statements of their own. The reader (qyv-test-sql split) must
find the same SHELL statements in the same order, on every isql given.

A SHELL statement here is "SHELL echo Mn >> canary" followed by a line "\\exit 0" (the
shell's exit, which isql does not take for its EXIT): the shell writes the mark and stops,
so whatever else the statement swallowed is never run. A terminator may cut the statement
short (SET TERM takes any word); the shell then writes the mark only if its first line is
whole, and that is what the reader's side predicts. The canary is named relative to the
work folder, where isql runs with no PATH, its home there and no standard input, so that
a name cut short is a file there too.

Sources: each generated text (without its last SHELL statement) is also checked as a
stored source is checked before the scripts hold it, inside a statement ended by ";" or,
after SET TERM, by "^". A text found clean is written inside such a statement followed by
the last SHELL statement: isql must run that one and no other.

A script on which a reader and an isql differ is made smaller (pieces left out while the
difference stays), written to the work folder and reported; the exit status is then 1.

  lexer_differential.py --reader QYV_TEST_SQL --isql NAME=PROGRAM=DATABASE [--isql ...]
                        --work DIR [--cases N] [--seconds S] [--seed K]
"""
import argparse
import os
import random
import re
import subprocess
import sys
import time

# (piece, weight). "@" stands for the mark statement, numbered as it is placed.
PIECES = [
    (b"SELECT ", 3), (b" FROM RDB$DATABASE", 1), (b"A", 2), (b"x", 2), (b"q", 2), (b"Q", 1),
    (b"N", 1), (b"X", 1), (b"_UTF8", 1), (b"_", 1), (b"$", 1), (b"1", 2), (b"\xc3\xa9", 1),
    (b"\xc3", 1), (b"\xa9", 1),
    (b"'", 8), (b"''", 2), (b'"', 3), (b"q'", 5), (b"Q'", 1), (b"x'", 1), (b"N'", 1),
    (b")'", 1), (b"]'", 1), (b"}'", 1), (b">'", 1), (b"!'", 1), (b" '", 1), (b"\t'", 1), (b"\n'", 1),
    (b'""', 1), (b"_UTF8'", 1),
    (b"(", 1), (b")", 1), (b"[", 1), (b"]", 1), (b"{", 1), (b"}", 1), (b"<", 1), (b">", 1),
    (b"!", 1), (b"^", 1),
    (b" ", 4), (b"\n", 3), (b"\t", 1), (b"\r", 1), (b"\r\n", 1),
    (b"--", 2), (b"/*", 2), (b"*/", 2), (b"*", 1), (b"/", 1), (b"-", 1),
    (b";", 7), (b"^!", 1), (b"!!", 1),
    (b"\nSET TERM ^! ;\n", 1), (b"\nSET TERM ; ^!\n", 1), (b"SET TERM !! ;", 1),
    (b"set term ;!!", 1), (b"SET TERM ^ ;", 1), (b"\nSET TERM ; ^\n", 1),
    (b"SET TERM", 1), (b"SET TERMINATOR x ;", 1), (b"SET TERMI ", 1), (b"SET TER ^ ;", 1),
    (b"SET TERM a- ;", 1), (b"SET TERM x ", 1), (b"SET TERM q' ;", 1), (b"SET TERM \xc3\xa9 ;", 1),
    (b"SET /**/ TERM ^ ;", 1), (b"SET TERM ^ /**/", 1), (b"SET\tTERM\n", 1),
    (b"@", 5), (b"\n@;", 3),
]
CHOICES = [piece for piece, _ in PIECES]
WEIGHTS = [weight for _, weight in PIECES]
END = b"\n;\n@;\n"


def mark_statement(name, canary):
    return b"SHELL echo M" + name + b" >> " + canary + b"\n\\exit 0\n"


def render(pieces, canary):
    out, n = [], 0
    for piece in pieces + [END]:
        if b"@" in piece:
            if piece is END:
                name = b"END"
            else:
                n += 1
                name = str(n).encode()
            piece = piece.replace(b"@", mark_statement(name, canary))
        out.append(piece)
    return b"".join(out)


def generate(rng):
    return rng.choices(CHOICES, WEIGHTS, k=rng.randint(2, 24))


def reader_marks(reader, path, canary):
    """The marks that the SHELL statements the reader finds would write to the canary."""
    done = subprocess.run([reader, "split", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if done.returncode != 0:
        return ["(reader failed: %r)" % done.stderr[-200:]]
    # The line "echo Mn >> canary" whole, then a line end or the end of the statement.
    shape = re.compile(rb"^SHELL echo (M[A-Z0-9]+) >> " + re.escape(canary) + rb"(\\n|$)")
    marks = []
    for line in done.stdout.splitlines():
        # A statement the script ends inside is not run, by isql nor by the rebuild.
        if line.startswith(b"(cut) ") or line[:5].upper() != b"SHELL":
            continue
        match = shape.match(line)
        if match:
            marks.append(match.group(1).decode())
    return marks


def source_body(pieces, canary):
    """The text of `pieces` without the last SHELL statement."""
    return render(pieces, canary)[:-len(render([], canary))]


def source_script(body, canary, terminator):
    """`body` inside a statement ended by `terminator`, as the scripts write a source,
    followed by the last SHELL statement."""
    if terminator == b";":
        return b"CREATE VIEW V AS " + body + b"\n;\n" + mark_statement(b"END", canary) + b";\n"
    return (b"SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN\n" + body + b"\nEND\n^\nSET TERM ; ^\n" +
            mark_statement(b"END", canary) + b";\n")


def source_is_clean(reader, body, terminator):
    done = subprocess.run([reader, "check", terminator.decode()], input=body, stdout=subprocess.PIPE, timeout=60)
    return done.stdout.strip() == b"clean"


def isql_marks(program, database, path, canary, work):
    try:
        os.remove(canary)
    except FileNotFoundError:
        pass
    # The engine's own settings (its root, lock and temporary folders) and nothing else.
    env = {name: value for name, value in os.environ.items() if name.startswith(("FIREBIRD", "ISC_"))}
    env.update({"PATH": "/qyv-no-commands", "HOME": work, "LANG": "C"})
    try:
        subprocess.run([program, "-q", "-user", "SYSDBA", database, "-i", path], cwd=work, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        return ["(isql did not end)"]
    if not os.path.exists(canary):
        return []
    with open(canary, "rb") as f:
        return [line.decode("latin-1") for line in f.read().splitlines()]


class Judge:
    def __init__(self, args):
        self.reader = args.reader
        self.isqls = []
        for spec in args.isql:
            name, program, database = spec.split("=", 2)
            self.isqls.append((name, program, database))
        self.work = os.path.realpath(args.work)
        self.canary = b"canary"
        self.path = os.path.join(self.work, "case.sql")
        self.clean = 0  # sources found clean and run

    def isql_differences(self, text, expected):
        """[(isql name, isql's marks, expected)] for each isql whose marks on the script
        `text` are not `expected`; `expected` may be a function of the script's path."""
        with open(self.path, "wb") as f:
            f.write(text)
        if callable(expected):
            expected = expected(self.path)
        found = []
        for name, program, database in self.isqls:
            theirs = isql_marks(program, database, self.path, os.path.join(self.work, "canary"), self.work)
            if theirs != expected:
                found.append((name, theirs, expected))
        return found

    def differences(self, pieces):
        """[(isql name, isql's marks, the reader's marks)] where they differ."""
        return self.isql_differences(render(pieces, self.canary),
                                     lambda path: reader_marks(self.reader, path, self.canary))

    def source_differences(self, pieces, terminator):
        """[(isql name, isql's marks, ["MEND"])] where a source found clean ran other SHELL
        statements than the last one."""
        body = source_body(pieces, self.canary)
        if not source_is_clean(self.reader, body, terminator):
            return []
        self.clean += 1
        return self.isql_differences(source_script(body, self.canary, terminator), ["MEND"])

    def smaller(self, pieces, differences):
        """Leaves pieces out, one at a time, while a difference remains."""
        i = 0
        while i < len(pieces):
            trial = pieces[:i] + pieces[i + 1:]
            if differences(trial):
                pieces = trial
            else:
                i += 1
        return pieces


def main():
    parser = argparse.ArgumentParser(description="isql and the script reader on generated scripts")
    parser.add_argument("--reader", required=True)
    parser.add_argument("--isql", action="append", required=True, help="NAME=PROGRAM=DATABASE")
    parser.add_argument("--work", required=True)
    parser.add_argument("--cases", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # findings show as they come in a long run
    judge = Judge(args)
    rng = random.Random(args.seed)
    start = time.monotonic()
    cases = findings = 0
    while True:
        if args.seconds > 0:
            if time.monotonic() - start >= args.seconds:
                break
        elif cases >= args.cases:
            break
        pieces = generate(rng)
        cases += 1
        terminator = rng.choice([b";", b"^"])
        for kind, differences in (
                ("script", judge.differences),
                ("source", lambda trial: judge.source_differences(trial, terminator))):
            if not differences(pieces):
                continue
            findings += 1
            small = judge.smaller(pieces, differences)
            found = differences(small)
            text = open(judge.path, "rb").read()
            kept = os.path.join(judge.work, "difference%d.sql" % findings)
            with open(kept, "wb") as f:
                f.write(text)
            for name, theirs, ours in found:
                what = "the reader finds" if kind == "script" else "a clean source must run only"
                print("FAIL (%s): %s ran %s, %s %s: %r (kept as %s)" % (kind, name, theirs, what, ours, text, kept))
        if findings >= 20:
            break
    print("%d generated scripts (seed %d, %d of them clean sources) compared with %s in %.0f s: %d difference(s)"
          % (cases, args.seed, judge.clean, ", ".join(name for name, _, _ in judge.isqls), time.monotonic() - start,
             findings))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
