"""Malformed and hostile requests on raw sockets: each is answered with a 4xx
or handled (a 200 with records, or a 408 at the read timeout), and the
service goes on serving afterwards.
"""

import collections
import re
import socket
import subprocess
import unittest

from serve_support import ServiceTest, read_until_closed, status_of

Case = collections.namedtuple("Case", "name data statuses shut_write contains",
                              defaults=(True, None))



def post(body, headers=b"Content-Type: text/plain\r\n", length=None):
    length = len(body) if length is None else length
    return (b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\n" + headers +
            b"Content-Length: %d\r\n\r\n" % length + body)


def chunked(chunks, headers=b"Content-Type: text/plain\r\n"):
    return b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\n" + headers + \
        b"Transfer-Encoding: chunked\r\n\r\n" + chunks


def coded(codings, version=b"1.1", extra=b""):
    """A POST whose Transfer-Encoding is CODINGS, a body framed as chunked,
    and then a second request that must never be answered."""
    return (b"POST /v1/lookup HTTP/" + version + b"\r\nHost: localhost\r\nConnection: keep-alive\r\n" +
            b"Content-Type: text/plain\r\nTransfer-Encoding: " + codings + b"\r\n" + extra +
            b"\r\nc\r\n13800138000\n\r\n0\r\n\r\n" + get(b"/v1/info"))


def get(target):
    return b"GET " + target + b" HTTP/1.1\r\nHost: localhost\r\n\r\n"


REPLACEMENT = "\ufffd".encode()

