"""What lookup and lookup_many take: the forms of an iterable, and TypeError
(naming the item) for anything that is not a str."""
import unittest

import support
import zorvane

NUMBERS = ["13800138000", "10000000000", "abc"]


class Arguments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def test_any_iterable_of_str(self):
        expected = self.db.lookup_many(NUMBERS)
        for form in (tuple(NUMBERS), iter(NUMBERS), (n for n in NUMBERS), dict.fromkeys(NUMBERS)):
            with self.subTest(form=type(form).__name__):
                self.assertEqual(self.db.lookup_many(form), expected)

    def test_nothing_gives_empty_columns(self):
        self.assertEqual(self.db.lookup_many([]), {c: [] for c in support.COLUMNS})

    def test_an_item_that_is_not_str_is_named(self):
        for bad, index in ((13800138000, 0), (b"13800138000", 1), (None, 299), (1.38e10, 300)):
            with self.subTest(bad=bad):
                for texts in (NUMBERS[:1] * index + [bad], iter(NUMBERS[:1] * index + [bad])):
                    with self.assertRaisesRegex(TypeError, rf"item {index} is {type(bad).__name__}"):
                        self.db.lookup_many(texts)

    def test_what_is_not_an_iterable_of_str(self):
        for bad in ("13800138000", b"13800138000", bytearray(b"1"), 13800138000, None):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError):
                    self.db.lookup_many(bad)

    def test_lookup_takes_a_str(self):
        for bad in (13800138000, b"13800138000", None, ["13800138000"]):
            with self.subTest(bad=bad):
                with self.assertRaisesRegex(TypeError, type(bad).__name__):
                    self.db.lookup(bad)

    def test_normalize_is_a_keyword(self):
        with self.assertRaises(TypeError):
            self.db.lookup("13800138000", True)
        with self.assertRaises(TypeError):
            self.db.lookup_many(NUMBERS, True)

    def test_errors_of_the_iterable_pass_through(self):
        def broken():
            yield "13800138000"
            raise ValueError("the source broke")

        with self.assertRaisesRegex(ValueError, "the source broke"):
            self.db.lookup_many(broken())

    def test_a_lone_surrogate_cannot_be_looked_up(self):
        with self.assertRaises(UnicodeEncodeError):
            self.db.lookup("138\ud80000138000")
        with self.assertRaises(UnicodeEncodeError):
            self.db.lookup_many(["13800138000", "\udc80"])


if __name__ == "__main__":
    unittest.main()
