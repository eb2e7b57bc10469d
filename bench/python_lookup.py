#!/usr/bin/python3
"""Times the Python module, each figure next to its anchor:

  lookup_frame over a list of 1,000,000 str   numbers/s against its rate goal
  the same, the first call of a fresh process  numbers/s against its goal
  the same over 1,000,000 numbers of 2,000     numbers/s (no goal: what the
  blocks                                       block categories cost)
  the frame's memory besides its input column  bytes a row against the goal
                                               (the codes, and the str of the
                                               block categories)
  lookup_many over the same list               numbers/s against its rate goal
  the same, the first call of a fresh process  against the steady rate
  python3-phonenumbers' geocoder and carrier
  mapper on a subset (too slow for all)        lookup_frame's rate against it
  lookup, one call                             the median time per call

The numbers are 1,000,000 random mobile numbers (fixed seed): half in a block
of data/number_blocks.tsv, half in any block of 1000000 to 1999999, known or
not; a random last four digits. Each steady figure is the median of RUNS
calls after one untimed call; each first-call figure the median of FRESH new
processes, which import zorvane and pandas, make the numbers and open the
database before the call is timed. lookup's figure is the median of RUNS
passes over 100,000 numbers, each call with another number. Run it with the
Python the module is built for:

    /usr/bin/python3 bench/python_lookup.py [BUILD_DIR]     (default: build)

Environment:
  RUNS                       timed calls of each steady figure (default 7)
  FRESH                      fresh processes of each first call (default 3)
  PYTHON_GOALS               check (default): exit 1 when a goal is missed;
                             report: only report
  PHONENUMBER_COUNT          numbers of the comparison (default 20000)
  The goals, with their defaults:
  PYTHON_GOAL_FRAME_RATE=10000000       lookup_frame: at least this many numbers/s
  PYTHON_GOAL_FRAME_FIRST_RATE=5000000  its first call: at least this many numbers/s
  PYTHON_GOAL_FRAME_BYTES=16            its frame: at most this many bytes a row
                                        besides the input column
  PYTHON_GOAL_MANY_RATE=5000000         lookup_many: at least this many numbers/s
  PYTHON_GOAL_MANY_FIRST=1.5            its first call: at most this times as long
                                        as a steady one
  PYTHON_GOAL_PHONENUMBER_RATIO=200     lookup_frame: at least this times
                                        phonenumbers' numbers/s
  PYTHON_GOAL_LOOKUP_NS=1000            lookup: at most this many ns per call
"""
import os
import random
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COUNT = 1_000_000
SEED = 20250201
# A fresh process that has not answered by then has failed.
FRESH_TIMEOUT = 300


def env_number(name: str, default: float) -> float:
    return float(os.environ.get(name, default))


def mobile_numbers(count: int, seed: int) -> list:
    """count numbers, half in a block of the table, half in any block."""
    table = (ROOT / "data" / "number_blocks.tsv").read_text(encoding="utf-8")
    known = [line.split("\t", 1)[0] for line in table.splitlines()[1:]]
    rand = random.Random(seed)
    numbers = []
    for _ in range(count):
        block = rand.choice(known) if rand.random() < 0.5 else rand.randrange(1000000, 2000000)
        numbers.append(f"{block}{rand.randrange(10000):04d}")
    return numbers


def few_block_numbers(count: int, seed: int) -> list:
    """count numbers of 2,000 blocks of the table."""
    table = (ROOT / "data" / "number_blocks.tsv").read_text(encoding="utf-8")
    rand = random.Random(seed)
    known = rand.sample([line.split("\t", 1)[0] for line in table.splitlines()[1:]], 2000)
    return [f"{rand.choice(known)}{rand.randrange(10000):04d}" for _ in range(count)]


