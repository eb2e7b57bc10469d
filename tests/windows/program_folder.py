#!/usr/bin/env python3
"""The Windows programs and the DLL work from a folder whose name has
Chinese characters and a blank, and take such paths as arguments.

Usage: program_folder.py WINDOWS_PROGRAM_DIR DLL_CLIENT WINE...
"""
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120
FOLDER = "测试 目录"
BEIJING = "ok\t1380013\t中国移动\t北京"


def run(command, data=b""):
    done = subprocess.run(command, input=data, capture_output=True, timeout=TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
        "utf-8", "replace")


def main():
    program_dir, client, wine = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}:\n  expected {expected!r}\n  got      {got!r}")

    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, FOLDER)
        os.makedirs(os.path.join(folder, "Source"))
        for name in ("zorvane-lookup.exe", "zorvane-db.exe", "zorvane.dll"):
            shutil.copy(os.path.join(program_dir, name), folder)
        shutil.copy(client, folder)
        db = os.path.join(folder, "Source", "Mobile_DB.dat")
        shutil.copy(os.path.join(program_dir, "Source", "Mobile_DB.dat"), db)
        lookup = wine + [os.path.join(folder, "zorvane-lookup.exe")]
        zdb = wine + [os.path.join(folder, "zorvane-db.exe")]
        env_free = {k: v for k, v in os.environ.items() if k != "ZORVANE_DB"}
        os.environ.clear()
        os.environ.update(env_free)

        # The database beside the program, found through the program's folder.
        status, out, err = run(lookup + ["13800138000"])
        check("single lookup, database beside the program", (status, out.splitlines()[1:3]),
              (0, ["   该号码的供应商为：中国移动", "   该号码的归属地为：北京"]))
        # A Chinese path as an argument, and a Chinese reverse lookup.
        status, out, err = run(lookup + ["--batch", "--db", db], b"13800138000\n")
        check("batch with --db in the folder", (status, out.splitlines()[1:2]),
              (0, ["13800138000\t" + BEIJING + "\t北京\t北京\t100000\t010"]))
        status, out, err = run(lookup + ["--db", db, "--city", "北京"])
        check("--city 北京", (status, out.splitlines()[1].split("\t")[:3]), (0, ["010", "北京", "北京"]))
        # zorvane-db writes and reads a database there.
        table = os.path.join(scratch, "表 格.tsv")
        with open(table, "w", encoding="utf-8") as f:
            f.write("num\tprovince\tcity\tzip\tareacode\tcarrier\n"
                    "1380013\t北京\t北京\t100000\t010\t移动\n")
        made = os.path.join(folder, "新 库.dat")
        status, out, err = run(zdb + ["build", "--from", table, "--out", made])
        check("zorvane-db build into the folder", (status, err), (0, ""))
        status, out, err = run(zdb + ["verify", made])
        check("zorvane-db verify there", (status, out.startswith(made + ": ok, 1 rows")), (0, True))
        # The DLL: a UTF-8 path, and its default database beside it.
        for args in ([], ["-d"]):
            status, out, err = run(wine + [os.path.join(folder, os.path.basename(client))] + args +
                                   ["13800138000"])
            lines = out.splitlines()
            check(f"zorvane.dll {args}", (status, lines[:1], FOLDER in (lines[1:2] or [""])[0], err),
                  (0, [BEIJING], True, ""))

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
