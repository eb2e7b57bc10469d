"""One POST of a list through Python's http.client, which sends the whole
body before it reads any of the answer (as urllib, requests and browsers'
fetch do): prints the seconds from the first byte sent to the last
received, the answer's bytes, and the service's spool at its fullest
(sampled from /metrics once the answer has begun, when the body is in).

    serve_http_client.py PORT NUMBERS_FILE
"""

import http.client
import re
import sys
import time


def spool_bytes(port):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        conn.request("GET", "/metrics")
        text = conn.getresponse().read()
    finally:
        conn.close()
    return int(re.search(rb"\nzorvane_spool_bytes (\d+)\n", text).group(1))


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        body = f.read()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    start = time.monotonic()
    conn.request("POST", "/v1/lookup", body=body, headers={"Content-Type": "text/plain"})
    response = conn.getresponse()
    if response.status != 200:
        sys.exit("status %d" % response.status)
    spooled = spool_bytes(port)
    size = 0
    while True:
        piece = response.read(1 << 20)
        if not piece:
            break
        size += len(piece)
    seconds = time.monotonic() - start
    conn.close()
    print("%.6f %d %d" % (seconds, size, spooled))


if __name__ == "__main__":
    main()
