"""Clients that post much and vanish: each posts 1 MiB of short lines, reads
nothing of its answer, and goes away with a reset once all have sent what
they could. The memory test and bench/serve.sh both use them.

    vanishing_clients.py PORT PID   prints the service's resident set (KiB)
                                    at rest, at the clients' peak and 3 s
                                    after they are gone
"""

import re
import socket
import struct
import sys
import threading
import time

BODY = b"a\n" * (1 << 19)
HEAD = (b"POST /v1/lookup HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
        b"Content-Length: %d\r\n\r\n" % len(BODY))


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1))


def post_and_vanish(port, at_peak, count=200):
    """Runs the clients; calls at_peak() while they are all still connected."""
    clients = []

    def post():
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        clients.append(s)
        try:
            s.sendall(HEAD + BODY)
        except OSError:
            pass  # the service stopped reading: its answer is not read

    threads = [threading.Thread(target=post) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    at_peak()
    for s in clients:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()


def main():
    port, pid = int(sys.argv[1]), int(sys.argv[2])
    rest = resident_kib(pid)
    peak = []
    post_and_vanish(port, lambda: peak.append(resident_kib(pid)))
    time.sleep(3)
    print(rest, peak[0], resident_kib(pid))


if __name__ == "__main__":
    main()
