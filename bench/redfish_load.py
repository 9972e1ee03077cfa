#!/usr/bin/env python3
# The load half of tarnredfishd_load.sh: a crawl of every resource, and one board's GET by many
# clients at once, each on its own kept connection with a session's token.
#   redfish_load.py PORT USER PASSWORD CLIENTS SECONDS ROUNDS
import json
import ssl
import socket
import statistics
import sys
import threading
import time

port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
clients, seconds, rounds = int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE


class Client:
    def __init__(self, token=None):
        self.conn = context.wrap_socket(socket.create_connection(("127.0.0.1", port)))
        self.token = token
        self.buffer = b""

    def call(self, method, path, body=b""):
        head = "%s %s HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n" % (method, path, len(body))
        if self.token:
            head += "X-Auth-Token: %s\r\n" % self.token
        self.conn.sendall(head.encode() + b"\r\n" + body)
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self.conn.recv(65536)
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        lines = head.decode().split("\r\n")
        headers = {k.lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:])}
        length = int(headers.get("content-length", "0"))
        while len(self.buffer) < length:
            self.buffer += self.conn.recv(65536)
        data, self.buffer = self.buffer[:length], self.buffer[length:]
        status = int(lines[0].split()[1])
        if status >= 300:
            raise RuntimeError("%s %s: %d" % (method, path, status))
        return headers, (json.loads(data) if data else None)


def login():
    c = Client()
    headers, _ = c.call("POST", "/redfish/v1/SessionService/Sessions",
                        json.dumps({"UserName": user, "Password": password}).encode())
    c.token = headers["x-auth-token"]
    return c


def crawl(c):
    seen, todo = set(), ["/redfish/v1"]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        _, doc = c.call("GET", path)
        stack = [doc]
        while stack:
            node = stack.pop()
            if isinstance(node, dict):
                for k, v in node.items():
                    if k in ("@odata.id", "@odata.nextLink") and isinstance(v, str):
                        todo.append(v)
                    else:
                        stack.append(v)
            elif isinstance(node, list):
                stack.extend(node)
    return len(seen)


c = login()
times = []
for _ in range(rounds):
    time.sleep(1.1)  # past the service's reading of the chassis: each crawl reads it anew
    started = time.monotonic()
    count = crawl(c)
    times.append(time.monotonic() - started)
print("crawl_resources %d" % count)
print("crawl_median_s %.4f" % statistics.median(times))

latencies, lock = [], threading.Lock()
def hammer(client):
    mine, end = [], time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        client.call("GET", "/redfish/v1/Chassis/SB3")
        mine.append(time.monotonic() - started)
    with lock:
        latencies.extend(mine)
pool = [login() for _ in range(clients)]
threads = [threading.Thread(target=hammer, args=(p,)) for p in pool]
for t in threads:
    t.start()
for t in threads:
    t.join()
latencies.sort()
print("board_get_requests %d" % len(latencies))
print("board_get_p50_ms %.2f" % (1000 * latencies[len(latencies) // 2]))
print("board_get_p99_ms %.2f" % (1000 * latencies[int(len(latencies) * 0.99)]))
print("board_get_per_s %.0f" % (len(latencies) / seconds))
