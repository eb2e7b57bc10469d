"""NumPy arrays give the answers of lists of str: integers as their decimal
text, strings as they are; other arrays are refused."""
import support

support.require("numpy", "python3-numpy")

import unittest  # noqa: E402

import numpy as np  # noqa: E402

import zorvane  # noqa: E402

INTEGERS = [13800138000, 10000000000, 1380013800, 23800138000, 0, -13800138000, 19200001234]
TEXTS = ["13800138000", "１３８００１３８０００", "+86 138-0013-8000", "北京", "", "1.38e10", "abc"]


class Arrays(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def check(self, array, texts, normalize=False):
        columns = self.db.lookup_many(array, normalize=normalize)
        self.assertEqual(columns, self.db.lookup_many(texts, normalize=normalize))
        self.assertTrue(all(type(t) is str for t in columns["input"]))

    def test_integer_arrays(self):
        for dtype in (np.int64, np.int32, np.int8, np.uint64, np.uint32):
            values = [v for v in INTEGERS if np.can_cast(np.min_scalar_type(v), dtype)]
            with self.subTest(dtype=dtype.__name__):
                self.check(np.array(values, dtype=dtype), [str(v) for v in values])
        extremes = [np.iinfo(np.int64).min, np.iinfo(np.int64).max]
        self.check(np.array(extremes, dtype=np.int64), [str(v) for v in extremes])
        self.check(np.array([np.iinfo(np.uint64).max], dtype=np.uint64), [str(2**64 - 1)])
        self.check(np.array(INTEGERS, dtype=">i8"), [str(v) for v in INTEGERS])

    def test_string_arrays(self):
        for normalize in (False, True):
            with self.subTest(normalize=normalize):
                self.check(np.array(TEXTS), TEXTS, normalize)
                self.check(np.array(TEXTS, dtype=">U20"), TEXTS, normalize)
                self.check(np.array(TEXTS, dtype=object), TEXTS, normalize)
                encoded = np.array([t.encode() for t in TEXTS], dtype="S")
                self.check(encoded, TEXTS, normalize)

    def test_bytes_that_are_not_utf8_show_as_replacement(self):
        columns = self.db.lookup_many(np.array([b"\xff13800138000"], dtype="S"))
        self.assertEqual(columns["input"], ["\ufffd13800138000"])
        self.assertEqual(columns, self.db.lookup_many(["\ufffd13800138000"]))

    def test_views_of_arrays(self):
        numbers = np.repeat(np.array(INTEGERS, dtype=np.int64), 3)
        self.check(numbers[::3], [str(v) for v in INTEGERS])
        texts = np.array(TEXTS * 2)
        self.check(texts[::-2], (TEXTS * 2)[::-2])
        records = np.array([(t, 1) for t in TEXTS], dtype=[("n", "U20"), ("x", "i1")])
        self.check(records["n"], TEXTS)

    def test_many_numbers(self):
        numbers = np.arange(13800000000, 13800000000 + 3000 * 9973, 9973, dtype=np.int64)
        self.check(numbers, [str(v) for v in numbers.tolist()])

    def test_arrays_refused(self):
        cases = [
            (np.array([1.38e10]), TypeError, "float64"),
            (np.array([True]), TypeError, "bool"),
            (np.array([["13800138000"]]), ValueError, "2 dimensions"),
            (np.array("13800138000"), ValueError, "0 dimensions"),
            (np.array(["13800138000", 13800138000], dtype=object), TypeError, "item 1 is int"),
        ]
        for array, error, message in cases:
            with self.subTest(array=repr(array)):
                with self.assertRaisesRegex(error, message):
                    self.db.lookup_many(array)


if __name__ == "__main__":
    unittest.main()
