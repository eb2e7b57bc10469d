"""What the Python tests share: the built program's folder, the database,
the source tree, and zorvane-lookup --batch as the reference answers. CTest
passes the folders in the environment (tests/python/CMakeLists.txt)."""
import json
import os
import subprocess
import sys
from pathlib import Path

PROGRAM_DIR = Path(os.environ["ZORVANE_PROGRAM_DIR"])
SOURCE_ROOT = Path(os.environ["ZORVANE_SOURCE_ROOT"])
DATABASE = Path(os.environ["ZORVANE_DB"])

# The columns of lookup_many and the batch, in their order.
COLUMNS = ["input", "status", "block", "carrier", "area", "province", "city", "zip", "area_code"]
# With all_numbers: two more, a service's class and name.
ALL_NUMBERS_COLUMNS = COLUMNS + ["service_class", "service_name"]

# Every run of a program in these tests ends within this bound.
RUN_TIMEOUT = 60

# One row of every carrier, a municipality (the shape of data/).
SMALL_TSV = (
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1300000\t山东\t济南\t250000\t0531\t联通\n"
    "1300001\t江苏\t常州\t213000\t0519\t联通\n"
    "1340000\t河北\t石家庄\t050000\t0311\t移动\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
    "1530000\t广东\t广州\t510000\t020\t电信\n"
    "1678306\t重庆\t重庆\t400000\t023\t未知\n"
    "1700000\t广东\t广州\t510000\t020\t移动虚拟\n"
    "1700500\t上海\t上海\t200000\t021\t联通虚拟\n"
    "1701000\t四川\t成都\t610000\t028\t电信虚拟\n"
    "1920000\t广东\t深圳\t518000\t0755\t广电\n"
)

# ctest counts a test that exits with this status as skipped.
SKIP_STATUS = 77


def require(module: str, package: str) -> None:
    """Skips the whole test program (visibly, in ctest's summary) when an
    optional Debian package is missing."""
    try:
        __import__(module)
    except ImportError:
        print(f"skipped: {module} cannot be imported; install {package}")
        sys.exit(SKIP_STATUS)


def run(args, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(args, capture_output=True, timeout=RUN_TIMEOUT, **kwargs)


def batch_answers(texts, normalize: bool, database: Path = DATABASE,
                  all_numbers: bool = False) -> list:
    """zorvane-lookup --batch --format jsonl on one text per line, as dicts
    of str keyed as lookup_many's columns; null (a place the text has not)
    becomes "", as in Python."""
    args = [str(PROGRAM_DIR / "zorvane-lookup"), "--batch", "--format", "jsonl", "--quiet",
            "--db", str(database)]
    if normalize:
        args.append("--normalize")
    if all_numbers:
        args.append("--all-numbers")
    done = run(args, input="".join(t + "\n" for t in texts).encode())
    if done.returncode != 0:
        raise AssertionError(f"zorvane-lookup failed: {done.stderr.decode()}")
    records = [json.loads(line) for line in done.stdout.decode().splitlines()]
    return [{k: ("" if v is None else v) for k, v in r.items()}
            for r in records]


def build_database(folder: Path, tsv: str, *extra: str) -> Path:
    """A database from a block table, made by zorvane-db build."""
    table = folder / "blocks.tsv"
    table.write_text(tsv, encoding="utf-8")
    out = folder / "Mobile_DB.dat"
    done = run([str(PROGRAM_DIR / "zorvane-db"), "build", "--from", str(table), "--out", str(out),
                *extra])
    if done.returncode != 0:
        raise AssertionError(f"zorvane-db build failed: {done.stderr.decode()}")
    return out


def rows(columns: dict) -> list:
    """lookup_many's columns as one dict per text."""
    return [dict(zip(columns, values)) for values in zip(*columns.values())]
