"""The reverse lookups: the cities of an area code, a name or a postal code,
and how many blocks each carrier has in a city."""
import collections
import shutil
import tempfile
import unittest
from pathlib import Path

import support
import zorvane

SHENZHEN = zorvane.City(("0755", "广东", "深圳", "518000"))

# method, argument: the cities, as (area_code, city)
CASES = [
    ("cities_of_area_code", "0755", [("0755", "深圳")]),
    ("cities_of_area_code", "755", [("0755", "深圳")]),
    ("cities_of_area_code", "0433", [("0433", "延边"), ("0433", "珲春")]),
    ("cities_of_area_code", "0900", []),
    ("cities_of_area_code", "", []),
    ("cities_named", "深圳", [("0755", "深圳")]),
    ("cities_named", "深圳市", [("0755", "深圳")]),
    ("cities_named", "火星", []),
    ("cities_of_zip", "518000", [("0755", "深圳")]),
    ("cities_of_zip", "030000", [("0351", "太原")]),
    ("cities_of_zip", "30000", [("0351", "太原")]),  # the leading zero left out
    ("cities_of_zip", "999999", []),
]


class Cities(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def test_each_lookup(self):
        for method, argument, expected in CASES:
            with self.subTest(method=method, argument=argument):
                cities = getattr(self.db, method)(argument)
                self.assertTrue(all(type(c) is zorvane.City for c in cities))
                self.assertEqual([(c.area_code, c.city) for c in cities], expected)
        self.assertEqual(self.db.cities_named("深圳"), [SHENZHEN])

    def test_an_ambiguous_name_gives_every_match(self):
        cities = self.db.cities_named("吉林")
        self.assertGreater(len(cities), 2)
        self.assertIn(("0432", "吉林", "吉林"), [c[:3] for c in cities])  # the city
        self.assertEqual({c.province for c in cities}, {"吉林"})  # and the province's
        self.assertEqual(cities, sorted(cities, key=lambda c: (c.area_code, c.zip.zfill(6))))

    def test_blocks_of_counts_the_block_table(self):
        table = (support.SOURCE_ROOT / "data" / "number_blocks.tsv").read_text(encoding="utf-8")
        rows = [line.split("\t") for line in table.splitlines()[1:]]
        expected = collections.Counter(r[5] for r in rows if r[1:3] == ["广东", "深圳"])
        counts = self.db.blocks_of(self.db.cities_named("深圳")[0])
        self.assertEqual([n for _, n in counts], sorted(expected.values(), reverse=True))
        self.assertEqual(len({c for c, _ in counts}), len(counts))
        self.assertEqual(counts[0], ("中国移动", expected["移动"]))

    def test_blocks_of_a_small_table(self):
        folder = Path(tempfile.mkdtemp(prefix="zorvane-py-"))
        self.addCleanup(shutil.rmtree, folder)
        tsv = support.SMALL_TSV + "".join(
            f"19200{i:02d}\t广东\t广州\t510000\t020\t广电\n" for i in range(1, 4))
        db = zorvane.Database(support.build_database(folder, tsv))
        guangzhou = db.cities_named("广州")
        self.assertEqual(len(guangzhou), 1)
        carrier = {n: db.lookup(n).carrier for n in ("19200010000", "15300000000", "17000000000")}
        counts = db.blocks_of(guangzhou[0])
        self.assertEqual(counts[0], (carrier["19200010000"], 3))
        self.assertCountEqual(counts[1:], [(carrier["15300000000"], 1),
                                           (carrier["17000000000"], 1)])
        self.assertEqual(db.blocks_of(zorvane.City(("020", "广东", "佛山", "528000"))), [])

    def test_arguments(self):
        for method in ("cities_of_area_code", "cities_named", "cities_of_zip"):
            for bad in (755, b"0755", None):
                with self.subTest(method=method, bad=bad):
                    with self.assertRaisesRegex(TypeError, rf"{method}\(\) takes a str, not"):
                        getattr(self.db, method)(bad)
        for bad in (tuple(SHENZHEN), "深圳", None, zorvane.City((755, "广东", "深圳", "518000"))):
            with self.subTest(bad=bad):
                with self.assertRaisesRegex(TypeError, r"blocks_of\(\)"):
                    self.db.blocks_of(bad)


if __name__ == "__main__":
    unittest.main()
