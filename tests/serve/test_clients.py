"""Large lists through the HTTP clients people use: Python's http.client,
urllib and requests, Node's fetch and curl. Most of them send the whole
body before they read any of the answer; each must get every record back,
identical to zorvane-lookup --batch, with the service's memory and spool
within their bounds and the spool gone with the connection.

Only 127.0.0.1; every wait is bounded.
"""

import hashlib
import http.client
import os
import random
import re
import subprocess
import unittest
import urllib.request

from serve_support import LOOKUP, ServiceTest

TSV = "text/tab-separated-values"

NODE_FETCH = r"""
const fs = require('fs');
const [url, input] = process.argv.slice(1);
(async () => {
  const body = fs.readFileSync(input);
  const response = await fetch(url, {
    method: 'POST', body,
    headers: {'Content-Type': 'text/plain', 'Accept': 'text/tab-separated-values'}});
  if (response.status !== 200) throw new Error('status ' + response.status);
  const hash = require('crypto').createHash('sha256');
  let bytes = 0;
  for await (const chunk of response.body) { hash.update(chunk); bytes += chunk.length; }
  process.stdout.write(hash.digest('hex') + ' ' + bytes + '\n');
})().catch((error) => { console.error(String(error)); process.exit(1); });
"""


def numbers(count, seed):
    """count eleven-digit numbers, most in blocks the test data lacks."""
    rng = random.Random(seed)
    return b"".join(b"%d\n" % rng.randrange(13000000000, 19999999999) for _ in range(count))


def digest(chunks):
    hash_ = hashlib.sha256()
    size = 0
    for chunk in chunks:
        hash_.update(chunk)
        size += len(chunk)
    return hash_.hexdigest(), size


def read_in_pieces(response):
    while True:
        piece = response.read(1 << 20)
        if not piece:
            return
        yield piece


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


class LargeLists(ServiceTest):
    def setUp(self):
        super().setUp()
        self.db_path = self.db()
        self.service = self.start(["--db", self.db_path, "--threads", "2",
                                   "--max-body", "128M"])
        self.url = "http://127.0.0.1:%d/v1/lookup" % self.service.port

    def expected(self, body_path):
        with open(body_path, "rb") as body:
            run = subprocess.run([LOOKUP, "--batch", "--quiet", "--db", self.db_path,
                                  "--format", "tsv"], stdin=body, capture_output=True,
                                 timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        return digest([run.stdout])

    def body_file(self, count, seed):
        path = os.path.join(self.work, "numbers-%d.txt" % count)
        with open(path, "wb") as f:
            f.write(numbers(count, seed))
        return path

    def spool_bytes(self):
        _, _, metrics = self.service.request("GET", "/metrics")
        return int(re.search(rb"\nzorvane_spool_bytes (\d+)\n", metrics).group(1))

    def check_service_after(self):
        # The spool is gone with the connection.
        self.service.wait_for(lambda: self.spool_bytes() == 0, "the spool to be given back")

    def test_every_client_gets_every_record_of_a_million(self):
        path = self.body_file(1_000_000, 1)
        expected = self.expected(path)
        with open(path, "rb") as f:
            body = f.read()
        headers = {"Content-Type": "text/plain", "Accept": TSV}

        def with_http_client():
            conn = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=60)
            try:
                conn.request("POST", "/v1/lookup", body=body, headers=headers)
                response = conn.getresponse()
                self.assertEqual(response.status, 200)
                return digest(read_in_pieces(response))
            finally:
                conn.close()

        def with_urllib():
            request = urllib.request.Request(self.url, data=body, headers=headers)
            with urllib.request.urlopen(request, timeout=60) as response:
                return digest(read_in_pieces(response))

        def with_requests():
            import requests  # Debian's python3-requests
            response = requests.post(self.url, data=body, headers=headers, timeout=60,
                                     stream=True)
            self.assertEqual(response.status_code, 200)
            return digest(response.iter_content(1 << 20))

        def with_node_fetch():
            run = subprocess.run(["node", "-e", NODE_FETCH, self.url, path],
                                 capture_output=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            hex_digest, size = run.stdout.split()
            return hex_digest.decode(), int(size)

        def with_curl():
            run = subprocess.run(["curl", "-sS", "--fail", "-H", "Accept: " + TSV,
                                  "-H", "Content-Type: text/plain", "--data-binary", "@" + path,
                                  self.url], capture_output=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            return digest([run.stdout])

        for name, client in (("http.client", with_http_client), ("urllib", with_urllib),
                             ("requests", with_requests), ("node fetch", with_node_fetch),
                             ("curl", with_curl)):
            with self.subTest(client=name):
                self.assertEqual(client(), expected)
                self.check_service_after()

    def test_five_million_through_http_client_within_the_bounds(self):
        path = self.body_file(5_000_000, 5)
        expected = self.expected(path)
        with open(path, "rb") as f:
            body = f.read()
        pid = self.service.process.pid
        conn = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=120)
        try:
            conn.request("POST", "/v1/lookup", body=body,
                         headers={"Content-Type": "text/plain", "Accept": TSV})
            response = conn.getresponse()
            self.assertEqual(response.status, 200)
            # The whole answer waited for the client, on disk.
            self.assertGreater(self.spool_bytes(), 10 << 20)
            self.assertEqual(digest(read_in_pieces(response)), expected)
        finally:
            conn.close()
        self.check_service_after()
        if status_kib(pid, "VmSize") < 1 << 30:  # not under the sanitizers
            # The records never gathered in memory: far less than the answer.
            self.assertLess(status_kib(pid, "VmHWM"), 64 << 10)

    def test_an_answer_past_max_spool_is_cut_and_said(self):
        small = self.start(["--db", self.db_path, "--max-spool", "4M"])
        path = self.body_file(1_000_000, 7)
        with open(path, "rb") as f:
            body = f.read()
        conn = http.client.HTTPConnection("127.0.0.1", small.port, timeout=60)
        try:
            # Cut while the client still sends, or while it reads: never
            # an answer that looks whole.
            with self.assertRaises((http.client.HTTPException, ConnectionError)):
                conn.request("POST", "/v1/lookup", body=body,
                             headers={"Content-Type": "text/plain", "Accept": TSV})
                response = conn.getresponse()
                self.assertEqual(response.status, 200)
                response.read()
        finally:
            conn.close()
        small.wait_for(lambda: small.log_lines(r"would pass --max-spool"), "the log line")
        self.assertEqual(small.request("GET", "/healthz")[0], 200)


if __name__ == "__main__":
    unittest.main()
