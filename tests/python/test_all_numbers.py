"""all_numbers: landlines and service numbers in lookup and lookup_many,
with the batch's --all-numbers as the reference for every field, and
nothing changed without it."""
import unittest

import support
import zorvane

# text, normalize: status, block, city, zip, area_code, service_class, service_name
CASES = [
    ("075523456789", False, "landline", "075523456789", "深圳", "518000", "0755", "", ""),
    ("01012345678", False, "landline", "01012345678", "北京", "100000", "010", "", ""),
    ("+862152345678", False, "landline", "02152345678", "上海", "200000", "021", "", ""),
    ("00862152345678", False, "landline", "02152345678", "上海", "200000", "021", "", ""),
    ("0086-10-12345678", True, "landline", "01012345678", "北京", "100000", "010", "", ""),
    ("(0755) 2345-6789", True, "landline", "075523456789", "深圳", "518000", "0755", "", ""),
    ("+86 755 2345 6789", True, "landline", "075523456789", "深圳", "518000", "0755", "", ""),
    # A code of two cities names both.
    ("04331234567", False, "landline", "04331234567", "延边/珲春", "133000/133300", "0433", "",
     ""),
    ("110", False, "service", "110", "", "", "", "emergency", "报警"),
    ("１１０", True, "service", "110", "", "", "", "emergency", "报警"),
    ("12110", False, "service", "12110", "", "", "", "emergency", ""),
    ("12345", False, "service", "12345", "", "", "", "public_service", ""),
    ("10086", False, "service", "10086", "", "", "", "carrier_service", "中国移动"),
    ("95555", False, "service", "95555", "", "", "", "national_service", ""),
    ("400-123-4567", True, "service", "4001234567", "", "", "", "toll_free", ""),
    # Mobile answers and what is neither keep their judgement.
    ("13800138000", False, "ok", "1380013", "北京", "100000", "010", "", ""),
    ("+86 138-0013-8000", True, "ok", "1380013", "北京", "100000", "010", "", ""),
    ("10000000000", False, "not_found", "1000000", "", "", "", "", ""),
    ("09001234567", False, "bad_length", "0900123", "", "", "", "", ""),  # no such code
    ("23800138000", False, "bad_prefix", "2380013", "", "", "", "", ""),
    ("0755 2345 6789", False, "bad_length", "0000000", "", "", "", "", ""),  # blanks: normalize
    ("1100", True, "bad_length", "0000000", "", "", "", "", ""),
    ("abc", True, "bad_length", "0000000", "", "", "", "", ""),
]

FIELDS = ["status", "block", "city", "zip", "area_code", "service_class", "service_name"]
TEXTS = [case[0] for case in CASES]


class AllNumbers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def answer(self, record) -> dict:
        return {c: getattr(record, c) for c in support.ALL_NUMBERS_COLUMNS}

    def test_each_kind_of_number(self):
        for text, normalize, *expected in CASES:
            with self.subTest(text=text, normalize=normalize):
                record = self.db.lookup(text, normalize=normalize, all_numbers=True)
                self.assertEqual([getattr(record, f) for f in FIELDS], expected)
                if record.status != "ok":
                    self.assertEqual(record.carrier, "")

    def test_every_field_as_the_batch(self):
        for normalize in (False, True):
            expected = support.batch_answers(TEXTS, normalize, all_numbers=True)
            for text, answer in zip(TEXTS, expected):
                with self.subTest(text=text, normalize=normalize):
                    record = self.db.lookup(text, normalize=normalize, all_numbers=True)
                    self.assertEqual(self.answer(record), answer)

    def test_without_it_nothing_changes(self):
        for normalize in (False, True):
            expected = support.batch_answers(TEXTS, normalize)
            columns = self.db.lookup_many(TEXTS, normalize=normalize)
            self.assertEqual(list(columns), support.COLUMNS)
            self.assertEqual(support.rows(columns), expected)
            for text, answer in zip(TEXTS, expected):
                with self.subTest(text=text, normalize=normalize):
                    record = self.db.lookup(text, normalize=normalize)
                    self.assertEqual(tuple(record), tuple(answer.values()))
                    self.assertEqual((record.service_class, record.service_name), ("", ""))

    def test_lookup_many_agrees_with_lookup(self):
        # Past the size at which the lookups run without the GIL.
        texts = TEXTS * 20
        for normalize in (False, True):
            with self.subTest(normalize=normalize):
                columns = self.db.lookup_many(texts, normalize=normalize, all_numbers=True)
                self.assertEqual(list(columns), support.ALL_NUMBERS_COLUMNS)
                expected = [self.answer(self.db.lookup(t, normalize=normalize, all_numbers=True))
                            for t in texts]
                self.assertEqual(support.rows(columns), expected)

    def test_a_record_is_still_nine_fields(self):
        record = self.db.lookup("110", all_numbers=True)
        self.assertEqual(len(record), 9)
        self.assertEqual(zorvane.Record.__match_args__, tuple(support.COLUMNS))
        self.assertEqual(record.service_name, "报警")

    def test_all_numbers_is_a_keyword(self):
        with self.assertRaises(TypeError):
            self.db.lookup("110", False, True)
        with self.assertRaises(TypeError):
            self.db.lookup_many(["110"], False, True)


if __name__ == "__main__":
    unittest.main()
