"""What the service's tests share: small databases built by zorvane-db,
zorvane-serve started on a free loopback port and always stopped, HTTP
requests with bounded waits, and zorvane-lookup --batch for comparison.

The programs are found in ZORVANE_PROGRAM_DIR. Everything waits with a
bound; nothing talks to anything but 127.0.0.1.
"""

import http.client
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest

PROGRAM_DIR = os.environ.get("ZORVANE_PROGRAM_DIR", "")
SERVE = os.path.join(PROGRAM_DIR, "zorvane-serve")
LOOKUP = os.path.join(PROGRAM_DIR, "zorvane-lookup")
DB_TOOL = os.path.join(PROGRAM_DIR, "zorvane-db")

# The TSV form of data/: blocks of several carriers, a municipality.
TABLE_A = (
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1000000\t广东\t广州\t510000\t020\t联通\n"
    "1300000\t山东\t济南\t250000\t0531\t联通\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
    "1861234\t上海\t上海\t200000\t021\t电信\n"
    "1999998\t广东\t深圳\t518000\t0755\t广电\n"
)
# The same blocks, but 1380013 moved to another carrier and place, and one
# block more: answers that tell the two databases apart.
TABLE_B = (
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1000000\t广东\t广州\t510000\t020\t联通\n"
    "1300000\t山东\t济南\t250000\t0531\t联通\n"
    "1380013\t天津\t天津\t300000\t022\t电信\n"
    "1390000\t浙江\t杭州\t310000\t0571\t移动\n"
    "1861234\t上海\t上海\t200000\t021\t电信\n"
    "1999998\t广东\t深圳\t518000\t0755\t广电\n"
)

SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:")


def build_db(table_text, out, version, work):
    """Builds a database from a TSV table with zorvane-db (which writes a
    temporary file beside out and renames it over out)."""
    table = os.path.join(work, "table-%s.tsv" % version)
    with open(table, "w", encoding="utf-8") as f:
        f.write(table_text)
    run = subprocess.run(
        [DB_TOOL, "build", "--from", table, "--out", out, "--data-version", version],
        capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("zorvane-db build failed: %s" % run.stderr.decode(errors="replace"))


def run_batch(db, text, fmt="jsonl", normalize=False, all_numbers=False):
    """zorvane-lookup --batch's output for an input text (bytes)."""
    args = [LOOKUP, "--batch", "--quiet", "--db", db, "--format", fmt]
    if normalize:
        args.append("--normalize")
    if all_numbers:
        args.append("--all-numbers")
    run = subprocess.run(args, input=text, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("zorvane-lookup failed: %s" % run.stderr.decode(errors="replace"))
    return run.stdout


class Service:
    """zorvane-serve on 127.0.0.1 and a port of its own choosing (read from
    its 'listening on' line); its standard error goes to a file."""

    def __init__(self, args, work, env=None):
        self.log_path = os.path.join(work, "serve-%d.log" % time.monotonic_ns())
        self.log = open(self.log_path, "wb")
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.process = subprocess.Popen(
            [SERVE, "--listen", "127.0.0.1:0"] + list(args),
            stdout=subprocess.DEVNULL, stderr=self.log, env=full_env)
        self.port = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            match = re.search(r"listening on 127\.0\.0\.1:(\d+)", self.stderr())
            if match:
                self.port = int(match.group(1))
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        self.kill()
        raise RuntimeError("zorvane-serve did not start:\n" + self.stderr())

    def stderr(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def log_lines(self, pattern):
        return [line for line in self.stderr().splitlines() if re.search(pattern, line)]

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self, timeout=30):
        """SIGTERM, then the exit status (None when it had to be killed)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            status = None
        self.log.close()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)
        self.log.close()

    def connection(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=30):
        """(status, headers, body) of one request on a connection of its own."""
        conn = self.connection(timeout)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return response.status, response.headers, response.read()
        finally:
            conn.close()

    def get_json(self, path):
        status, _, body = self.request("GET", path)
        return status, json.loads(body)

    def wait_for(self, predicate, what, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.02)
        raise AssertionError("timed out waiting for " + what + "\n" + self.stderr())

    def raw(self, data, shut_write=False, timeout=10, pause_after=None):
        """Sends bytes on a fresh socket and returns all it gets back until
        the service closes or the timeout passes: (bytes, closed)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(data)
            if pause_after:
                time.sleep(pause_after)
            if shut_write:
                s.shutdown(socket.SHUT_WR)
            return read_until_closed(s, timeout)


def read_until_closed(sock, timeout):
    chunks = []
    deadline = time.monotonic() + timeout
    closed = False
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            break
        except ConnectionResetError:
            closed = True
            break
        if not chunk:
            closed = True
            break
        chunks.append(chunk)
    return b"".join(chunks), closed


def status_of(raw_answer):
    match = re.match(rb"HTTP/1\.[01] (\d{3}) ", raw_answer)
    return int(match.group(1)) if match else None


class ServiceTest(unittest.TestCase):
    """A test case with a scratch folder and the services it started, each
    stopped at the end, which must end with status 0 and no sanitizer
    report."""

    def setUp(self):
        if not os.access(SERVE, os.X_OK):
            self.fail("no zorvane-serve in ZORVANE_PROGRAM_DIR (%s)" % PROGRAM_DIR)
        self.tmp = tempfile.TemporaryDirectory(prefix="zorvane-serve-test-")
        self.work = self.tmp.name
        self.services = []
        self.addCleanup(self.tmp.cleanup)
        self.addCleanup(self._stop_services)

    def start(self, args, env=None):
        service = Service(args, self.work, env)
        self.services.append(service)
        return service

    def stop(self, service):
        self.services.remove(service)
        status = service.stop()
        self.assertEqual(status, 0, "zorvane-serve did not exit 0:\n" + service.stderr())
        self.assertIsNone(SANITIZER_REPORT.search(service.stderr()), service.stderr())
        return service.stderr()

    def _stop_services(self):
        for service in list(self.services):
            self.stop(service)

    def db(self, table=TABLE_A, version="a", name="Mobile_DB.dat"):
        path = os.path.join(self.work, name)
        build_db(table, path, version, self.work)
        return path
