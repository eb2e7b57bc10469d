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
        cls.db.lookup_many(NUMBERS)  # the places' str objects are made once

    def test_objects_are_back_to_their_counts(self):
        shared = self.db.lookup("13800138000")
        watched = NUMBERS[:3] + [shared.status, shared.carrier, shared.area]
        before = [sys.getrefcount(o) for o in watched]
        for _ in range(3):
            columns = self.db.lookup_many(NUMBERS)
            record = self.db.lookup(NUMBERS[0])
            del columns, record
        self.assertEqual([sys.getrefcount(o) for o in watched], before)

    def test_repeated_calls_hold_no_memory(self):
        def calls():
            for _ in range(5):
                self.db.lookup_many(NUMBERS)
                self.db.lookup_many(NUMBERS, normalize=True)
                self.db.lookup(NUMBERS[1])
                with self.assertRaises(TypeError):
                    self.db.lookup_many(NUMBERS + [1])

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
