"""lookup and lookup_many give the answers of zorvane-lookup --batch, which
judges each line as the window does, on a table of texts that both read the
same way (no blank or over-long lines), with and without normalize."""
import random
import unittest

import support
import zorvane

TEXTS = [
    "13800138000",  # ok
    "10000000000",  # not_found
    "1380013800",  # bad_length: ten digits
    "138001380001",  # twelve digits: the box keeps eleven
    "23800138000",  # bad_prefix
    "0",
    "1",
    "１３８００１３８０００",  # full-width digits
    "13800１38000",
    "1.38e10",  # exponent forms
    "1.3800138E10",
    "1e10",
    "-13800138000",  # negative
    "-1",
    " 13800138000",  # blanks
    "13800138000 ",
    "\t13800138000",
    "138 0013 8000",
    "138\u00a00013\u30008000",
    "+86 138-0013-8000",  # pasted forms
    "0086 13800138000",
    "86-138-0013-8000",
    "+８６ １３８ ００１３ ８０００",
    "138.0013.8000",
    "+86 1380013800",
    "北京",  # non-ASCII
    "13800138000号",
    "\U0001f4de13800138000",  # a character GBK lacks
    "é13800138000",
    "abc",
    "-",
    "+",
    "1" * 40,
    "9" * 300,
]


def many_numbers() -> list:
    """Every tenth block of the table with a number in it, and as many
    numbers of blocks it has not: a few thousand places and all statuses in
    one call."""
    lines = (support.SOURCE_ROOT / "data" / "number_blocks.tsv").read_text(encoding="utf-8")
    blocks = [line.split("\t", 1)[0] for line in lines.splitlines()[1:]]
    known = set(blocks)
    rand = random.Random(7)
    numbers = [f"{b}{rand.randrange(10000):04d}" for b in blocks[::10]]
    while len(numbers) < 2 * len(blocks) // 10:
        block = str(rand.randrange(1000000, 2000000))
        if block not in known:
            numbers.append(f"{block}{rand.randrange(10000):04d}")
    rand.shuffle(numbers)
    return numbers + TEXTS


class Answers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)
        cls.many = many_numbers()
        cls.expected = {n: support.batch_answers(cls.many, normalize=n) for n in (False, True)}

    def test_lookup_many_answers_as_the_batch(self):
        for normalize in (False, True):
            for texts in (TEXTS, self.many):
                with self.subTest(normalize=normalize, count=len(texts)):
                    columns = self.db.lookup_many(texts, normalize=normalize)
                    self.assertEqual(list(columns), support.COLUMNS)
                    expected = self.expected[normalize][len(self.many) - len(texts):]
                    self.assertEqual(support.rows(columns), expected)

    def test_lookup_answers_as_the_batch(self):
        for normalize in (False, True):
            expected = self.expected[normalize][len(self.many) - len(TEXTS):]
            for text, answer in zip(TEXTS, expected):
                with self.subTest(text=text, normalize=normalize):
                    record = self.db.lookup(text, normalize=normalize)
                    self.assertEqual(tuple(record), tuple(answer[c] for c in support.COLUMNS))
                    self.assertEqual({c: getattr(record, c) for c in support.COLUMNS}, answer)

    def test_input_is_the_callers_own_object(self):
        texts = [str(13800138000 + i) for i in range(300)]
        columns = self.db.lookup_many(texts)
        self.assertTrue(all(a is b for a, b in zip(columns["input"], texts)))
        self.assertIs(self.db.lookup(texts[0]).input, texts[0])

    def test_equal_texts_are_one_object(self):
        columns = self.db.lookup_many(self.many)
        for name in support.COLUMNS[1:]:
            with self.subTest(column=name):
                values = columns[name]
                if name == "block":  # other blocks come from rejected texts, one each
                    values = [v for v in values if len(v) == 7]
                self.assertEqual(len({id(v) for v in values}), len(set(values)))
        # Across calls and between lookup and lookup_many too.
        again = self.db.lookup_many(["13800138000"] * 300)
        record = self.db.lookup("13800138000")
        first = columns["status"].index("ok")
        self.assertIs(again["status"][0], columns["status"][first])
        self.assertIs(record.carrier, again["carrier"][0])
        self.assertIs(record.status, again["status"][0])


class PostalCodes(unittest.TestCase):
    def test_every_block_answers_with_its_six_digit_postal_code(self):
        """One number of every block, through the batch in one run and
        through lookup_many: each zip is the table's, six digits (the codes
        of 河北, 山西 and 内蒙古 begin with 0)."""
        lines = (support.SOURCE_ROOT / "data" / "number_blocks.tsv").read_text(encoding="utf-8")
        zips = {row[0] + "1234": row[3] for row in
                (line.split("\t") for line in lines.splitlines()[1:])}
        self.assertEqual(sum(z.startswith("0") for z in zips.values()), 46649)
        numbers = list(zips)
        batch = support.run([str(support.PROGRAM_DIR / "zorvane-lookup"), "--batch", "--quiet",
                             "--format", "tsv", "--db", str(support.DATABASE)],
                            input="".join(n + "\n" for n in numbers).encode())
        self.assertEqual(batch.returncode, 0, batch.stderr.decode())
        records = batch.stdout.decode().splitlines()
        self.assertEqual(records[0].split("\t"), support.COLUMNS)
        batch_zips = {r[0]: r[7] for r in (record.split("\t") for record in records[1:])}
        library = zorvane.Database(support.DATABASE).lookup_many(numbers)
        library_zips = dict(zip(library["input"], library["zip"]))
        for name, got in (("batch", batch_zips), ("lookup_many", library_zips)):
            with self.subTest(name):
                wrong = [(n, got.get(n), z) for n, z in zips.items() if got.get(n) != z]
                self.assertEqual(wrong[:5], [])
                self.assertTrue(all(len(z) == 6 and z.isdigit() for z in got.values()))


if __name__ == "__main__":
    unittest.main()
