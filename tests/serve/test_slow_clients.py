"""Slow clients (slowloris): a hundred connections that send their request
header a byte a second neither delay the answers to other clients nor stay
open past the read timeout, where each is told so with a 408.
"""

import socket
import threading
import time
import unittest

from serve_support import ServiceTest

SLOW = 100
READ_TIMEOUT = 3.0
HEADER = b"GET /healthz HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + b"s" * 100 + b"\r\n\r\n"


class SlowClient(threading.Thread):
    """Sends HEADER a byte a second until the service answers or closes the
    connection; notes how long after its first byte that was, and what came."""

    def __init__(self, port, stop):
        super().__init__(daemon=True)
        self.port = port
        self.stop = stop
        self.closed_after = None
        self.answer = b""

    def run(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            start = time.monotonic()
            for byte in HEADER:
                try:
                    s.sendall(bytes([byte]))
                except OSError:
                    break
                if self.stop.wait(1.0):
                    return
                s.setblocking(False)
                try:
                    self.answer = s.recv(4096)
                    break  # closed (b"") or answered
                except BlockingIOError:
                    pass
                except OSError:
                    break
                finally:
                    s.setblocking(True)
            self.closed_after = time.monotonic() - start


class SlowClients(ServiceTest):
    def test_slow_headers_neither_delay_others_nor_stay_open(self):
        db = self.db()
        service = self.start(["--db", db, "--threads", "2", "--read-timeout", str(READ_TIMEOUT)])
        stop = threading.Event()
        slow = [SlowClient(service.port, stop) for _ in range(SLOW)]
        for client in slow:
            client.start()
        try:
            time.sleep(0.5)  # all of them connected and sending
            # Other clients meanwhile: a fresh connection for each request.
            latencies = []
            deadline = time.monotonic() + READ_TIMEOUT + 2
            while time.monotonic() < deadline:
                start = time.monotonic()
                status, _, body = service.request("GET", "/v1/lookup?number=13800138000",
                                                  timeout=READ_TIMEOUT)
                latencies.append(time.monotonic() - start)
                self.assertEqual(status, 200, body)
                time.sleep(0.05)
        finally:
            # They end by themselves once closed; any still going is told to
            # stop after a bound, and the checks below report it.
            deadline = time.monotonic() + READ_TIMEOUT + 6
            for client in slow:
                client.join(timeout=max(0.0, deadline - time.monotonic()))
            stop.set()
            for client in slow:
                client.join(timeout=5)
        # Each answer came well inside the slow clients' timeout (the bound
        # leaves room for the sanitizer build on a busy machine).
        self.assertGreater(len(latencies), 20)
        self.assertLess(max(latencies), READ_TIMEOUT / 2, sorted(latencies)[-5:])
        # The slow ones were cut off at the read timeout, counted from their
        # first byte, with a 408 and nothing else; none was left open.
        closed = [c.closed_after for c in slow]
        self.assertNotIn(None, closed)
        self.assertEqual({c.answer.split(b"\r\n")[0] for c in slow}, {b"HTTP/1.1 408 Request Timeout"})
        self.assertGreaterEqual(min(closed), READ_TIMEOUT - 1)
        self.assertLessEqual(max(closed), READ_TIMEOUT + 3)


if __name__ == "__main__":
    unittest.main()
