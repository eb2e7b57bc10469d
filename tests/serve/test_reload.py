"""Data reload under load: clients keep asking while zorvane-db replaces the
served file (by its rename) and SIGHUP is sent, several times, once with a
damaged file. No request fails, answers switch to the new data, the
damaged file is refused with one log line, and a request in flight
finishes on the data it started with.
"""

import http.client
import json
import os
import signal
import socket
import threading
import time
import unittest

from serve_support import TABLE_A, TABLE_B, ServiceTest, build_db, read_until_closed, status_of

# 1380013 is 中国移动's in table A and 中国电信's in table B.
NUMBER = "13800138000"
CARRIER = {"a": "中国移动", "b": "中国电信"}
VERSION_OF = {carrier: version for version, carrier in CARRIER.items()}
POST_NUMBERS = 300


class Client(threading.Thread):
    """Asks on one kept-alive connection until told to stop: single lookups,
    and every fifth request a POST of many numbers. Records each request's
    start, end and the data version its answer came from, or its failure."""

    def __init__(self, port, stop):
        super().__init__(daemon=True)
        self.port = port
        self.stop = stop
        self.results = []  # (start, end, version or None, failure or None)

    def run(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        i = 0
        while not self.stop.is_set():
            i += 1
            start = time.monotonic()
            try:
                version = self.ask(conn, post=i % 5 == 0)
                self.results.append((start, time.monotonic(), version, None))
            except Exception as error:  # every failure is a result to report
                self.results.append((start, time.monotonic(), None, repr(error)))
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        conn.close()

    def ask(self, conn, post):
        if post:
            conn.request("POST", "/v1/lookup", (NUMBER + "\n") * POST_NUMBERS,
                         {"Content-Type": "text/plain"})
        else:
            conn.request("GET", "/v1/lookup?number=" + NUMBER)
        response = conn.getresponse()
        body = response.read()
        if response.status != 200:
            raise RuntimeError("status %d: %r" % (response.status, body[:200]))
        records = [json.loads(line) for line in body.splitlines()]
        if len(records) != (POST_NUMBERS if post else 1):
            raise RuntimeError("%d records" % len(records))
        carriers = {r["carrier"] for r in records}
        # One request, one dataset: never a mix.
        if len(carriers) != 1 or not carriers <= set(VERSION_OF):
            raise RuntimeError("carriers %r" % carriers)
        return VERSION_OF[carriers.pop()]


class ReloadUnderLoad(ServiceTest):
    def setUp(self):
        super().setUp()
        self.path = os.path.join(self.work, "Mobile_DB.dat")
        build_db(TABLE_A, self.path, "a", self.work)
        self.service = self.start(["--db", self.path, "--threads", "2"])

    def version(self):
        status, info = self.service.get_json("/v1/info")
        self.assertEqual(status, 200)
        return info["data_version"]

    def replace(self, version):
        """The served file replaced as zorvane-db replaces it."""
        build_db(TABLE_A if version == "a" else TABLE_B, self.path, version, self.work)

    def damage(self):
        """A damaged file put in place by rename, as a copy gone wrong."""
        scratch = self.path + ".damaged"
        with open(scratch, "wb") as f:
            f.write(os.urandom(64 * 1024))
        os.rename(scratch, self.path)

    def test_no_request_fails_and_answers_switch(self):
        stop = threading.Event()
        clients = [Client(self.service.port, stop) for _ in range(4)]
        for client in clients:
            client.start()
        # Each window: from when the new data was seen in force to just
        # before the next change; every request started inside it must be
        # answered from that data.
        windows = []
        seen_at, current = time.monotonic(), "a"
        refused_before = len(self.service.log_lines("reload refused"))
        try:
            time.sleep(0.3)
            for step in ("b", "a", "damaged", "b", "a", "b"):
                changing_at = time.monotonic()
                windows.append((seen_at, changing_at, current))
                if step == "damaged":
                    self.damage()
                    self.service.signal(signal.SIGHUP)
                    self.service.wait_for(
                        lambda: len(self.service.log_lines("reload refused")) > refused_before,
                        "the damaged file refused")
                    self.assertEqual(self.version(), current)
                    self.replace(current)  # the good file back, not yet reloaded
                    seen_at = time.monotonic()
                else:
                    self.replace(step)
                    self.service.signal(signal.SIGHUP)
                    self.service.wait_for(lambda: self.version() == step, "version " + step)
                    seen_at, current = time.monotonic(), step
                time.sleep(0.5)  # the clients ask on the data in force
            windows.append((seen_at, time.monotonic(), current))
        finally:
            stop.set()
            for client in clients:
                client.join(timeout=60)

        results = [r for client in clients for r in client.results]
        failures = [r for r in results if r[3] is not None]
        self.assertEqual(failures, [], "%d of %d requests failed" % (len(failures), len(results)))
        self.assertGreater(len(results), 100)
        for window_start, window_end, window_version in windows:
            inside = [r for r in results if window_start <= r[0] < window_end]
            # Every window had requests of its own to check.
            self.assertGreaterEqual(len(inside), 3, "a window of %s" % window_version)
            for start, _, version, _ in inside:
                self.assertEqual(version, window_version,
                                 "a request started %.3f s into a window of %s" %
                                 (start - window_start, window_version))

        refused = self.service.log_lines("reload refused")
        self.assertEqual(len(refused) - refused_before, 1, self.service.stderr())
        self.assertIn(self.path, refused[-1])
        self.assertIn("still serving data version a", refused[-1])
        status, _, body = self.service.request("GET", "/metrics")
        self.assertIn(b"\nzorvane_reloads_total 5\n", body)
        self.assertIn(b"\nzorvane_reload_failures_total 1\n", body)
        self.assertIn(b'\nzorvane_data_info{data_version="b"} 1\n', body)

    def test_a_request_in_flight_finishes_on_the_data_it_started_with(self):
        body = (NUMBER + "\n").encode() * 1000
        with socket.create_connection(("127.0.0.1", self.service.port), timeout=30) as s:
            s.sendall(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                      b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body[:12])
            time.sleep(0.2)  # the request has started
            self.replace("b")
            self.service.signal(signal.SIGHUP)
            self.service.wait_for(lambda: self.version() == "b", "version b")
            s.sendall(body[12:])
            answer, _ = read_until_closed(s, 30)
        head, _, records = answer.partition(b"\r\n\r\n")
        self.assertEqual(status_of(head), 200)
        carriers = [json.loads(line)["carrier"] for line in records.splitlines()]
        self.assertEqual(carriers, [CARRIER["a"]] * 1000)
        status, record = self.service.get_json("/v1/lookup?number=" + NUMBER)
        self.assertEqual(record["carrier"], CARRIER["b"])


if __name__ == "__main__":
    unittest.main()
