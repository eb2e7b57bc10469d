"""lookup_frame gives lookup_many's records as a DataFrame of Categoricals,
from every kind of input lookup_many takes, and the module works without
pandas until lookup_frame is called."""
import support

support.require("pandas", "python3-pandas")

import random  # noqa: E402
import subprocess  # noqa: E402
import sys  # noqa: E402
import unittest  # noqa: E402

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import zorvane  # noqa: E402

# Every status, pasted forms, a landline and services (each twice: equal
# blocks of other kinds are one category), and texts the window rejects; no
# blank line, which the batch skips.
MIXED = [
    "13800138000", "10000000000", "19200001234", "1380013800", "23800138000", "abc",
    "-1380013800", "+86 138-0013-8000", "１３８００１３８０００", "075523456789",
    "(0755) 2345-6789", "110", "110", "10086", "95588", "4008123123", "北京", "1" * 40,
]


def big_mixed() -> list:
    """More texts than the block table's threshold, so that the blocks of
    the table and the others (services sort among them) are merged."""
    rand = random.Random(11)
    numbers = [f"1{rand.randrange(10**10):010d}" for _ in range(70_000)]
    numbers += MIXED * 50
    rand.shuffle(numbers)
    return numbers


def values(frame: pd.DataFrame) -> dict:
    """The frame's columns as lookup_many gives them: an integer block (the
    mobile records') back to its seven digits."""
    columns = {name: frame[name].tolist() for name in frame.columns}
    if frame.block.dtype == np.uint32:
        columns["block"] = [f"{block:07d}" for block in columns["block"]]
    return columns


def mobile_blocks(records: dict) -> dict:
    """lookup_many's records with the block lookup_frame gives without all
    numbers: seven digits, or 0000000 for a block that is not."""
    blocks = [b if len(b) == 7 and b.isascii() and b.isdigit() else "0000000"
              for b in records["block"]]
    return {**records, "block": blocks}


def first_difference(got: list, expected: list):
    """The first row where two lists of records differ, or None: a diff of
    tens of thousands of rows would take unittest minutes."""
    if len(got) != len(expected):
        return f"{len(got)} rows, not {len(expected)}"
    return next(((i, g, e) for i, (g, e) in enumerate(zip(got, expected)) if g != e), None)


