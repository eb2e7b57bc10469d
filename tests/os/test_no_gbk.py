"""On a system that cannot convert GBK (iconv_open refuses it, through a
preloaded library), each program that needs GBK stops at its start and says
why, instead of answering with blank texts: zorvane-lookup (one number and
the batch), the window, zorvane-serve and the library."""
import os
import subprocess
import sys
import unittest

PROGRAM_DIR = os.environ["ZORVANE_PROGRAM_DIR"]
DATABASE = os.path.join(PROGRAM_DIR, "Source", "Mobile_DB.dat")


def without_gbk(**more):
    env = dict(os.environ, LD_PRELOAD=os.environ["ZORVANE_NO_GBK"], QT_QPA_PLATFORM="offscreen",
               **more)
    # A sanitized program loads its runtime after the preloaded library.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return env


def run(args, env, stdin=b""):
    return subprocess.run(args, input=stdin, capture_output=True, timeout=60, env=env)


class WithoutGbk(unittest.TestCase):
    def test_each_program_stops_and_says_why(self):
        lookup = os.path.join(PROGRAM_DIR, "zorvane-lookup")
        cases = [
            ([lookup, "--db", DATABASE, "13800138000"], "zorvane-lookup: cannot convert GBK: "),
            ([lookup, "--batch", "--db", DATABASE, "--encoding", "gbk"],
             "zorvane-lookup: cannot convert GBK: "),
            ([os.path.join(PROGRAM_DIR, "zorvane")], "zorvane: cannot convert GBK: "),
            ([os.path.join(PROGRAM_DIR, "zorvane-serve"), "--db", DATABASE, "--listen",
              "127.0.0.1:0"], "zorvane-serve: cannot convert GBK: "),
        ]
        for args, message in cases:
            with self.subTest(program=os.path.basename(args[0]), args=args[1:]):
                done = run(args, without_gbk(), stdin=b"13800138000\n")
                err = done.stderr.decode(errors="replace")
                self.assertNotEqual(done.returncode, 0, err)
                self.assertTrue(err.startswith(message), err)
                self.assertIn("GBK", err[len(message):])
                self.assertEqual(done.stdout, b"")
                # And with GBK they answer (the window is not started here).
                if "zorvane-lookup" in args[0]:
                    self.assertEqual(run(args, dict(os.environ), stdin=b"13800138000\n").returncode,
                                     0)

    @unittest.skipUnless(os.environ.get("ZORVANE_PYTHON_DIR"), "no Python module built")
    def test_the_library_refuses_to_open(self):
        script = ("import zorvane\n"
                  "try:\n"
                  "    zorvane.Database(%r)\n"
                  "except zorvane.CannotReadError as e:\n"
                  "    print(e)\n") % DATABASE
        env = without_gbk(PYTHONPATH=os.environ["ZORVANE_PYTHON_DIR"])
        done = run(["/usr/bin/python3", "-c", script], env)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertIn("cannot convert GBK", done.stdout.decode())


if __name__ == "__main__":
    unittest.main()