def median_seconds(work, runs: int) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def steady_rate(call, numbers: list, runs: int) -> tuple:
    """numbers/s, and the page faults of a call (memory new to the process;
    where a fault is dear they decide the rate)."""
    call(numbers)  # untimed: the str objects of the places are made once
    times, faults = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        start = time.perf_counter()
        result = call(numbers)
        times.append(time.perf_counter() - start)
        faults.append(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before)
        del result  # freed outside the clock
    return len(numbers) / statistics.median(times), statistics.median(faults)


def first_rate(build: Path, method: str, fresh: int) -> float:
    """numbers/s of the first call of `method` in each of `fresh` new
    processes, the median."""
    times = []
    for _ in range(fresh):
        done = subprocess.run([sys.executable, __file__, str(build), "--first", method],
                              capture_output=True, text=True, timeout=FRESH_TIMEOUT, check=True)
        times.append(float(done.stdout))
    return COUNT / statistics.median(times)


def frame_bytes(frame) -> float:
    """Bytes a row of the frame besides its input column (categories, which
    are the database's and shared by every call, included)."""
    return frame.memory_usage(index=True, deep=True).drop("input").sum() / len(frame)


def lookup_ns(db, numbers: list, runs: int) -> float:
    lookup = db.lookup

    def work():
        for n in numbers:
            lookup(n)

    work()
    return median_seconds(work, runs) / len(numbers) * 1e9


def phonenumbers_rate(numbers: list, runs: int) -> float:
    from phonenumbers import NumberParseException, carrier, geocoder, parse

    def work():
        for n in numbers:
            try:
                number = parse(n, "CN")
            except NumberParseException:  # its answer for some unknown blocks
                continue
            geocoder.description_for_number(number, "zh")
            carrier.name_for_number(number, "zh")

    work()  # untimed: the geocoder and the mapper load their data on first use
    return len(numbers) / median_seconds(work, runs)


def time_first_call(build: Path, method: str) -> int:
    """In a fresh process: prints the seconds of the first call of `method`."""
    sys.path.insert(0, str(build / "python"))
    import pandas  # noqa: F401  (a caller of lookup_frame has it imported)

    import zorvane

    numbers = mobile_numbers(COUNT, SEED)
    db = zorvane.Database(build / "bin" / "Source" / "Mobile_DB.dat")
    call = getattr(db, method)
    start = time.perf_counter()
    call(numbers)
    print(time.perf_counter() - start)
    return 0