CASES = [
    # The request line.
    Case("not HTTP", b"HELLO\r\n\r\n", [400]),
    Case("no version", b"GET /healthz\r\n\r\n", [400]),
    Case("a bad version", b"GET /healthz HTTP/X.Y\r\n\r\n", [400]),
    Case("a blank in the target", b"GET /a b HTTP/1.1\r\n\r\n", [400]),
    Case("a NUL in the request line", b"GET /heal\x00thz HTTP/1.1\r\n\r\n", [400]),
    Case("lines ended by LF alone", b"GET /healthz HTTP/1.1\nHost: x\n\n", [400]),
    Case("an absolute target", b"GET http://x/healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", [200]),
    Case("a target neither a path nor absolute", b"GET healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", [400]),
    Case("CONNECT", b"CONNECT x:80 HTTP/1.1\r\nHost: localhost\r\n\r\n", [400]),
    Case("an unknown method", b"BREW /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", [501]),
    Case("a method of 9,000 bytes", b"A" * 9000 + b" /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", [501]),
    Case("a request line without end, closed", b"GET /healthz HTT", [400]),
    Case("a request line without end, waiting", b"GET /healthz HTT", [408], False),
    Case("a request line over the limit", b"GET /" + b"a" * 40000, [414], False),
    # The header block.
    Case("a header without a colon", b"GET /healthz HTTP/1.1\r\nNoColon\r\n\r\n", [400]),
    Case("a blank in a header name", b"GET /healthz HTTP/1.1\r\nBad Name: x\r\n\r\n", [400]),
    Case("a control byte in a header value", b"GET /healthz HTTP/1.1\r\nX: a\x01b\r\n\r\n", [400]),
    Case("headers without end, closed", b"GET /healthz HTTP/1.1\r\nHost: localhost\r\n", [400]),
    Case("headers without end, waiting", b"GET /healthz HTTP/1.1\r\nHost: localhost\r\n", [408], False),
    Case("a header block without end over the limit",
         b"GET /healthz HTTP/1.1\r\nX-A: " + b"a" * 40000, [431], False),
    Case("no Host", b"GET /healthz HTTP/1.1\r\n\r\n", [200]),
    # Lengths.
    Case("a body longer than announced", post(b"13800138000\nEXTRA BYTES\r\n\r\n", length=12),
         [200, 400]),
    Case("a body shorter than announced, closed", post(b"13800138000\n", length=100), [400]),
    Case("a body shorter than announced, waiting", post(b"13800138000\n", length=100), [408],
         False),
    Case("two lengths", b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n"
         b"Content-Length: 6\r\n\r\n123456", [400]),
    Case("a negative length", post(b"", length=-1), [400]),
    Case("a length past 2^64", b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\n"
         b"Content-Length: 99999999999999999999\r\n\r\n", [400]),
    Case("a length past --max-body", b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\n"
         b"Content-Length: 1000000000000\r\n\r\n", [413]),
    Case("a length and chunks", b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n"
         b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", [400]),
    Case("a body on a GET", b"GET /healthz HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nabcde",
         [200]),
    # Chunks.
    Case("a chunk size that is not hex", chunked(b"zz\r\n13800138000\r\n0\r\n\r\n"), [400]),
    Case("a chunk size past 2^64", chunked(b"fffffffffffffffffffff\r\n1\r\n0\r\n\r\n"), [400]),
    Case("a chunk shorter than its size", chunked(b"10\r\n1380\r\n"), [400]),
    Case("a chunk without its CRLF", chunked(b"c\r\n13800138000\nXX0\r\n\r\n"), [400]),
    Case("chunks without the last one", chunked(b"c\r\n13800138000\n\r\n"), [400]),
    # Chunk lines ended by LF alone, which a parser may pass over while it
    # waits for a CR LF: refused at once, not at the read timeout.
    Case("a chunk size ended by LF alone", chunked(b"c\n13800138000\n\n0\n\n"), [400], False),
    Case("a chunk's data ended by LF alone", chunked(b"c\r\n13800138000\n\n0\r\n\r\n"), [400],
         False),
    Case("the last chunk ended by LF alone", chunked(b"c\r\n13800138000\n\r\n0\n\r\n"), [400],
         False),
    Case("a trailer ended by LF alone", chunked(b"c\r\n13800138000\n\r\n0\r\nX: y\n\r\n"),
         [400], False),
    Case("a chunk size ended by LF alone, after a chunk",
         chunked(b"c\r\n13800138000\n\r\nc\n13800138000\n\r\n0\r\n\r\n"), [400], False),
    # Framing a proxy would read otherwise (request smuggling): refused at
    # once, and nothing after it is answered.
    Case("a coding other than chunked", coded(b"gzip"), [400]),
    Case("a coding that ends in chunked", coded(b"xchunked"), [400]),
    Case("chunked in quotes", coded(b'"chunked"'), [400]),
    Case("chunk", coded(b"chunk"), [400]),
    Case("an empty Transfer-Encoding", coded(b""), [400]),
    Case("chunked, then identity", coded(b"chunked, identity"), [400]),
    Case("chunked, then gzip, with a length",
         coded(b"chunked, gzip", extra=b"Content-Length: 12\r\n"), [400]),
    Case("chunked twice", coded(b"chunked, chunked"), [400]),
    Case("gzip, then chunked", coded(b"gzip, chunked"), [501]),
    Case("chunked in HTTP/1.0", coded(b"chunked", version=b"1.0"), [400]),
    Case("an HTTP/1.0 body without a length",
         b"POST /v1/lookup HTTP/1.0\r\nContent-Type: text/plain\r\n\r\n13800138000\n", [411]),
    Case("100-continue in HTTP/1.0", b"POST /v1/lookup HTTP/1.0\r\nContent-Type: text/plain\r\n"
         b"Expect: 100-continue\r\nContent-Length: 12\r\n\r\n13800138000\n", [200]),
    Case("a coding on a GET",
         b"GET /healthz HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\n\r\n" +
         get(b"/v1/info"), [400]),
    # Bodies.
    Case("a text body that is not UTF-8", post(b"\xff\xfe\xfd\n138\x80\n"), [200],
         contains=REPLACEMENT),
    Case("NUL bytes in a text body", post(b"\x00\x00\n13800138000\x00\n"), [200],
         contains=b"\\u0000"),
    Case("a terminal's escape in a CSV answer",
         post(b"\x1b]0;title\x07\n", b"Content-Type: text/plain\r\nAccept: text/csv\r\n"), [200],
         contains=b"\r\n" + REPLACEMENT + b"]0;title" + REPLACEMENT + b","),
    Case("a JSON body that is not UTF-8", post(b'["\xff13800138000"]',
                                               b"Content-Type: application/json\r\n"),
         [200], contains=REPLACEMENT),
    Case("a raw NUL in a JSON string", post(b'["1380\x00"]', b"Content-Type: application/json\r\n"),
         [400]),
    Case("a JSON array never closed", post(b'["13800138000", "1', b"Content-Type: application/json"
                                           b"\r\n"), [400]),
    Case("JSON after the array", post(b'["13800138000"] []', b"Content-Type: application/json\r\n"),
         [400]),
    # Queries.
    Case("10,000 numbers in one GET", get(b"/v1/lookup?" + b"number=13800138000&" * 10000), [414]),
    Case("10,000 numbers in one parameter",
         get(b"/v1/lookup?number=" + b",".join(b"%d" % (13800138000 + i) for i in range(10000))),
         [414]),
    Case("300 numbers in one GET", get(b"/v1/lookup?" + b"number=13800138000&" * 300), [400]),
    Case("a %00 in the number", get(b"/v1/lookup?number=%00138"), [200], contains=b"\\u0000138"),
    Case("escapes that are not UTF-8", get(b"/v1/lookup?number=%FF%FE1"), [200],
         contains=REPLACEMENT * 2 + b"1"),
    # Several requests at once.
    Case("pipelined requests", get(b"/healthz") + get(b"/nowhere") +
         get(b"/v1/lookup?number=13800138000"), [200, 404, 200]),
]


class Faults(ServiceTest):
    def test_each_fault_is_answered_or_closed_and_the_service_goes_on(self):
        service = self.start(["--db", self.db(), "--read-timeout", "1", "--max-body", "1M"])
        for case in CASES:
            with self.subTest(case.name):
                answer, closed = service.raw(case.data, shut_write=case.shut_write, timeout=10)
                statuses = [int(s) for s in
                            re.findall(rb"(?:^|\n)HTTP/1\.[01] (\d{3}) ", answer)]
                self.assertEqual(statuses, case.statuses, answer[:400])
                self.assertEqual(status_of(answer), case.statuses[0] if case.statuses else None)
                self.assertTrue(closed, "the service did not close the connection")
                # Errors in the service's own words, never its parser's.
                self.assertNotRegex(answer, rb'"error":"[^"]*\b(?:bad|partial message)\b')
                if case.contains:
                    self.assertIn(case.contains, answer)
                self.assertEqual(service.request("GET", "/healthz")[0], 200)
        status, record = service.get_json("/v1/lookup?number=13800138000")
        self.assertEqual((status, record["status"]), (200, "ok"))


def vm_size(pid):
    """The process's address space in bytes, from /proc."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmSize for %d" % pid)


class MemoryFailure(ServiceTest):
    """A connection whose answer cannot have its memory: that connection
    ends, the others are answered, and /metrics counts the failure."""

    def test_a_failed_allocation_ends_its_connection_only(self):
        service = self.start(["--db", self.db(), "--threads", "1"])
        pid = service.process.pid
        base = vm_size(pid)
        if base > 1 << 40:
            self.skipTest("the sanitizers reserve the address space: no limit can be set")
        self.assertEqual(service.request("GET", "/healthz")[0], 200)
        # Room for small answers, not for a whole HTTP/1.0 answer of 20,000
        # records (about 3 MB).
        limit = vm_size(pid) + (1 << 20)
        subprocess.run(["prlimit", "--pid", str(pid), "--as=%d:" % limit], check=True, timeout=30)
        body = b"".join(b"%d\n" % (13800138000 + i) for i in range(20000))
        request = (b"POST /v1/lookup HTTP/1.0\r\nContent-Type: text/plain\r\n" +
                   b"Content-Length: %d\r\n\r\n" % len(body) + body)
        answer = b""
        with socket.create_connection(("127.0.0.1", service.port), timeout=10) as s:
            try:
                s.sendall(request)
                answer, closed = read_until_closed(s, 10)
                self.assertTrue(closed)
            except ConnectionError:
                pass  # closed while the body was still going out
        self.assertNotEqual(status_of(answer), 200, answer[:200])
        # The others go on: a lookup and the metrics, on new connections.
        status, record = service.get_json("/v1/lookup?number=13800138000")
        self.assertEqual((status, record["status"]), (200, "ok"))
        _, _, metrics = service.request("GET", "/metrics")
        self.assertIn(b"\nzorvane_connection_failures_total 1\n", metrics)
        self.assertTrue(service.log_lines(r"connection .* failed and is closed: "),
                        service.stderr())
        subprocess.run(["prlimit", "--pid", str(pid), "--as=unlimited:"], check=True, timeout=30)
        self.assertEqual(service.process.poll(), None, service.stderr())


if __name__ == "__main__":
    unittest.main()
