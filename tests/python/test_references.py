"""lookup and lookup_many keep no reference they should not: after the
answers are dropped, every object they used is back to its count, and
repeated calls, failed ones too, hold no memory."""
import sys
import tracemalloc
import unittest

import support
import zorvane

NUMBERS = [str(13800138000 + i * 7919) for i in range(5000)] + ["abc", "23800138000", "-1"]


class References(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)
        cls.db.lookup_many(NUMBERS, all_numbers=True)  # the places' str objects are made once

    def test_objects_are_back_to_their_counts(self):
        shared = self.db.lookup("13800138000")
        service = self.db.lookup("110", all_numbers=True)
        city = self.db.cities_named("深圳")[0]
        watched = NUMBERS[:3] + [shared.status, shared.carrier, shared.area, service.service_name,
                                 city.city, city]
        before = [sys.getrefcount(o) for o in watched]
        for _ in range(3):
            columns = self.db.lookup_many(NUMBERS + ["110"], all_numbers=True)
            record = self.db.lookup(NUMBERS[0])
            other = self.db.lookup("075523456789", all_numbers=True)
            cities = self.db.cities_of_area_code("0755")
            counts = self.db.blocks_of(city)
            del columns, record, other, cities, counts
        self.assertEqual([sys.getrefcount(o) for o in watched], before)

    def test_repeated_calls_hold_no_memory(self):
        def calls():
            for _ in range(5):
                self.db.lookup_many(NUMBERS)
                self.db.lookup_many(NUMBERS, normalize=True)
                self.db.lookup(NUMBERS[1])
                self.db.lookup_many(NUMBERS, all_numbers=True)
                self.db.cities_named("吉林")
                with self.assertRaises(TypeError):
                    self.db.lookup_many(NUMBERS + [1])
                with self.assertRaises(TypeError):
                    self.db.blocks_of(("0755", "广东", "深圳", "518000"))

        calls()
        tracemalloc.start()
        try:
            calls()
            first, _ = tracemalloc.get_traced_memory()
            for _ in range(4):
                calls()
            last, _ = tracemalloc.get_traced_memory()
        finally:
            tracemalloc.stop()
        # One leaked str a text would be hundreds of kilobytes a round.
        self.assertLess(last - first, 64 * 1024)


if __name__ == "__main__":
    unittest.main()
