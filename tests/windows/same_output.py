#!/usr/bin/env python3
"""zorvane-lookup.exe under Wine writes the same bytes as the Linux build.

Usage: same_output.py LINUX_PROGRAM_DIR WINDOWS_PROGRAM_DIR WINE...

Every mode of the batch (formats, --normalize, --all-numbers, GBK input,
--summary) on one input that holds each kind of line the batch's rules
tell apart, and the single lookups and reverse lookups, some with Chinese
arguments. Each program reads its own build's database, made by its own
zorvane-db from the same table. Exit status 0 when every output matches.
"""
import random
import subprocess
import sys

TIMEOUT = 300


def lines():
    rng = random.Random(20261213)
    out = [f"1{rng.choice('3456789')}{rng.randrange(10**9):09d}" for _ in range(3000)]
    out += [
        "+86 138 0013 8000", "138-0013-8000", "(0086)13800138000", "8613800138000",
        "１３８００１３８０００", "138\t0013\t8000", " 13800138000 ", "13800138000abc",
        "010-12345678", "0755 8888 6666", "(020)87654321", "95588", "10086", "12345", "110",
        "abc", "1380013800", "23800138000", "138001380001", "-", "--13800138000",
        "北京13800138000", "\u202e13800138000", "a\x7fb", "x" * 2000 + "13800138000",
    ]
    rng.shuffle(out)
    return out


def utf8_input():
    body = "\r\n".join(lines()).encode()
    # A byte-order mark, bytes that are no UTF-8, blank lines and a last
    # line without its end.
    return b"\xef\xbb\xbf" + body + b"\n\n  \t\n\xff\xfe13800138000\n\xc3\n13900139000"


def gbk_input():
    return "\n".join(l for l in lines() if "\u202e" not in l).encode("gbk") + b"\n\x81\n"


BATCH_RUNS = [
    ([], utf8_input),
    (["--format", "csv"], utf8_input),
    (["--format", "jsonl"], utf8_input),
    (["--normalize"], utf8_input),
    (["--all-numbers"], utf8_input),
    (["--all-numbers", "--normalize", "--format", "jsonl", "--summary"], utf8_input),
    (["--encoding", "gbk", "--format", "csv"], gbk_input),
    (["--input", "-", "--summary", "--quiet"], utf8_input),
]

SINGLE_RUNS = [
    ["13800138000"],
    ["13800138000", "1380013800", "23800138000", "19999999999"],
    ["--all-numbers", "010-12345678", "95588", "13800138000"],
    ["--all-numbers", "--normalize", "+86 138 0013 8000"],
    ["--area-code", "010"],
    ["--city", "北京"],
    ["--city", "没有这个城市"],
    ["--zip", "100000"],
    ["--help"],
    ["--no-such-option"],
]


def run(command, data):
    done = subprocess.run(command, input=data, capture_output=True, timeout=TIMEOUT)
    return done.returncode, done.stdout, done.stderr


def with_db(program, db, args):
    # --batch must come first; the database goes right after it.
    if args[:1] == ["--batch"]:
        return program + args[:1] + db + args[1:]
    return program + db + args


def main():
    linux_dir, windows_dir, wine = sys.argv[1], sys.argv[2], sys.argv[3:]
    linux = [f"{linux_dir}/zorvane-lookup"]
    windows = wine + [f"{windows_dir}/zorvane-lookup.exe"]
    linux_db = ["--db", f"{linux_dir}/Source/Mobile_DB.dat"]
    windows_db = ["--db", f"{windows_dir}/Source/Mobile_DB.dat"]
    cases = [(["--batch"] + a, make()) for a, make in BATCH_RUNS]
    cases += [(a, b"") for a in SINGLE_RUNS]
    failed = 0
    for args, data in cases:
        expected = run(with_db(linux, linux_db, args), data)
        got = run(with_db(windows, windows_db, args), data)
        # The usage errors name the program as it was called.
        got_err = got[2].replace(b"zorvane-lookup.exe", b"zorvane-lookup")
        if (got[0], got[1], got_err) != expected:
            failed += 1
            print(f"DIFFERS: {args}", file=sys.stderr)
            for name, a, b in (("status", expected[0], got[0]), ("stdout", expected[1], got[1]),
                               ("stderr", expected[2], got_err)):
                if a != b:
                    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y),
                              min(len(a), len(b))) if name != "status" else 0
                    print(f"  {name}: linux {a[at:at + 120]!r}\n  {name}: windows {b[at:at + 120]!r}",
                          file=sys.stderr)
        else:
            print(f"same: {args} ({len(got[1])} bytes)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