def main() -> int:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    if len(sys.argv) == 4 and sys.argv[2] == "--first":
        return time_first_call(build, sys.argv[3])
    runs = int(env_number("RUNS", 7))
    fresh = int(env_number("FRESH", 3))
    goals = os.environ.get("PYTHON_GOALS", "check")
    compare_count = int(env_number("PHONENUMBER_COUNT", 20000))
    goal_frame = env_number("PYTHON_GOAL_FRAME_RATE", 10_000_000)
    goal_frame_first = env_number("PYTHON_GOAL_FRAME_FIRST_RATE", 5_000_000)
    goal_frame_bytes = env_number("PYTHON_GOAL_FRAME_BYTES", 16)
    goal_many = env_number("PYTHON_GOAL_MANY_RATE", 5_000_000)
    goal_many_first = env_number("PYTHON_GOAL_MANY_FIRST", 1.5)
    goal_ratio = env_number("PYTHON_GOAL_PHONENUMBER_RATIO", 200)
    goal_ns = env_number("PYTHON_GOAL_LOOKUP_NS", 1000)
    if (goals not in ("check", "report") or runs < 1 or fresh < 1
            or not 1 <= compare_count <= COUNT):
        print("PYTHON_GOALS is check or report; RUNS >= 1; FRESH >= 1; "
              "1 <= PHONENUMBER_COUNT <= 1000000", file=sys.stderr)
        return 2
    if not (build / "python" / "zorvane").is_dir():
        print(f"no {build}/python/zorvane: build the Python module first", file=sys.stderr)
        return 1
    sys.path.insert(0, str(build / "python"))
    import zorvane

    for module, package in (("phonenumbers", "python3-phonenumbers"),
                            ("pandas", "python3-pandas")):
        try:
            __import__(module)
        except ImportError:
            print(f"no {module}: install {package}", file=sys.stderr)
            return 1

    db = zorvane.Database(build / "bin" / "Source" / "Mobile_DB.dat")
    numbers = mobile_numbers(COUNT, SEED)
    frame, frame_faults = steady_rate(db.lookup_frame, numbers, runs)
    frame_first = first_rate(build, "lookup_frame", fresh)
    frame_few, _ = steady_rate(db.lookup_frame, few_block_numbers(COUNT, SEED), runs)
    per_row = frame_bytes(db.lookup_frame(numbers))
    many, many_faults = steady_rate(db.lookup_many, numbers, runs)
    many_first = first_rate(build, "lookup_many", fresh)
    phone = phonenumbers_rate(numbers[:compare_count], max(1, min(3, runs)))
    one = lookup_ns(db, numbers[:100_000], runs)
    blocks = len(set(n[:7] for n in numbers))

    print(f"Python {sys.version.split()[0]} ({sys.executable}), zorvane {zorvane.__version__}, "
          f"{runs} runs, {fresh} fresh processes; {blocks:,} distinct blocks")
    rows = [
        ("lookup_frame, 1,000,000 str", f"{frame / 1e6:.2f} M numbers/s",
         f"goal: {goal_frame / 1e6:g} M numbers/s", frame / goal_frame, frame >= goal_frame),
        ("lookup_frame, first call", f"{frame_first / 1e6:.2f} M numbers/s",
         f"goal: {goal_frame_first / 1e6:g} M numbers/s", frame_first / goal_frame_first,
         frame_first >= goal_frame_first),
        ("lookup_frame, numbers of 2,000 blocks", f"{frame_few / 1e6:.2f} M numbers/s",
         "", None, None),
        ("lookup_frame, bytes a row besides input", f"{per_row:.1f} B",
         f"goal: {goal_frame_bytes:g} B", per_row / goal_frame_bytes,
         per_row <= goal_frame_bytes),
        ("lookup_many, 1,000,000 str", f"{many / 1e6:.2f} M numbers/s",
         f"goal: {goal_many / 1e6:g} M numbers/s", many / goal_many, many >= goal_many),
        ("lookup_many, first call", f"{many_first / 1e6:.2f} M numbers/s",
         f"steady: {many / 1e6:.2f} M/s", many / many_first,
         many / many_first <= goal_many_first),
        (f"phonenumbers geocoder+carrier, {compare_count:,}", f"{phone / 1e3:.1f} k numbers/s",
         "", None, None),
        ("lookup_frame against phonenumbers", f"{frame / phone:,.0f} ×",
         f"goal: {goal_ratio:g} ×", frame / phone / goal_ratio, frame / phone >= goal_ratio),
        ("lookup, one call", f"{one:.0f} ns", f"goal: {goal_ns:g} ns", one / goal_ns,
         one <= goal_ns),
    ]
    print(f"{'figure':<42} {'value':>18}  {'anchor':<24} {'ratio':>7}  goal")
    missed = 0
    for figure, value, anchor, ratio, met in rows:
        verdict = "" if met is None else ("met" if met else "missed")
        ratio_text = "" if ratio is None else f"{ratio:.2f}"
        print(f"{figure:<42} {value:>18}  {anchor:<24} {ratio_text:>7}  {verdict}")
        missed += met is False
    print(f"page faults a call (median): lookup_frame {frame_faults:,.0f}, "
          f"lookup_many {many_faults:,.0f}")
    print(f"{missed} goal(s) missed" if missed else "every goal met", flush=True)
    return 1 if missed and goals == "check" else 0


if __name__ == "__main__":
    sys.exit(main())
