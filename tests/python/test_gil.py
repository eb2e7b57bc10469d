"""lookup_many and lookup_frame let other threads run while they look up.

With a switch interval far longer than the test, a thread that holds the GIL
keeps it until it gives it up itself. The counting thread gives it up at
every step (time.sleep), the main thread only where the call does: the
count moves during the call only if it released the GIL."""
import sys
import threading
import time
import unittest

import support
import zorvane

BOUND = 30  # seconds for anything that waits


def pandas_imported() -> bool:
    try:
        import pandas  # noqa: F401
    except ImportError:
        return False
    return True


class Gil(unittest.TestCase):
    def test_other_threads_run_during_lookup_many(self):
        self.check_other_threads_run("lookup_many")

    @unittest.skipUnless(pandas_imported(), "needs python3-pandas")
    def test_other_threads_run_during_lookup_frame(self):
        self.check_other_threads_run("lookup_frame")

    def check_other_threads_run(self, method: str):
        db = zorvane.Database(support.DATABASE)
        look_up = getattr(db, method)
        numbers = [str(13800000000 + i * 7919) for i in range(1_000_000)]
        count = 0
        stop = threading.Event()

        def counter():
            nonlocal count
            while not stop.is_set():
                count += 1
                time.sleep(0)  # gives up the GIL

        old_interval = sys.getswitchinterval()
        sys.setswitchinterval(BOUND)
        thread = threading.Thread(target=counter)
        try:
            thread.start()
            deadline = time.monotonic() + BOUND
            while count == 0 and time.monotonic() < deadline:
                time.sleep(0.001)
            self.assertGreater(count, 0, "the counting thread never ran")
            moved = []
            # A few tries: the other thread may not be scheduled at once on
            # a busy machine; without the release it never moves.
            for _ in range(5):
                before = count
                columns = look_up(numbers)
                moved.append(count - before)
                if moved[-1] > 0:
                    break
            self.assertGreater(moved[-1], 0, f"no progress during {method}: {moved}")
            self.assertEqual(len(columns["status"]), len(numbers))
        finally:
            stop.set()
            sys.setswitchinterval(old_interval)
            thread.join(BOUND)
        self.assertFalse(thread.is_alive())


if __name__ == "__main__":
    unittest.main()