class Records(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def test_same_records_as_lookup_many_and_the_batch(self):
        for texts in (MIXED, big_mixed()):
            for normalize in (False, True):
                for all_numbers in (False, True):
                    with self.subTest(count=len(texts), normalize=normalize,
                                      all_numbers=all_numbers):
                        frame = self.db.lookup_frame(texts, normalize=normalize,
                                                     all_numbers=all_numbers)
                        expected = self.db.lookup_many(texts, normalize=normalize,
                                                       all_numbers=all_numbers)
                        self.assertEqual(list(frame.columns), list(expected))
                        self.assertIsInstance(frame.index, pd.RangeIndex)
                        if not all_numbers:
                            self.assertEqual(frame.block.dtype, np.uint32)
                            expected = mobile_blocks(expected)
                        rows = support.rows(values(frame))
                        self.assertIsNone(first_difference(rows, support.rows(expected)))
                        if all_numbers:
                            # Both share the blocks' numbering: the batch is
                            # the reference that does not.
                            batch = support.batch_answers(texts, normalize,
                                                          all_numbers=all_numbers)
                            self.assertIsNone(first_difference(rows, batch))

    def test_every_column_but_input_is_categorical(self):
        # With all numbers the block column is one too (a landline's block
        # keeps its leading 0).
        frame = self.db.lookup_frame(big_mixed(), all_numbers=True)
        for name in support.ALL_NUMBERS_COLUMNS[1:]:
            with self.subTest(column=name):
                self.assertIsInstance(frame[name].dtype, pd.CategoricalDtype)
                categories = frame[name].cat.categories
                self.assertTrue(categories.is_unique)
        self.assertEqual(list(frame.status.cat.categories),
                         ["ok", "not_found", "bad_length", "bad_prefix", "landline", "service"])
        self.assertTrue(frame.block.cat.categories.is_monotonic_increasing)
        self.assertEqual(set(frame.block.cat.categories), set(frame.block))

    def test_frames_of_one_database_concatenate_as_categoricals(self):
        first = self.db.lookup_frame(["13800138000"])
        second = self.db.lookup_frame(["15300001234", "abc", "075523456789"])
        both = pd.concat([first, second], ignore_index=True)
        for name in ("status", "carrier", "area", "province", "city", "zip", "area_code"):
            with self.subTest(column=name):
                self.assertIsInstance(both[name].dtype, pd.CategoricalDtype)
        self.assertEqual(both.carrier.tolist(), ["中国移动", "中国电信", "", ""])

    def test_nothing_gives_an_empty_frame(self):
        for texts in ([], (), np.array([], dtype=np.int64), pd.Series([], dtype=object)):
            with self.subTest(texts=repr(texts)):
                frame = self.db.lookup_frame(texts)
                self.assertEqual(len(frame), 0)
                self.assertEqual(list(frame.columns), support.COLUMNS)
                self.assertIsInstance(frame.status.dtype, pd.CategoricalDtype)


class Inputs(unittest.TestCase):
    """Each kind of input gives lookup_many's records for the same texts,
    and the input column holds the caller's objects."""

    TEXTS = ["13800138000", "１３８００１３８０００", "+86 138-0013-8000", "abc", "110", ""]
    NUMBERS = [13800138000, 10000000000, 1380013800, 0, 19200001234]

    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def check(self, texts, as_str, **options):
        frame = self.db.lookup_frame(texts, **options)
        expected = self.db.lookup_many(as_str, **options)
        if not options.get("all_numbers"):
            expected = mobile_blocks(expected)
        self.assertEqual({k: v for k, v in values(frame).items() if k != "input"},
                         {k: v for k, v in expected.items() if k != "input"})
        return frame

    def test_str_items_are_the_callers_own(self):
        texts = [str(13800138000 + i) for i in range(300)] + self.TEXTS
        for form in (list, tuple, iter, lambda t: (x for x in t)):
            with self.subTest(form=form):
                frame = self.check(form(texts), texts, normalize=True)
                self.assertTrue(all(a is b for a, b in zip(frame.input, texts)))
                self.assertEqual(frame.input.dtype, object)

    def test_arrays_give_a_copy_of_themselves(self):
        # pandas keeps integers and objects as they are; strings and bytes
        # it turns into objects.
        cases = [
            (np.array(self.NUMBERS, dtype=np.int64), [str(n) for n in self.NUMBERS]),
            (np.array(self.NUMBERS[:3], dtype=">i8"), [str(n) for n in self.NUMBERS[:3]]),
            (np.array([13800138000, 2**64 - 1], dtype=np.uint64), ["13800138000", str(2**64 - 1)]),
            (np.array([0, -1, 127], dtype=np.int8), ["0", "-1", "127"]),
            (np.array(self.TEXTS), self.TEXTS),
            (np.array(self.TEXTS * 2)[::-2], (self.TEXTS * 2)[::-2]),
            (np.array([t.encode() for t in self.TEXTS], dtype="S"), self.TEXTS),
            (np.array([b"\xff13800138000"], dtype="S"), ["\ufffd13800138000"]),
            (np.array(self.TEXTS, dtype=object), self.TEXTS),
        ]
        for array, as_str in cases:
            with self.subTest(array=repr(array)):
                original = array.copy()
                frame = self.check(array, as_str, normalize=True)
                if array.dtype.kind in "iuO":
                    self.assertEqual(frame.input.dtype, array.dtype)
                self.assertEqual(frame.input.tolist(), original.tolist())
                array[0] = array[-1]  # the frame keeps what it was given
                self.assertEqual(frame.input.tolist(), original.tolist())

    def test_many_integers(self):
        numbers = np.arange(13800000000, 13800000000 + 70_000 * 9973, 9973, dtype=np.int64)
        self.check(numbers, [str(n) for n in numbers.tolist()])

    def test_a_series_gives_its_values_and_its_index(self):
        for series, as_str in (
            (pd.Series(self.TEXTS, index=[5, 3, 1, 9, 7, 8]), self.TEXTS),
            (pd.Series(self.TEXTS, dtype="string", index=list("abcdef")), self.TEXTS),
            (pd.Series(self.NUMBERS, index=range(10, 15)), [str(n) for n in self.NUMBERS]),
        ):
            with self.subTest(dtype=str(series.dtype)):
                frame = self.check(series, as_str)
                self.assertTrue(frame.index.equals(series.index))
                self.assertEqual(frame.input.tolist(), series.tolist())
        # Joins back onto the frame it came from.
        people = pd.DataFrame({"number": self.TEXTS}, index=[50, 40, 30, 20, 10, 0])
        joined = people.join(self.db.lookup_frame(people["number"])[["status", "city"]])
        self.assertEqual(joined.loc[50, "city"], "北京")
        self.assertEqual(joined.loc[20, "status"], "bad_length")


class Errors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def test_what_cannot_be_looked_up(self):
        cases = [
            ("13800138000", TypeError, "not a single str"),
            (b"13800138000", TypeError, "not a single bytes"),
            (13800138000, TypeError, "int"),
            (None, TypeError, "NoneType"),
            (["13800138000", 13800138000], TypeError, "lookup_frame\\(\\): item 1 is int"),
            (iter(["13800138000"] * 20000 + [None]), TypeError, "item 20000 is NoneType"),
            (np.array(["13800138000", None], dtype=object), TypeError, "item 1 is NoneType"),
            (pd.Series(["13800138000", float("nan")]), TypeError, "item 1 is float"),
            (np.array([1.38e10]), TypeError, "lookup_frame\\(\\) cannot look up an array of float64"),
            (np.array([["13800138000"]]), ValueError, "2 dimensions"),
            (["13800138000", "\udc80"], UnicodeEncodeError, ""),
        ]
        for texts, error, message in cases:
            with self.subTest(texts=repr(texts)[:60]):
                with self.assertRaisesRegex(error, message):
                    self.db.lookup_frame(texts)

    def test_options_are_keywords(self):
        with self.assertRaises(TypeError):
            self.db.lookup_frame(["13800138000"], True)

    def test_a_closed_database(self):
        db = zorvane.Database(support.DATABASE)
        db.close()
        with self.assertRaises(zorvane.Error):
            db.lookup_frame(["13800138000"])


class WithoutPandas(unittest.TestCase):
    def test_the_module_works_and_lookup_frame_says_what_it_needs(self):
        program = (
            "import sys\n"
            "sys.modules['pandas'] = None\n"
            "import zorvane\n"
            f"db = zorvane.Database({str(support.DATABASE)!r})\n"
            "assert db.lookup('13800138000').city == '北京'\n"
            "assert db.lookup_many(['13800138000'])['carrier'] == ['中国移动']\n"
            "try:\n"
            "    db.lookup_frame(['13800138000'])\n"
            "except ImportError as e:\n"
            "    print(e)\n"
        )
        done = support.run([sys.executable, "-c", program])
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertRegex(done.stdout.decode(), r"lookup_frame\(\) needs pandas")


if __name__ == "__main__":
    unittest.main()
