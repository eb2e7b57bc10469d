"""zorvane-serve's endpoints with real HTTP clients (http.client, curl):
every endpoint and error code, the records byte for byte those of
zorvane-lookup --batch in all three formats, /metrics as Prometheus text
whose counters move, the access log, the connection cap, and the stop.
"""

import email.utils
import itertools
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import time
import unittest
import urllib.parse

from serve_support import (LOOKUP, PROGRAM_DIR, SERVE, TABLE_A, ServiceTest, build_db,
                           read_until_closed, run_batch, status_of)
from vanishing_clients import post_and_vanish, resident_kib

# Texts that the judgement treats differently: found, not found, both
# rejections, pasted forms, cuts, escapes in every format, bytes that are
# not UTF-8, characters GBK lacks, NUL and control bytes, long texts.
TEXTS = [
    b"13800138000", b"13800138001", b"18612340000", b"10000000000", b"19999999999",
    b"23800138000", b"2380013800", b"138001380001", b"+86 138-0013-8000", b"8613800138000",
    "１３８００１３８０００".encode(), b"138 0013 8000", b"0086-138-0013-8000", b"abc",
    b"-1380013800", b"1.38e10", b"  13800138000  ", b'quote"back\\slash', b"comma,13800138000",
    b"tab\t13800138000", b"\xff\xfe13800138000", b"13800\xe4\xb8", "😀13800138000".encode(),
    b"\x0013800138000", b"1\x01\x1f\x7f", b"1" * 1500, "中".encode() * 400,
]
# Texts that all_numbers reads as landlines (codes of TABLE_A, in the forms
# with and without normalize) or service numbers, and ones it still rejects:
# an unknown code, a subscriber number too short, a bad byte.
OTHER_TEXTS = [
    b"075523456789", b"01012345678", b"+862152345678", b"0086 20 12345678", b"(0755) 2345-6789",
    b"0755-2345 6789", "０７５５２３４５６７８９".encode(), b"110", b"120", b"10086", b"12345",
    b"95588", b"4008101234", b"800 810 1234", b"099912345678", b"0755123", b"\xff110",
    b"110\t", b"tel:110",
]

CONTENT_TYPES = {"jsonl": "application/x-ndjson", "csv": "text/csv; charset=utf-8; header=present",
                 "tsv": "text/tab-separated-values; charset=utf-8"}
ACCEPT = {"jsonl": "application/x-ndjson", "csv": "text/csv",
          "tsv": "text/tab-separated-values"}


def json_array(texts):
    """A JSON array of the texts' bytes as they are: only what JSON must
    escape is escaped, so bytes that are not UTF-8 reach the service raw."""
    items = []
    for text in texts:
        escaped = bytearray()
        for byte in text:
            if byte in (0x22, 0x5C):
                escaped += b"\\" + bytes([byte])
            elif byte < 0x20:
                escaped += b"\\u%04x" % byte
            else:
                escaped.append(byte)
        items.append(b'"' + bytes(escaped) + b'"')
    return b"[" + b",\n ".join(items) + b"]"


METRIC_LINE = re.compile(
    r'^[a-zA-Z_:][a-zA-Z0-9_:]*(\{[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\.)*"'
    r'(,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\.)*")*\})? '
    r'(-?[0-9.]+(e[+-]?[0-9]+)?|\+Inf|-Inf|NaN)$')


def parse_metrics(text):
    """The samples of a Prometheus text page, each line checked."""
    samples = {}
    for line in text.splitlines():
        if line.startswith("# HELP ") or line.startswith("# TYPE "):
            continue
        if not METRIC_LINE.match(line):
            raise AssertionError("not a Prometheus line: %r" % line)
        key, value = line.rsplit(" ", 1)
        samples[key] = float(value)
    return samples


