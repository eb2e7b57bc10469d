"""Opening a database: the default path, the forms of a path, what an open
database tells, the subclass of zorvane.Error for each cause a file cannot be
opened, and closing it."""
import os
import pathlib
import random
import shutil
import sys
import tempfile
import textwrap
import threading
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
        self.assertEqual(db.area_codes_notice, "")
        self.assertIn("2025-02-01", repr(db))

    def test_version_info_is_the_version(self):
        self.assertEqual(".".join(map(str, zorvane.version_info)), zorvane.__version__)
        self.assertTrue(all(isinstance(n, int) for n in zorvane.version_info))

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
            "missing": (None, zorvane.NoSuchFileError),
            "empty": (b"", zorvane.NotADatabaseError),
            "random bytes": (rand.randbytes(4096), zorvane.NotADatabaseError),
            "cut inside its first page": (good[:100], zorvane.NotADatabaseError),
            "cut after its first pages": (good[:16384], zorvane.NotADatabaseError),
            "a folder": ("folder", zorvane.NotADatabaseError),
        }
        for name, (content, error) in cases.items():
            with self.subTest(name):
                path = self.dir / name.replace(" ", "_")
                if content == "folder":
                    path.mkdir()
                elif content is not None:
                    path.write_bytes(content)
                with self.assertRaises(error) as raised:
                    zorvane.Database(path)
                message = str(raised.exception)
                self.assertIn(str(path), message)
                # English only, but for the file's name.
                self.assertTrue(message.replace(str(path), "").isascii(), message)

    def test_each_cause_is_its_own_error(self):
        causes = [zorvane.NoSuchFileError, zorvane.CannotReadError, zorvane.NotADatabaseError,
                  zorvane.WrongPasswordError]
        for cause in causes:
            with self.subTest(cause.__name__):
                self.assertTrue(issubclass(cause, zorvane.Error))
                self.assertEqual(cause.__module__, "zorvane")
                self.assertEqual([c for c in causes if issubclass(cause, c)], [cause])
        # Python's own kinds too, for code that knows nothing of zorvane.
        self.assertTrue(issubclass(zorvane.NoSuchFileError, FileNotFoundError))
        self.assertTrue(issubclass(zorvane.CannotReadError, OSError))
        with self.assertRaises(FileNotFoundError):
            zorvane.Database(self.dir / "nothing.dat")

    @unittest.skipIf(os.geteuid() == 0, "whoever may read every file reads this one too")
    def test_a_file_that_cannot_be_read(self):
        path = self.dir / "locked.dat"
        shutil.copyfile(support.DATABASE, path)
        path.chmod(0)
        with self.assertRaisesRegex(zorvane.CannotReadError, "Permission denied"):
            zorvane.Database(path)

    def test_wrong_password(self):
        path = support.build_database(self.dir, support.SMALL_TSV, "--password", "other")
        with self.assertRaisesRegex(zorvane.WrongPasswordError,
                                    "^cannot open the database .*: wrong password$"):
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


class Close(unittest.TestCase):
    def test_a_call_after_close_raises_error(self):
        db = zorvane.Database(support.DATABASE)
        city = db.cities_named("深圳")[0]
        db.close()
        db.close()  # once more does nothing
        self.assertTrue(db.closed)
        calls = {
            "lookup": lambda: db.lookup("13800138000"),
            "lookup_many": lambda: db.lookup_many(["13800138000"]),
            "cities_of_area_code": lambda: db.cities_of_area_code("0755"),
            "cities_named": lambda: db.cities_named("深圳"),
            "cities_of_zip": lambda: db.cities_of_zip("518000"),
            "blocks_of": lambda: db.blocks_of(city),
            "data_version": lambda: db.data_version,
            "row_count": lambda: db.row_count,
            "notice": lambda: db.notice,
            "area_codes_notice": lambda: db.area_codes_notice,
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaisesRegex(zorvane.Error, "is closed"):
                    call()
        # What names the file stays.
        self.assertEqual(db.path, str(support.DATABASE))
        self.assertIn("closed", repr(db))

    def test_close_while_another_thread_looks_up(self):
        # lookup_many runs without the GIL: the database it reads stays
        # until it returns, or it finds the database closed before it starts.
        db = zorvane.Database(support.DATABASE)
        numbers = [str(13800000000 + i) for i in range(200000)]
        outcome = []

        def look_up():
            try:
                outcome.append(len(db.lookup_many(numbers)["status"]))
            except zorvane.Error:
                outcome.append("closed")

        thread = threading.Thread(target=look_up)
        thread.start()
        db.close()
        thread.join(timeout=support.RUN_TIMEOUT)
        self.assertFalse(thread.is_alive())
        self.assertIn(outcome, ([len(numbers)], ["closed"]))

    def test_close_during_a_call_keeps_what_the_call_reads(self):
        # Any object a call makes may start a collection, whose callbacks (or
        # finalizers, or the threads they let in) may close the database: the
        # call keeps it until it returns. In a process of its own, where
        # memory freed is overwritten at once, so that a text read from the
        # closed database would show.
        script = textwrap.dedent("""
            import gc, sys, zorvane
            calls = [("lookup", "13800138000"), ("lookup", "03512345678"),
                     ("cities_named", "广东"), ("cities_of_area_code", "0351"),
                     ("cities_of_zip", "518000")]
            with zorvane.Database(sys.argv[1]) as db:
                expected = [repr(getattr(db, name)(argument)) for name, argument in calls]
            closed_inside = set()
            for (name, argument), answer in zip(calls, expected):
                # Closed at the first, second ... collection after the call
                # begins: before it reads (it raises) or while it does.
                for k in range(1, 9):
                    db = zorvane.Database(sys.argv[1])
                    method = getattr(db, name)
                    seen = []
                    def closing(phase, info):
                        seen.append(phase)
                        if len(seen) == k:
                            db.close()
                    gc.callbacks.append(closing)
                    gc.set_threshold(1)
                    try:
                        got = repr(method(argument))
                    except zorvane.Error as error:
                        got = str(error)
                    finally:
                        gc.set_threshold(700)
                        gc.callbacks.remove(closing)
                    if got == answer and db.closed:
                        closed_inside.add(name)
                    elif got != answer:
                        assert got.endswith(" is closed"), (name, k, got, answer)
            assert "cities_named" in closed_inside, closed_inside
            print("ok")
        """)
        done = support.run([sys.executable, "-c", script, str(support.DATABASE)],
                           env=dict(os.environ, MALLOC_PERTURB_="165"))
        self.assertEqual((done.returncode, done.stdout.strip()), (0, b"ok"),
                         done.stderr.decode(errors="replace"))

    def test_with_closes_it_even_on_an_exception(self):
        with zorvane.Database(support.DATABASE) as db:
            self.assertFalse(db.closed)
            self.assertEqual(db.lookup("13800138000").carrier, "中国移动")
        self.assertTrue(db.closed)
        with self.assertRaises(KeyError):
            with zorvane.Database(support.DATABASE) as other:
                raise KeyError("inside")
        self.assertTrue(other.closed)


if __name__ == "__main__":
    unittest.main()
