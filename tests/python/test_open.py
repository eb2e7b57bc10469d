"""Opening a database: the default path, the forms of a path, what an open
database tells, and zorvane.Error for each file that cannot be opened."""
import os
import pathlib
import random
import shutil
import tempfile
import unittest

import support
import zorvane


class Open(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="zorvane-py-"))
        self.addCleanup(shutil.rmtree, self.dir)

    def test_default_is_zorvane_db(self):
        db = zorvane.Database()
        self.assertEqual(db.path, str(support.DATABASE))
        self.assertEqual(db.lookup("13800138000").carrier, "中国移动")

    def test_what_an_open_database_tells(self):
        db = zorvane.Database(support.DATABASE)
        self.assertEqual(db.data_version, "2025-02-01")
        self.assertEqual(db.row_count, 517258)
        self.assertEqual(db.notice, "")
        self.assertIn("2025-02-01", repr(db))

    def test_forms_of_a_path(self):
        # A folder name that is not UTF-8 reaches the file as its bytes.
        folder = self.dir / os.fsdecode(b"\xff\xfe data")
        folder.mkdir()
        path = support.build_database(folder, support.SMALL_TSV, "--data-version", "small")
        for given in (path, str(path), os.fsencode(path)):
            with self.subTest(path=given):
                db = zorvane.Database(given)
                self.assertEqual(db.path, str(path))
                self.assertEqual((db.data_version, db.row_count), ("small", 10))
                self.assertEqual(db.lookup("19200001234").carrier, "中国广电")

    def test_files_that_cannot_be_opened(self):
        rand = random.Random(3)
        good = support.DATABASE.read_bytes()
        cases = {
            "missing": None,
            "empty": b"",
            "random bytes": rand.randbytes(4096),
            "cut inside its first page": good[:100],
            "cut after its first pages": good[:16384],
            "a folder": "folder",
        }
        for name, content in cases.items():
            with self.subTest(name):
                path = self.dir / name.replace(" ", "_")
                if content == "folder":
                    path.mkdir()
                elif content is not None:
                    path.write_bytes(content)
                with self.assertRaises(zorvane.Error) as raised:
                    zorvane.Database(path)
                self.assertIn(str(path), str(raised.exception))

    def test_wrong_password(self):
        path = support.build_database(self.dir, support.SMALL_TSV, "--password", "other")
        with self.assertRaisesRegex(zorvane.Error, "不是有效的密码"):
            zorvane.Database(path)

    def test_error_is_an_exception_of_the_package(self):
        self.assertTrue(issubclass(zorvane.Error, Exception))
        self.assertEqual(zorvane.Error.__module__, "zorvane")
        os.environ["ZORVANE_DB"] = str(self.dir / "nothing.dat")
        try:
            with self.assertRaisesRegex(zorvane.Error, "nothing.dat"):
                zorvane.Database()
        finally:
            os.environ["ZORVANE_DB"] = str(support.DATABASE)


if __name__ == "__main__":
    unittest.main()