class Lookups(ServiceTest):
    def setUp(self):
        super().setUp()
        self.path = self.db()
        self.service = self.start(["--db", self.path, "--threads", "2"])

    def test_get_answers_the_batch_record_of_the_text(self):
        texts = TEXTS + OTHER_TEXTS
        # normalize, all_numbers, and how all_numbers is given: none and 0
        # answer as the batch without --all-numbers.
        options = [(False, False, None), (True, False, None), (False, False, "0"),
                   (True, False, "0"), (False, True, "1"), (True, True, "yes")]
        for normalize, all_numbers, switch in options:
            records = run_batch(self.path, b"\n".join(texts) + b"\n", normalize=normalize,
                                all_numbers=all_numbers).split(b"\n")
            for text, record in zip(texts, records):
                with self.subTest(text=text, normalize=normalize, all_numbers=switch):
                    query = "number=" + urllib.parse.quote(text, safe="")
                    if normalize:
                        query += "&normalize=1"
                    if switch:
                        query = "all_numbers=%s&%s" % (switch, query)
                    status, headers, body = self.service.request("GET", "/v1/lookup?" + query)
                    self.assertEqual(status, 200, body)
                    self.assertEqual(headers["Content-Type"], "application/json")
                    self.assertEqual(body, record + b"\n")
                    json.loads(body)

    def test_every_answer_carries_its_date_nosniff_and_security_headers(self):
        large = b"\n".join(TEXTS) * 300  # streamed in chunks
        for method, target, body in (("GET", "/healthz", None), ("GET", "/nowhere", None),
                                     ("HEAD", "/v1/info", None), ("POST", "/v1/lookup", large),
                                     ("POST", "/v1/lookup", b"13800138000\n"),
                                     ("GET", "/", None), ("GET", "/static/page.js", None),
                                     ("GET", "/v1/openapi.json", None), ("GET", "/metrics", None),
                                     ("GET", "/v1/lookup", None), ("DELETE", "/v1/info", None)):
            with self.subTest(method=method, target=target):
                headers = self.service.request(method, target, body,
                                               {"Content-Type": "text/plain"} if body else {})[1]
                date = email.utils.parsedate_to_datetime(headers["Date"])
                self.assertLess(abs(date.timestamp() - time.time()), 60)
                self.assertTrue(headers["Date"].endswith(" GMT"), headers["Date"])
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
                self.assertEqual(headers["Server"], "zorvane-serve")
                self.assertEqual(headers["Referrer-Policy"], "no-referrer")
                self.assertIn("frame-ancestors 'none'", headers["Content-Security-Policy"])
                if target != "/":
                    self.assertEqual(headers["Content-Security-Policy"],
                                     "default-src 'none'; frame-ancestors 'none'")

    def test_a_browser_gets_the_page_for_an_error_and_never_a_raw_control(self):
        html = {"Accept": "text/html,application/xhtml+xml,*/*;q=0.8"}
        for target, status, said in (("/nowhere", 404, "没有这个地址"),
                                     ("/?number=" + "1" * 9000, 414, "地址太长"),
                                     ("/?number=1&x=2", 400, "查询参数有误")):
            with self.subTest(target=target[:20]):
                got, headers, body = self.service.request("GET", target, headers=html)
                self.assertEqual(got, status)
                self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
                self.assertIn(said, body.decode())
        # A client that asks for JSON (or nothing) keeps the JSON errors.
        got, headers, _ = self.service.request("GET", "/nowhere",
                                               headers={"Accept": "text/html;q=0, */*"})
        self.assertEqual((got, headers["Content-Type"]), (404, "application/json"))
        # A NUL or another control in the query never reaches the page raw,
        # in the answer or in an error.
        for query in ("number=1%0038%1b0", "x%00%1b=1", "number=%0013800138000"):
            with self.subTest(query=query):
                _, _, body = self.service.request("GET", "/?" + query)
                self.assertNotRegex(body, rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]")

    def test_only_addresses_loopback_names_and_allowed_names_are_answered(self):
        allowed = self.start(["--db", self.db(), "--allow-host", "zorvane.example"])
        for host, status in (("127.0.0.1:%d", 200), ("localhost:%d", 200), ("[::1]:%d", 200),
                             ("zorvane.example:%d", 200), ("rebound.example:%d", 421),
                             ("localhost.rebound.example", 421)):
            with self.subTest(host=host):
                wire = ("GET /v1/lookup?number=13800138000 HTTP/1.1\r\nHost: " +
                        (host % allowed.port if "%d" in host else host) +
                        "\r\nConnection: close\r\n\r\n").encode()
                answer, _ = allowed.raw(wire, timeout=10)
                self.assertEqual(status_of(answer), status, answer[:300])
                if status == 421:
                    self.assertIn(b"--allow-host", answer)
                    self.assertNotIn(b"1380013", answer)
        # Python's own client names the address it was given, which passes.
        self.assertEqual(allowed.request("GET", "/healthz")[0], 200)
        _, _, metrics = allowed.request("GET", "/metrics")
        self.assertIn(b'code="421"} 2', metrics)

    def test_get_reads_the_query_as_a_form(self):
        # '+' is a blank; %2B a plus; an empty number is a text too.
        cases = [("number=%2B86+138+0013+8000&normalize=1", "+86 138 0013 8000", "ok"),
                 ("number=+8613800138000&normalize", " 8613800138000", "ok"),
                 ("normalize=0&number=13800138000", "13800138000", "ok"),
                 ("number=", "", "bad_length"),
                 ("number=%E4%B8%AD&", "中", "bad_length")]
        for query, text, status in cases:
            with self.subTest(query=query):
                code, record = self.service.get_json("/v1/lookup?" + query)
                self.assertEqual(code, 200)
                self.assertEqual((record["input"], record["status"]), (text, status))

    def test_post_lines_answer_the_batch_output_in_every_format(self):
        texts = b"\n".join(TEXTS + OTHER_TEXTS)
        body = (b"\xef\xbb\xbf" + texts + b"\n\n   \n\t\r\n13800138000\r\n0755 23456789\r\n"
                + b"18612340000")  # a byte-order mark, blank lines, CR LF, no last newline
        large = texts * 300  # answered in many chunks
        for name, text in (("small", body), ("large", large)):
            for fmt in ("jsonl", "csv", "tsv"):
                for normalize, all_numbers in itertools.product((False, True), repeat=2):
                    with self.subTest(body=name, format=fmt, normalize=normalize,
                                      all_numbers=all_numbers):
                        query = urllib.parse.urlencode(
                            [("normalize", 1)] * normalize + [("all_numbers", 1)] * all_numbers)
                        status, headers, answer = self.service.request(
                            "POST", "/v1/lookup?" + query, text,
                            {"Content-Type": "text/plain; charset=utf-8", "Accept": ACCEPT[fmt]})
                        self.assertEqual(status, 200, answer[:300])
                        self.assertEqual(headers["Content-Type"], CONTENT_TYPES[fmt])
                        expected = run_batch(self.path, text, fmt, normalize, all_numbers)
                        self.assertEqual(answer, expected)
                        chunked = headers.get("Transfer-Encoding") == "chunked"
                        self.assertEqual(chunked, name == "large")

    def test_post_json_answers_one_record_per_string(self):
        texts = TEXTS + OTHER_TEXTS
        for query, all_numbers in (("", False), ("?all_numbers=0", False),
                                   ("?all_numbers=1", True)):
            with self.subTest(query=query):
                expected = run_batch(self.path, b"\n".join(texts) + b"\n",
                                     all_numbers=all_numbers)
                status, headers, answer = self.service.request(
                    "POST", "/v1/lookup" + query, json_array(texts),
                    {"Content-Type": "application/json"})
                self.assertEqual(status, 200, answer[:300])
                self.assertEqual(headers["Content-Type"], "application/x-ndjson")
                self.assertEqual(answer, expected)
        # Escapes, surrogate pairs, blank strings (records too, unlike blank
        # lines), whitespace around the tokens, a byte-order mark.
        body = ('\ufeff [ "\\u0031\\u0033800138000" ,"\\ud83d\\ude00138","", "  ",'
                '"\\ud83d1","\\/"\n]\n').encode()
        status, _, answer = self.service.request("POST", "/v1/lookup", body,
                                                 {"Content-Type": "application/json"})
        self.assertEqual(status, 200, answer)
        inputs = [(r["input"], r["status"]) for r in map(json.loads, answer.splitlines())]
        self.assertEqual(inputs, [("13800138000", "ok"), ("😀138", "bad_length"),
                                  ("", "bad_length"), ("  ", "bad_length"),
                                  ("\ufffd1", "bad_length"), ("/", "bad_length")])

    def test_an_empty_body_has_no_records(self):
        for content_type, fmt, expected in (("text/plain", "jsonl", b""),
                                            ("text/plain", "csv", run_batch(self.path, b"", "csv")),
                                            ("application/json", "jsonl", b"")):
            body = b"[]" if content_type == "application/json" else b""
            status, _, answer = self.service.request(
                "POST", "/v1/lookup", body, {"Content-Type": content_type, "Accept": ACCEPT[fmt]})
            self.assertEqual((status, answer), (200, expected))

    def test_accept_picks_the_format_by_quality(self):
        cases = [("text/csv;q=0.5, text/tab-separated-values", "tsv"),
                 ("text/csv, application/x-ndjson;q=0.9", "csv"),
                 ("*/*", "jsonl"), ("text/html", "jsonl"),
                 ("TEXT/CSV", "csv")]
        for accept, fmt in cases:
            with self.subTest(accept=accept):
                status, headers, _ = self.service.request(
                    "POST", "/v1/lookup", b"13800138000\n",
                    {"Content-Type": "text/plain", "Accept": accept})
                self.assertEqual((status, headers["Content-Type"]), (200, CONTENT_TYPES[fmt]))

    def test_info_health_and_head(self):
        status, info = self.service.get_json("/v1/info")
        self.assertEqual(status, 200)
        self.assertEqual((info["data_version"], info["rows"], info["source"]), ("a", 5, "image"))
        # The path tells a stranger about the machine: only the operator's
        # --info-shows-path shows it.
        self.assertNotIn("database", info)
        self.assertNotIn(self.path.encode(), self.service.request("GET", "/v1/info")[2])
        shown = self.start(["--db", self.path, "--info-shows-path"]).get_json("/v1/info")[1]
        self.assertEqual(shown["database"], self.path)
        self.assertRegex(info["library_version"], r"^\d+\.\d+\.\d+$")
        self.assertRegex(info["loaded_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertLess(abs(info["loaded_at_unix"] - time.time()), 600)
        self.assertEqual(self.service.get_json("/healthz"),
                         (200, {"status": "ok", "data_version": "a"}))
        for path in ("/healthz", "/v1/info", "/metrics", "/v1/lookup?number=13800138000",
                     "/v1/cities?name=%E6%B7%B1%E5%9C%B3"):
            with self.subTest(path=path):
                _, get_headers, get_body = self.service.request("GET", path)
                status, headers, body = self.service.request("HEAD", path)
                self.assertEqual((status, body), (200, b""))
                if path != "/metrics":  # the counters move between the two
                    self.assertEqual(int(headers["Content-Length"]), len(get_body))

    def test_metrics_are_prometheus_text_and_count(self):
        before = parse_metrics(self.service.request("GET", "/metrics")[2].decode())
        for text in (b"13800138000", b"19999999999", b"2380013800", b"23800138000"):
            self.service.request("GET", "/v1/lookup?number=" + text.decode())
        self.service.request("POST", "/v1/lookup?all_numbers=1", b"075523456789\n110\n10086\n",
                             {"Content-Type": "text/plain"})
        self.service.request("GET", "/v1/cities?zip=518000")
        self.service.request("POST", "/v1/lookup", b"13800138000\n18612340000\n",
                             {"Content-Type": "text/plain"})
        self.service.request("GET", "/nowhere")
        expected = {
            'zorvane_http_requests_total{endpoint="lookup_get",code="200"}': 4,
            'zorvane_http_requests_total{endpoint="lookup_post",code="200"}': 2,
            'zorvane_http_requests_total{endpoint="cities",code="200"}': 1,
            'zorvane_http_requests_total{endpoint="other",code="404"}': 1,
            'zorvane_numbers_total{status="ok"}': 3,
            'zorvane_numbers_total{status="not_found"}': 1,
            'zorvane_numbers_total{status="bad_length"}': 1,
            'zorvane_numbers_total{status="bad_prefix"}': 1,
            'zorvane_numbers_total{status="landline"}': 1,
            'zorvane_numbers_total{status="service"}': 2,
            'zorvane_http_request_duration_seconds_count{endpoint="lookup_get"}': 4,
        }
        # A request is counted once its answer is sent, which may be a
        # moment after the client has read it.
        deadline = time.monotonic() + 10
        while True:
            status, headers, body = self.service.request("GET", "/metrics")
            self.assertEqual(status, 200)
            self.assertTrue(headers["Content-Type"].startswith("text/plain; version=0.0.4"))
            after = parse_metrics(body.decode())
            moved = {key: after.get(key, 0) - before.get(key, 0) for key in expected}
            if moved == expected or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(moved, expected)
        self.assertEqual(
            after['zorvane_http_request_duration_seconds_bucket{endpoint="lookup_get",le="+Inf"}'],
            after['zorvane_http_request_duration_seconds_count{endpoint="lookup_get"}'])
        self.assertEqual(after['zorvane_data_info{data_version="a"}'], 1)
        self.assertEqual(after["zorvane_data_rows"], 5)
        self.assertLess(abs(after["zorvane_data_loaded_timestamp_seconds"] - time.time()), 600)
        self.assertEqual(after["zorvane_reloads_total"], 0)
        self.assertGreaterEqual(after["zorvane_connections_open"], 1)

    def test_errors_are_json_with_their_code(self):
        long_target = "/v1/lookup?number=" + "1" * 9000
        cases = [
            ("GET", "/v1/lookup", None, {}, 400),
            ("GET", "/v1/lookup?number=1&number=2", None, {}, 400),
            ("GET", "/v1/lookup?nuber=13800138000", None, {}, 400),
            ("GET", "/v1/lookup?number=%zz", None, {}, 400),
            ("GET", "/v1/lookup?number=1%2", None, {}, 400),
            ("GET", "/v1/lookup?number=1&normalize=maybe", None, {}, 400),
            ("GET", "/v1/lookup?number=1&all_numbers=2", None, {}, 400),
            ("GET", "/v1/lookup?number=1&all_numbers=1&all_numbers=1", None, {}, 400),
            ("GET", "/v1/lookup?number=1&all-numbers=1", None, {}, 400),
            ("POST", "/v1/lookup?all_numbers=on", b"110", {"Content-Type": "text/plain"}, 400),
            ("GET", "/v1/cities", None, {}, 400),
            ("GET", "/v1/cities?area_code=0755&zip=518000", None, {}, 400),
            ("GET", "/v1/cities?zip=518000&zip=518000", None, {}, 400),
            ("GET", "/v1/cities?city=%E6%B7%B1%E5%9C%B3", None, {}, 400),
            ("GET", "/v1/cities?name=%E6%B7%B1%E5%9C%B3&all_numbers=1", None, {}, 400),
            ("GET", "/v1/cities?zip=%5", None, {}, 400),
            ("POST", "/v1/lookup", b"13800138000", {"Content-Type": "image/png"}, 400),
            ("POST", "/v1/lookup", b"13800138000",
             {"Content-Type": "application/x-www-form-urlencoded"}, 400),
            ("POST", "/v1/lookup", b"13800138000", {"Content-Type": "text/plain; charset=gbk"}, 400),
            ("POST", "/v1/lookup", b'{"number":"1"}', {"Content-Type": "application/json"}, 400),
            ("POST", "/v1/lookup", b'["13800138000",13800138000]',
             {"Content-Type": "application/json"}, 400),
            ("POST", "/v1/lookup", b'["1"', {"Content-Type": "application/json"}, 400),
            ("POST", "/v1/lookup", b"", {"Content-Type": "application/json"}, 400),
            ("POST", "/v1/lookup?number=13800138000", b"", {"Content-Type": "text/plain"}, 400),
            ("GET", "/v2/lookup", None, {}, 404),
            ("GET", "/nowhere/", None, {}, 404),
            ("GET", "/healthz/", None, {}, 404),
            ("DELETE", "/v1/lookup", None, {}, (405, "GET, HEAD, POST")),
            ("PUT", "/v1/lookup", b"1", {}, (405, "GET, HEAD, POST")),
            ("POST", "/healthz", b"", {}, (405, "GET, HEAD")),
            ("OPTIONS", "/metrics", None, {}, (405, "GET, HEAD")),
            ("POST", "/v1/cities?zip=518000", b"", {}, (405, "GET, HEAD")),
            ("PUT", "/v1/cities", b"1", {}, (405, "GET, HEAD")),
            ("GET", long_target, None, {}, 414),
            ("GET", "/healthz", None, {"X-Big": "x" * 20000}, 431),
            ("GET", "/healthz", None, {"X-%d" % i: "x" * 100 for i in range(200)}, 431),
        ]
        for method, path, body, headers, code in cases:
            code, allow = code if isinstance(code, tuple) else (code, None)
            with self.subTest(method=method, path=path[:40], code=code):
                status, answer_headers, answer = self.service.request(method, path, body, headers)
                self.assertEqual(status, code, answer)
                self.assertEqual(answer_headers["Content-Type"], "application/json")
                error = json.loads(answer)
                self.assertEqual(error["status"], code)
                self.assertTrue(error["error"])
                self.assertEqual(answer_headers.get("Allow"), allow)
        self.assertEqual(self.service.request("GET", "/healthz")[0], 200)

    def test_keep_alive_answers_many_requests_on_one_connection(self):
        conn = self.service.connection()
        try:
            expected = run_batch(self.path, b"13800138000\n18612340000\n")
            sockets = set()
            for i in range(60):
                if i % 3 == 2:
                    conn.request("POST", "/v1/lookup", b"13800138000\n18612340000\n",
                                 {"Content-Type": "text/plain"})
                else:
                    conn.request("GET", "/v1/lookup?number=13800138000")
                response = conn.getresponse()
                body = response.read()
                self.assertEqual(response.status, 200)
                if i % 3 == 2:
                    self.assertEqual(body, expected)
                self.assertNotEqual(response.headers.get("Connection"), "close")
                sockets.add(id(conn.sock))
            self.assertEqual(len(sockets), 1)
        finally:
            conn.close()

    def test_http_1_0_gets_its_answer_whole_with_its_length_or_a_413(self):
        # HTTP/1.0 has no chunks: an answer that ended with the connection
        # would look whole even when cut, so it comes whole, with its length.
        def post_1_0(text, content_type=b"text/plain"):
            request = (b"POST /v1/lookup HTTP/1.0\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
                       b"\r\n" % (content_type, len(text))) + text
            answer, closed = self.service.raw(request, timeout=30)
            self.assertTrue(closed)
            head, _, body = answer.partition(b"\r\n\r\n")
            self.assertNotIn(b"chunked", head.lower())
            return status_of(head), head, body

        lines = b"\n".join(TEXTS) * 200  # an answer of many sends in HTTP/1.1
        numbers = [b"%d" % (13800000000 + i * 7919) for i in range(20000)]
        for text, content_type in ((lines, b"text/plain"),
                                   (b"[" + b",".join(b'"%s"' % n for n in numbers) + b"]",
                                    b"application/json")):
            with self.subTest(content_type=content_type):
                status, head, body = post_1_0(text, content_type)
                self.assertEqual(status, 200)
                self.assertIn(b"\r\nContent-Length: %d\r\n" % len(body), head + b"\r\n")
                expected = run_batch(self.path, lines if text is lines else b"\n".join(numbers))
                self.assertEqual(body, expected)
        # Past the bound: refused, and the error says what to do.
        status, _, body = post_1_0(b"13800138000\n" * 120000)
        self.assertEqual(status, 413)
        self.assertIn(b"HTTP/1.1", body)

    def test_curl_posts_large_files_with_expect_and_chunks(self):
        curl = shutil.which("curl")
        if curl is None:
            self.skipTest("no curl (Debian package curl)")
        numbers = b"".join(b"%d\n" % (13800000000 + i * 7919) for i in range(150000))
        path = os.path.join(self.work, "numbers.txt")
        with open(path, "wb") as f:
            f.write(numbers)
        expected = run_batch(self.path, numbers, "csv")
        url = "http://127.0.0.1:%d/v1/lookup" % self.service.port
        # A body over 1 MB: curl asks 'Expect: 100-continue' first; then the
        # same body sent in chunks.
        for extra in ([], ["-H", "Transfer-Encoding: chunked"]):
            with self.subTest(extra=extra):
                run = subprocess.run(
                    [curl, "-sS", "--fail", "--max-time", "60", "--data-binary", "@" + path,
                     "-H", "Content-Type: text/plain", "-H", "Accept: text/csv"] + extra + [url],
                    capture_output=True, timeout=90)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, expected)


# 吉林 names a province and one of its cities; 深圳's blocks are of two
# carriers, unequally many.
CITY_TABLE = (
    "num\tprovince\tcity\tzip\tareacode\tcarrier\n"
    "1300000\t吉林\t长春\t130000\t0431\t联通\n"
    "1300001\t吉林\t吉林\t132000\t0432\t联通\n"
    "1380000\t吉林\t吉林\t132000\t0432\t移动\n"
    "1380001\t吉林\t吉林\t132000\t0432\t移动\n"
    "1330000\t吉林\t延边\t133000\t0433\t电信\n"
    "1390000\t广东\t深圳\t518000\t0755\t移动\n"
    "1860000\t广东\t深圳\t518000\t0755\t联通\n"
    "1860001\t广东\t深圳\t518000\t0755\t联通\n"
    "1380013\t北京\t北京\t100000\t010\t移动\n"
)


class Cities(ServiceTest):
    def test_cities_of_a_code_a_name_or_a_zip(self):
        path = self.db(CITY_TABLE, "c")
        service = self.start(["--db", path])
        changchun = ("0431", "吉林", "长春", "130000", {"中国联通": 1})
        jilin = ("0432", "吉林", "吉林", "132000", {"中国移动": 2, "中国联通": 1})
        yanbian = ("0433", "吉林", "延边", "133000", {"中国电信": 1})
        shenzhen = ("0755", "广东", "深圳", "518000", {"中国联通": 2, "中国移动": 1})
        # key, value, cities; zorvane-lookup's option for the same lookup.
        cases = [
            ("area_code", "0432", [jilin], "--area-code"),
            ("area_code", "755", [shenzhen], "--area-code"),
            ("name", "吉林", [changchun, jilin, yanbian], "--city"),
            ("name", "吉林省", [changchun, jilin, yanbian], "--city"),
            ("name", "吉林市", [jilin], "--city"),
            ("name", "深圳市", [shenzhen], "--city"),
            ("zip", "518000", [shenzhen], "--zip"),
            ("area_code", "0999", [], "--area-code"),
            ("name", "火星", [], "--city"),
            ("zip", "999999", [], "--zip"),
            ("area_code", "", [], None),
        ]
        for key, value, cities, option in cases:
            with self.subTest(key=key, value=value):
                status, headers, body = service.request(
                    "GET", "/v1/cities?" + urllib.parse.urlencode({key: value}))
                self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
                self.assertTrue(body.endswith(b"}\n"))
                answer = json.loads(body)
                self.assertEqual(list(answer), ["cities"])
                fields = ["area_code", "province", "city", "zip"]
                expected = [dict(zip(fields, c[:4]), **({"blocks": c[4]} if key == "name" else {}))
                            for c in cities]
                self.assertEqual(answer["cities"], expected)
                # The blocks most first, in the object's order.
                self.assertEqual([list(c.get("blocks", {}).values()) for c in answer["cities"]],
                                 [sorted(c.get("blocks", {}).values(), reverse=True)
                                  for c in expected])
                if option:
                    self.assertEqual(answer["cities"], reverse_lookup(path, option, value))
        _, _, body = service.request("GET", "/v1/cities?name=%E6%B7%B1%E5%9C%B3")
        self.assertEqual(body.decode(), '{"cities":[{"area_code":"0755","province":"广东",'
                                        '"city":"深圳","zip":"518000",'
                                        '"blocks":{"中国联通":2,"中国移动":1}}]}\n')

    def test_the_shipped_data_gives_six_digit_postal_codes(self):
        """太原's 030000 lost its 0 where postal codes were kept as numbers;
        the service answers it whole, for a mobile number, a landline and the
        cities of the area code."""
        service = self.start(["--db", os.path.join(PROGRAM_DIR, "Source", "Mobile_DB.dat")])
        for query in ("number=13007001234", "number=03512345678&all_numbers=1"):
            with self.subTest(query=query):
                status, record = service.get_json("/v1/lookup?" + query)
                self.assertEqual((status, record["city"], record["zip"]), (200, "太原", "030000"))
        status, answer = service.get_json("/v1/cities?area_code=0351")
        self.assertEqual([(c["city"], c["zip"]) for c in answer["cities"]], [("太原", "030000")])


def reverse_lookup(db, option, value):
    """The cities zorvane-lookup prints for a reverse lookup, as the
    service's objects."""
    run = subprocess.run([LOOKUP, "--db", db, option, value], capture_output=True, timeout=60)
    if run.returncode == 1 and not run.stdout:
        return []
    lines = run.stdout.decode().splitlines()
    header = lines[0].split("\t")
    cities = []
    for line in lines[1:]:
        city = dict(zip(header, line.split("\t")))
        if "blocks" in city:
            city["blocks"] = {carrier: int(n) for carrier, n in
                              (part.rsplit(" ", 1) for part in city["blocks"].split(", ") if part)}
        cities.append(city)
    return cities

class WithoutData(ServiceTest):
    def test_503_until_a_reload_brings_data(self):
        path = os.path.join(self.work, "later.dat")
        service = self.start(["--db", path])
        for endpoint in ("/v1/lookup?number=13800138000", "/v1/cities?zip=518000", "/v1/info",
                         "/healthz"):
            status, body = service.get_json(endpoint)
            self.assertEqual((status, body["status"]), (503, 503), endpoint)
        status, _, body = service.request("POST", "/v1/lookup", b"13800138000\n",
                                          {"Content-Type": "text/plain"})
        self.assertEqual(status, 503)
        status, _, body = service.request("GET", "/metrics")
        self.assertEqual(status, 200)
        self.assertNotIn(b"zorvane_data_info{", body)
        self.assertEqual(len(service.log_lines(r"^zorvane-serve: no data: .*later\.dat")), 1)

        build_db(TABLE_A, path, "a", self.work)
        service.signal(signal.SIGHUP)
        service.wait_for(lambda: service.request("GET", "/healthz")[0] == 200, "the data")
        status, record = service.get_json("/v1/lookup?number=13800138000")
        self.assertEqual((status, record["status"], record["carrier"]), (200, "ok", "中国移动"))


def lines_of(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


class AccessLog(ServiceTest):
    def test_one_line_per_request_and_a_new_file_after_sighup(self):
        path = os.path.join(self.work, "access.log")
        service = self.start(["--db", self.db(), "--access-log", path])
        service.request("GET", "/v1/lookup?number=13800138000")
        service.request("GET", "/v1/lookup?number=%0A%22x%22")
        service.request("GET", "/nowhere")
        service.request("POST", "/v1/lookup?normalize=1", b"13800138000\n\n138 0013 8000\n",
                        {"Content-Type": "text/plain"})
        service.raw(b"NOT HTTP\r\n\r\n")
        line_form = re.compile(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1:\d+ '
                               r'"(\S+) (\S+) HTTP/1\.[01]" (\d{3}) (\d+) \d+\.\d{6} (\d+)$')
        service.wait_for(lambda: len(lines_of(path)) == 5, "5 lines")
        fields = []
        for line in lines_of(path):
            match = line_form.match(line)
            self.assertTrue(match, line)
            fields.append((match.group(1), match.group(2), match.group(3), match.group(5)))
        # A line is written once its answer is sent, so a client may have
        # its answer, and send its next request, before the line is there.
        self.assertEqual(sorted(fields), sorted([
            ("GET", "/v1/lookup?number=13800138000", "200", "1"),
            ("GET", "/v1/lookup?number=%0A%22x%22", "200", "1"),
            ("GET", "/nowhere", "404", "0"),
            ("POST", "/v1/lookup?normalize=1", "200", "2"),
            ("-", "-", "400", "0"),
        ]))
        # logrotate: the file is renamed, then the service reloaded.
        os.rename(path, path + ".1")
        service.signal(signal.SIGHUP)
        service.wait_for(lambda: os.path.exists(path), "the access log opened again")
        service.request("GET", "/healthz")
        service.wait_for(lambda: len(lines_of(path)) == 1, "a line in the new log")
        self.assertEqual(len(lines_of(path + ".1")), 5)


    def test_queries_can_be_left_out_of_the_log(self):
        path = os.path.join(self.work, "access.log")
        service = self.start(["--db", self.db(), "--access-log", path,
                              "--access-log-without-queries"])
        service.request("GET", "/v1/lookup?number=13800138000")
        service.request("GET", "/healthz")
        service.wait_for(lambda: len(lines_of(path)) == 2, "the lines")
        lines = lines_of(path)
        self.assertIn('"GET /v1/lookup?- HTTP/1.1" 200', lines[0])
        self.assertNotIn("13800138000", "".join(lines))
        self.assertIn('"GET /healthz HTTP/1.1" 200', lines[1])

    def test_only_a_regular_file_is_taken_and_a_fifo_never_blocks(self):
        fifo = os.path.join(self.work, "fifo.log")
        os.mkfifo(fifo)
        # At the start: refused at once, not waited on for a reader.
        run = subprocess.run([SERVE, "--listen", "127.0.0.1:0", "--db", self.db(),
                              "--access-log", fifo], capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"not a regular file", run.stderr)
        # At a reload (logrotate's rename, and a FIFO in the log's place):
        # refused, the old file written on, the service answering and
        # stopping as ever.
        path = os.path.join(self.work, "access.log")
        service = self.start(["--db", self.db(), "--access-log", path, "--stop-timeout", "2"])
        os.rename(path, path + ".1")
        os.mkfifo(path)
        for reload in (1, 2):
            service.signal(signal.SIGHUP)
            service.wait_for(lambda: len(service.log_lines("access.log: not a regular file; "
                                                           "writing on to the file it had"))
                             == reload, "the FIFO refused")
            service.wait_for(lambda: len(service.log_lines(r"^zorvane-serve: reload: ")) == reload,
                             "the data reloaded")
            self.assertEqual(service.request("GET", "/healthz")[0], 200)
        service.wait_for(lambda: len(lines_of(path + ".1")) == 2, "the lines in the old file")
        # Stopping takes at most --stop-timeout and a second, whatever the
        # log does (the bound leaves room for a busy machine).
        start = time.monotonic()
        self.services.remove(service)
        self.assertEqual(service.stop(timeout=30), 0, service.stderr())
        self.assertLess(time.monotonic() - start, 2 + 1 + 2)

    def test_an_answer_cut_is_logged_with_its_wire_status_and_counts_what_was_sent(self):
        path = os.path.join(self.work, "access.log")
        service = self.start(["--db", self.db(), "--access-log", path, "--read-timeout", "1"])
        # Enough lines for records past the first send, then a stall: the 200
        # and some records are out when the read timeout ends it.
        body = b"13800138000\n" * 20000
        with socket.create_connection(("127.0.0.1", service.port), timeout=30) as s:
            s.sendall(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                      b"Content-Length: %d\r\n\r\n" % (len(body) + 100) + body)
            answer, closed = read_until_closed(s, 30)
        self.assertTrue(closed)
        self.assertEqual(status_of(answer), 200)
        self.assertFalse(answer.endswith(b"0\r\n\r\n"), "the cut answer looks whole")
        sent = answer.count(b'"status":"ok"')
        self.assertGreater(sent, 0)
        service.wait_for(lambda: len(lines_of(path)) == 1, "the line")
        match = re.search(r'"POST /v1/lookup HTTP/1.1" (\S+) \d+ [\d.]+ (\d+) aborted$',
                          lines_of(path)[0])
        self.assertTrue(match, lines_of(path)[0])
        self.assertEqual((match.group(1), int(match.group(2))), ("200", sent))
        _, _, text = service.request("GET", "/metrics")
        self.assertEqual(parse_metrics(text.decode())['zorvane_numbers_total{status="ok"}'], sent)
        # A client gone before any answer: no status, and the mark.
        with socket.create_connection(("127.0.0.1", service.port), timeout=30) as s:
            s.sendall(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n1")
            time.sleep(0.2)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        service.wait_for(lambda: len(lines_of(path)) == 3, "two more lines")
        self.assertRegex(lines_of(path)[2], r'"POST /v1/lookup HTTP/1.1" - 0 [\d.]+ 0 aborted$')


class Limits(ServiceTest):
    def test_bodies_past_max_body_are_413(self):
        service = self.start(["--db", self.db(), "--max-body", "1000"])
        fits = b"13800138000\n" * 83  # 996 bytes
        too_long = b"13800138000\n" * 84
        status, _, _ = service.request("POST", "/v1/lookup", fits, {"Content-Type": "text/plain"})
        self.assertEqual(status, 200)
        status, _, body = service.request("POST", "/v1/lookup", too_long,
                                          {"Content-Type": "text/plain"})
        self.assertEqual(status, 413, body)
        # Chunked: no length to refuse up front; the parser stops at the limit.
        chunked = b"".join(b"%x\r\n%s\r\n" % (len(too_long[i:i + 100]), too_long[i:i + 100])
                           for i in range(0, len(too_long), 100)) + b"0\r\n\r\n"
        answer, _ = service.raw(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain"
                                b"\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked)
        self.assertEqual(status_of(answer), 413, answer[:200])
        self.assertEqual(service.request("GET", "/healthz")[0], 200)

    def test_connections_past_the_cap_get_503(self):
        service = self.start(["--db", self.db(), "--max-connections", "3", "--read-timeout", "20"])
        idle = [socket.create_connection(("127.0.0.1", service.port), timeout=10) for _ in range(3)]
        try:
            # Accepted in order: the fourth finds the three ahead of it.
            with socket.create_connection(("127.0.0.1", service.port), timeout=10) as extra:
                answer, closed = read_until_closed(extra, 10)
            self.assertEqual(status_of(answer), 503, answer)
            self.assertTrue(closed)
            # The error form every other error has, its length exact.
            head, _, body = answer.partition(b"\r\n\r\n")
            head += b"\r\n"
            self.assertEqual(body, b'{"status":503,"error":"too many connections"}\n')
            self.assertIn(b"\r\nContent-Length: %d\r\n" % len(body), head)
            self.assertIn(b"\r\nRetry-After: 1\r\n", head)
            self.assertEqual(len(service.log_lines("connection cap")), 1)
        finally:
            for s in idle:
                s.close()
        # The slots free as the service sees the closes.
        service.wait_for(lambda: service.request("GET", "/healthz")[0] == 200, "a free slot")
        metrics = parse_metrics(service.request("GET", "/metrics")[2].decode())
        self.assertGreaterEqual(metrics["zorvane_connections_refused_total"], 1)


def built_with_sanitizers(program):
    # Their allocators hold freed memory back on purpose, to catch its use.
    if not os.path.exists(program):
        return False  # the test fails in its set-up, saying so
    with open(program, "rb") as f:
        return re.search(rb"__[at]san_init", f.read()) is not None


class Memory(ServiceTest):
    @unittest.skipIf(built_with_sanitizers(SERVE), "a sanitizer's allocator keeps freed memory")
    def test_memory_returns_after_clients_post_much_and_vanish(self):
        service = self.start(["--db", self.db(), "--threads", "2"])
        self.assertEqual(service.request("GET", "/v1/lookup?number=13800138000")[0], 200)
        idle = resident_kib(service.process.pid)
        # 200 clients each post 1 MiB of short lines, read nothing of their
        # answers and go away with a reset.
        peak = []
        post_and_vanish(service.port, lambda: peak.append(resident_kib(service.process.pid)))
        samples = []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            samples.append(resident_kib(service.process.pid))
            if samples[-1] <= 2 * idle:
                break
            time.sleep(0.25)
        self.assertLessEqual(samples[-1], 2 * idle,
                             "idle %d KiB, peak %d KiB, then %s" % (idle, peak[0], samples))
        self.assertEqual(service.request("GET", "/healthz")[0], 200)


class Stopping(ServiceTest):
    def test_sigterm_lets_requests_in_flight_finish(self):
        path = self.db()
        service = self.start(["--db", path])
        # One connection idle after a request, one in the middle of a POST.
        idle = service.connection()
        self.addCleanup(idle.close)
        idle.request("GET", "/healthz")
        idle.getresponse().read()
        busy = socket.create_connection(("127.0.0.1", service.port), timeout=20)
        self.addCleanup(busy.close)
        body = b"13800138000\n18612340000\n"
        busy.sendall(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                     b"Content-Length: %d\r\n\r\n" % len(body) + body[:12])
        time.sleep(0.3)
        service.signal(signal.SIGTERM)
        service.wait_for(lambda: service.log_lines("SIGTERM: stopping"), "the stop")
        # The idle connection is closed; no new connection is taken.
        answer, closed = read_until_closed(idle.sock, 10)
        self.assertEqual((answer, closed), (b"", True))
        with self.assertRaises(OSError):
            with socket.create_connection(("127.0.0.1", service.port), timeout=5) as s:
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n")
                if not read_until_closed(s, 5)[0]:
                    raise ConnectionRefusedError("closed without an answer")
        busy.sendall(body[12:])
        answer, closed = read_until_closed(busy, 20)
        head, _, records = answer.partition(b"\r\n\r\n")
        self.assertEqual(status_of(head), 200)
        self.assertIn(b"connection: close", head.lower())
        self.assertEqual(records, run_batch(path, body))
        self.assertEqual(service.process.wait(timeout=20), 0)
        self.assertEqual(len(service.log_lines("stopped$")), 1)

    def test_stop_timeout_bounds_the_wait(self):
        service = self.start(["--db", self.db(), "--stop-timeout", "1", "--read-timeout", "60"])
        stalled = socket.create_connection(("127.0.0.1", service.port), timeout=20)
        try:
            stalled.sendall(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                            b"Content-Length: 100\r\n\r\n1380013")
            time.sleep(0.3)
            started = time.monotonic()
            service.signal(signal.SIGTERM)
            self.assertEqual(service.process.wait(timeout=20), 0)
            self.assertLess(time.monotonic() - started, 10)
            self.assertEqual(len(service.log_lines("still open at the stop timeout")), 1)
        finally:
            stalled.close()

    def hold_open(self, service):
        """Connections the service cannot finish by itself: one in the middle
        of its header, one in the middle of a POST body, and a POST whose
        records the client does not read."""
        held = []
        for data in (b"GET /healthz HTTP/1.1\r\nHost: localhost\r\n",
                     b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                     b"Content-Length: 100\r\n\r\n1380013"):
            s = socket.create_connection(("127.0.0.1", service.port), timeout=10)
            self.addCleanup(s.close)
            s.sendall(data)
            held.append(s)
        unread = socket.create_connection(("127.0.0.1", service.port), timeout=3)
        self.addCleanup(unread.close)
        body = b"13800138000\n" * 200000
        unread.sendall(b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                       b"Content-Length: %d\r\n\r\n" % len(body))
        try:
            unread.sendall(body)  # stops when the service no longer reads
        except socket.timeout:
            pass
        held.append(unread)
        service.wait_for(lambda: service.request("GET", "/metrics")[2].find(
            b"zorvane_connections_open 4") >= 0, "the connections held open")
        return held

    def test_connections_still_open_go_cleanly_at_the_timeout_or_a_second_signal(self):
        # The service ends with requests in flight: whatever they hold must
        # go before what it uses, with nothing for the sanitizers to report
        # (clang's AddressSanitizer reports a stop callback called after
        # main's locals are gone as a use after scope).
        path = self.db()
        cases = [("the stop timeout", "1", 1, "still open at the stop timeout"),
                 ("a second SIGTERM", "60", 2, "a second stop signal")]
        for name, stop_timeout, signals, logged in cases:
            with self.subTest(name):
                service = self.start(["--db", path, "--threads", "2", "--stop-timeout",
                                      stop_timeout, "--read-timeout", "60"])
                self.hold_open(service)
                service.signal(signal.SIGTERM)
                if signals == 2:
                    service.wait_for(lambda: service.log_lines("SIGTERM: stopping"), "the stop")
                    service.signal(signal.SIGTERM)
                try:
                    service.process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    pass  # self.stop kills it and fails
                self.stop(service)  # exit status 0, no sanitizer report
                self.assertEqual(len(service.log_lines(logged)), 1, service.stderr())
                self.assertEqual(len(service.log_lines("stopped$")), 1, service.stderr())


if __name__ == "__main__":
    unittest.main()
