"""The examples of python/README.md (python/examples/*.py) run and give the
answers of lookup_many; a pandas Series is looked up as its values."""
import support

support.require("pandas", "python3-pandas")
support.require("dask.dataframe", "python3-dask")

import contextlib  # noqa: E402
import io  # noqa: E402
import runpy  # noqa: E402
import unittest  # noqa: E402

import pandas as pd  # noqa: E402

import zorvane  # noqa: E402

EXAMPLES = support.SOURCE_ROOT / "python" / "examples"


def run_example(name: str) -> tuple:
    """The example's globals when it ends, and what it printed."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        names = runpy.run_path(str(EXAMPLES / name), run_name="__main__")
    return names, out.getvalue()


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = zorvane.Database(support.DATABASE)

    def test_plain_python(self):
        _, out = run_example("lookup.py")
        lines = out.splitlines()
        self.assertEqual(lines[:3], ["2025-02-01 517258", "ok 中国移动 北京 100000 010",
                                     "ok 1380013 北京 北京"])
        self.assertRegex(lines[3], r"^zorvane.Error: .*no/such/Mobile_DB.dat")

    def test_pandas(self):
        names, out = run_example("pandas_lookup.py")
        df = names["df"]
        self.assertEqual(list(df.columns), support.COLUMNS)
        self.assertEqual(list(df.status), ["ok", "ok", "ok", "not_found", "bad_length"])
        expected = support.rows(self.db.lookup_many(names["numbers"], normalize=True))
        for record in expected:  # the frame's block: the seven digits' value, else 0
            block = record["block"]
            record["block"] = int(block) if len(block) == 7 and block.isdigit() else 0
        self.assertEqual(expected, df.to_dict("records"))
        self.assertIn("中国移动", out)

    def test_dask_partitions(self):
        names, out = run_example("dask_lookup.py")
        located = names["located"]
        self.assertEqual(names["frame"].npartitions, 4)
        numbers = names["numbers"]["number"].tolist()
        self.assertEqual(located["number"].tolist(), numbers)
        whole = pd.DataFrame(self.db.lookup_many(numbers))
        for column in names["COLUMNS"]:
            with self.subTest(column=column):
                self.assertEqual(located[column].tolist(), whole[column].tolist())
        self.assertGreater(len(set(located["carrier"])), 3)
        # The partitions' frames share their categories, so Dask's
        # concatenation keeps them Categoricals.
        self.assertIsInstance(located["city"].dtype, pd.CategoricalDtype)
        self.assertIn("中国联通", out)

    def test_a_series_is_looked_up_as_its_values(self):
        texts = ["13800138000", "１３８００１３８０００", "abc"]
        for series, expected in (
            (pd.Series(texts, index=[5, 3, 1]), texts),
            (pd.Series(texts, dtype="string"), texts),
            (pd.Series([13800138000, 10000000000]), ["13800138000", "10000000000"]),
        ):
            with self.subTest(dtype=str(series.dtype)):
                self.assertEqual(self.db.lookup_many(series), self.db.lookup_many(expected))
        # A missing value is not a text.
        with self.assertRaisesRegex(TypeError, "item 1 is float"):
            self.db.lookup_many(pd.Series(["13800138000", float("nan"), "abc"]))


if __name__ == "__main__":
    unittest.main()
