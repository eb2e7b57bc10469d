#!/usr/bin/python3
"""Times the Python module, each figure next to its anchor:

  lookup_many over a list of 1,000,000 str    numbers/s against the rate goal;
                                               also its page faults a call
  the same numbers through python3-phonenumbers' geocoder (a subset: it is
  too slow for all), numbers/s                 lookup_many's rate against it
  lookup, one call                             the median time per call
                                               against the time goal

The numbers are random numbers of known blocks of data/number_blocks.tsv
(fixed seed), as str. Each lookup_many figure is the median of RUNS calls
after one untimed call; lookup's is the median of RUNS passes over 100,000
numbers, each call with another number. Run it with the Python the module is
built for:

    /usr/bin/python3 bench/python_lookup.py [BUILD_DIR]     (default: build)

Environment:
  RUNS                       timed runs of each figure (default 7)
  PYTHON_GOALS               check (default): exit 1 when a goal is missed;
                             report: only report
  PHONENUMBER_COUNT          numbers of the comparison (default 20000)
  The goals, with their defaults:
  PYTHON_GOAL_MANY_RATE=5000000     lookup_many: at least this many numbers/s
  PYTHON_GOAL_PHONENUMBER_RATIO=100 at least this times phonenumbers' numbers/s
  PYTHON_GOAL_LOOKUP_NS=1000        lookup: at most this many ns per call
"""
import os
import random
import resource
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COUNT = 1_000_000
SEED = 20250201


def env_number(name: str, default: float) -> float:
    return float(os.environ.get(name, default))


def known_numbers(count: int, seed: int) -> list:
    """count numbers, each in a block of the table, with a random last four digits."""
    table = (ROOT / "data" / "number_blocks.tsv").read_text(encoding="utf-8")
    blocks = [line.split("\t", 1)[0] for line in table.splitlines()[1:]]
    rand = random.Random(seed)
    return [f"{rand.choice(blocks)}{rand.randrange(10000):04d}" for _ in range(count)]


def median_seconds(work, runs: int) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def lookup_many_rate(db, numbers: list, runs: int) -> tuple:
    """numbers/s, and the page faults of a call (memory new to the process;
    where a fault is dear they decide the rate)."""
    db.lookup_many(numbers)  # untimed: the str objects of the places are made once
    times, faults = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        start = time.perf_counter()
        columns = db.lookup_many(numbers)
        times.append(time.perf_counter() - start)
        faults.append(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before)
        del columns  # freed outside the clock
    return len(numbers) / statistics.median(times), statistics.median(faults)


def lookup_ns(db, numbers: list, runs: int) -> float:
    lookup = db.lookup

    def work():
        for n in numbers:
            lookup(n)

    work()
    return median_seconds(work, runs) / len(numbers) * 1e9


def phonenumbers_rate(numbers: list, runs: int) -> float:
    from phonenumbers import geocoder, parse

    def work():
        for n in numbers:
            geocoder.description_for_number(parse(n, "CN"), "zh")

    work()  # untimed: the geocoder loads its data on first use
    return len(numbers) / median_seconds(work, runs)


def main() -> int:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    runs = int(env_number("RUNS", 7))
    goals = os.environ.get("PYTHON_GOALS", "check")
    compare_count = int(env_number("PHONENUMBER_COUNT", 20000))
    goal_rate = env_number("PYTHON_GOAL_MANY_RATE", 5_000_000)
    goal_ratio = env_number("PYTHON_GOAL_PHONENUMBER_RATIO", 100)
    goal_ns = env_number("PYTHON_GOAL_LOOKUP_NS", 1000)
    if goals not in ("check", "report") or runs < 1 or not 1 <= compare_count <= COUNT:
        print("PYTHON_GOALS is check or report; RUNS >= 1; 1 <= PHONENUMBER_COUNT <= 1000000",
              file=sys.stderr)
        return 2
    if not (build / "python" / "zorvane").is_dir():
        print(f"no {build}/python/zorvane: build the Python module first", file=sys.stderr)
        return 1
    sys.path.insert(0, str(build / "python"))
    import zorvane

    try:
        import phonenumbers  # noqa: F401
    except ImportError:
        print("no phonenumbers: install python3-phonenumbers", file=sys.stderr)
        return 1

    db = zorvane.Database(build / "bin" / "Source" / "Mobile_DB.dat")
    numbers = known_numbers(COUNT, SEED)
    many, faults = lookup_many_rate(db, numbers, runs)
    one = lookup_ns(db, numbers[:100_000], runs)
    phone = phonenumbers_rate(numbers[:compare_count], max(1, min(3, runs)))

    print(f"Python {sys.version.split()[0]} ({sys.executable}), zorvane {zorvane.__version__}, "
          f"{runs} runs")
    rows = [
        ("lookup_many, 1,000,000 str", f"{many / 1e6:.2f} M numbers/s",
         f"goal: {goal_rate / 1e6:g} M numbers/s", many / goal_rate, many >= goal_rate),
        (f"phonenumbers geocoder, {compare_count:,} str", f"{phone / 1e3:.1f} k numbers/s",
         "", None, None),
        ("lookup_many against phonenumbers", f"{many / phone:,.0f} ×",
         f"goal: {goal_ratio:g} ×", many / phone / goal_ratio, many / phone >= goal_ratio),
        ("lookup, one call", f"{one:.0f} ns", f"goal: {goal_ns:g} ns", one / goal_ns,
         one <= goal_ns),
    ]
    print(f"{'figure':<40} {'value':>18}  {'anchor':<22} {'ratio':>7}  goal")
    missed = 0
    for figure, value, anchor, ratio, met in rows:
        verdict = "" if met is None else ("met" if met else "missed")
        ratio_text = "" if ratio is None else f"{ratio:.2f}"
        print(f"{figure:<40} {value:>18}  {anchor:<22} {ratio_text:>7}  {verdict}")
        missed += met is False
    print(f"lookup_many: {faults:,.0f} page faults a call (median)")
    print(f"{missed} goal(s) missed" if missed else "every goal met", flush=True)
    return 1 if missed and goals == "check" else 0


if __name__ == "__main__":
    sys.exit(main())
