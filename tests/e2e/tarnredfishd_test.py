#!/usr/bin/env python3
# tarnredfishd through real clients on a simulated chassis with a faulty processor, a powered-off
# board, a manufacturing record and a history: a crawl that resolves and validates every
# resource, the states and health of the boards, credentials and sessions, the log entries and
# their pages, clear answers to bad requests while the daemon keeps serving, and clients past
# the bound on connections served once a place frees.
# Runs as root (a throwaway account for PAM is made and removed); exits 77 when it cannot.

import base64
import concurrent.futures
import json
import os
import resource
import secrets
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.environ.get("TARN_BUILD_DIR", "")
SHARED = os.environ.get("TARN_REDFISH_SHARED", "")
DAEMON = os.path.join(BUILD, "cmd/tarnredfishd/tarnredfishd")
PLATSIM = os.path.join(BUILD, "tools/platsim/platsim")
TARNSTAT = os.path.join(BUILD, "cmd/tarnstat/tarnstat")
SB0_CONTAINER = "/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU"


class Daemon:
    """One tarnredfishd on a free port of 127.0.0.1."""

    def __init__(self, root, pamdir, *args, files=None):
        env = dict(os.environ, TARN_ROOT=root)
        limit = (lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))) if files else None
        self.process = subprocess.Popen(
            [DAEMON, "--listen", "127.0.0.1:0", "--pam-dir", pamdir, *args],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, preexec_fn=limit)
        line = self.process.stdout.readline()
        if "listening on" not in line:
            raise RuntimeError("tarnredfishd did not start: " + line + self.process.stderr.read())
        self.port = int(line.rsplit(":", 1)[1])
        self.url = "https://127.0.0.1:%d" % self.port

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        # A daemon that crashed or did not end cleanly says why here.
        if self.process.returncode != 0:
            sys.stderr.write("tarnredfishd ended with %d:\n%s" % (self.process.returncode,
                                                                 self.process.stderr.read()))
        self.process.stdout.close()
        self.process.stderr.close()


def run(args, root, check=True):
    r = subprocess.run(args, env=dict(os.environ, TARN_ROOT=root), capture_output=True, text=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s: %s%s" % (args, r.stdout, r.stderr))
    return r


class ServiceTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tarnredfishd-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        cls.root = os.path.join(cls.tmp, "root")
        os.mkdir(cls.root)
        run([PLATSIM, "init"], cls.root)
        sim = lambda *a: run([PLATSIM, *a], cls.root)
        stat = lambda *a: run([TARNSTAT, "-q", "-y", *a], cls.root)
        stat("set", "SB1/P0", "faulty", "--reason", "uncorrectable cache error")
        time.sleep(1.1)  # the history's times are seconds: one order across FRUs
        stat("set", "EX1", "suspect", "--reason", "address parity")
        stat("set", "EX1", "ok", "--reason", "replaced cable")
        sim("power", "SB2", "off")
        sim("fru", "set-man", SB0_CONTAINER, "--description", "System board", "--location", "Works",
            "--part-no", "5014321", "--serial-no", "A12345", "--vendor", "62", "--dash", "01",
            "--rev", "50", "--shortname", "SB-4X")
        cls.pamdir = os.path.join(cls.tmp, "pam.d")
        os.mkdir(cls.pamdir)
        with open(os.path.join(cls.pamdir, "tarnredfishd"), "w") as f:
            f.write("auth required pam_unix.so\naccount required pam_unix.so\n")
        cls.user = "rft" + secrets.token_hex(4)
        cls.password = secrets.token_urlsafe(12)
        subprocess.run(["useradd", "-M", "-s", "/usr/sbin/nologin", cls.user], check=True)
        cls.addClassCleanup(subprocess.run, ["userdel", cls.user])
        subprocess.run(["chpasswd"], input="%s:%s\n" % (cls.user, cls.password), text=True,
                       check=True)
        cls.daemon = Daemon(cls.root, cls.pamdir)
        cls.addClassCleanup(cls.daemon.stop)
        cls.context = ssl.create_default_context()
        cls.context.check_hostname = False
        cls.context.verify_mode = ssl.CERT_NONE

    # --- raw HTTP over TLS, so that bad requests can be sent as they are ---

    def connect(self, daemon=None, timeout=10):
        raw = socket.create_connection(("127.0.0.1", (daemon or self.daemon).port), timeout=timeout)
        return self.context.wrap_socket(raw)

    def exchange(self, data, conn=None, daemon=None, timeout=10):
        """Sends the bytes, returns (status, headers, body) of one answer."""
        own = conn is None
        conn = conn or self.connect(daemon, timeout)
        try:
            conn.sendall(data)
            reply = b""
            while b"\r\n\r\n" not in reply:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                reply += chunk
            head, _, body = reply.partition(b"\r\n\r\n")
            lines = head.decode().split("\r\n")
            status = int(lines[0].split()[1])
            headers = {k.lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:])}
            length = int(headers.get("content-length", "0"))
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                body += chunk
            return status, headers, body
        finally:
            if own:
                conn.close()

    def request(self, method, path, body=b"", auth=True, token=None, extra="", **via):
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n" % (method, path)
        if token:
            head += "X-Auth-Token: %s\r\n" % token
        elif auth:
            creds = auth if isinstance(auth, str) else "%s:%s" % (self.user, self.password)
            head += "Authorization: Basic %s\r\n" % base64.b64encode(creds.encode()).decode()
        head += extra
        head += "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)
        status, headers, data = self.exchange(head.encode() + body, **via)
        doc = json.loads(data) if data else None
        return status, headers, doc

    def get(self, path, **kw):
        status, _, doc = self.request("GET", path, **kw)
        self.assertEqual(status, 200, "%s: %s" % (path, doc))
        return doc

    # --- the tests ---

    def test_only_the_service_root_answers_without_credentials(self):
        for path, status in [("/redfish", 200), ("/redfish/v1", 200), ("/redfish/v1/", 200),
                             ("/redfish/v1/Chassis", 401), ("/redfish/v1/Chassis/SB0", 401),
                             ("/redfish/v1/SessionService", 401),
                             ("/redfish/v1/SessionService/Sessions", 401),
                             ("/redfish/v1/nothing", 401)]:
            with self.subTest(path=path):
                got, headers, doc = self.request("GET", path, auth=False)
                self.assertEqual(got, status)
                if status == 401:
                    self.assertIn("Basic", headers["www-authenticate"])
                    self.assertIn("error", doc)
        root = self.get("/redfish/v1", auth=False)
        self.assertEqual(root["UUID"], self.get("/redfish/v1", auth=False)["UUID"])
        self.assertEqual(root["Links"]["Sessions"]["@odata.id"], "/redfish/v1/SessionService/Sessions")

    def crawl(self, **kw):
        """Every resource reachable from the service root, by path."""
        seen, todo = {}, ["/redfish/v1"]
        while todo:
            path = todo.pop()
            if path in seen:
                continue
            doc = self.get(path, **kw)
            self.assertEqual(doc["@odata.id"], path.split("?")[0])
            seen[path] = doc
            stack = [doc]
            while stack:
                node = stack.pop()
                if isinstance(node, dict):
                    for key, value in node.items():
                        if key in ("@odata.id", "@odata.nextLink") and isinstance(value, str):
                            todo.append(value)
                        else:
                            stack.append(value)
                elif isinstance(node, list):
                    stack.extend(node)
        return seen

    def test_twenty_clients_crawl_at_once(self):
        alone = self.crawl()
        # Each client logs in once, as a crawler does, and crawls with its session.
        sessions = dict(self.create_session() for _ in range(20))
        self.sessions_of = sessions.__getitem__
        tokens = list(sessions)
        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            crawls = list(pool.map(lambda token: self.crawl(token=token), tokens))
        for token in tokens:
            self.assertEqual(self.request("DELETE", self.sessions_of(token), token=token)[0], 204)
        # The sessions are what differs from one crawl to the next.
        lasting = lambda docs: sorted(p for p in docs if "/Sessions/" not in p)
        for docs in crawls:
            self.assertEqual(lasting(docs), lasting(alone))
            self.assertEqual(docs["/redfish/v1/Chassis/SB1"]["Status"]["HealthRollup"], "Critical")
        self.assertIsNone(self.daemon.process.poll())

    # --- Debian's Redfish clients ---

    def client_env(self):
        # The clients' TLS library prefers a CA bundle named in the environment to the one given.
        env = {k: v for k, v in os.environ.items() if not k.endswith("CA_BUNDLE")}
        env.pop("PYTHONPATH", None)
        return env

    def redfishtool(self, auth, *args):
        tool = shutil.which("redfishtool")
        if not tool:
            self.skipTest("redfishtool is not installed (Debian package redfishtool)")
        r = subprocess.run([tool, "-r", "127.0.0.1:%d" % self.daemon.port, "-u", self.user,
                            "-p", self.password, "-S", "Always", "-A", auth, *args],
                           capture_output=True, text=True, timeout=60, env=self.client_env())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return json.loads(r.stdout)

    def test_redfishtool_lists_and_gets_the_chassis_and_the_log(self):
        for auth in ("Basic", "Session"):
            with self.subTest(auth=auth):
                listed = self.redfishtool(auth, "Chassis", "list")
                ids = [m["Id"] for m in listed["Members"]]
                self.assertEqual(listed["Members@odata.count"], len(ids))
                self.assertTrue({"chassis", "SB0", "SB1", "SB2", "EX1", "CP0", "FT0", "PS1"} <= set(ids))
                sb1 = self.redfishtool(auth, "Chassis", "-I", "SB1", "get")
                self.assertEqual(sb1["Status"]["HealthRollup"], "Critical")
                log = self.redfishtool(auth, "Chassis", "-I", "chassis", "Logs", "-i", "History")
                entries = self.redfishtool(auth, "raw", "GET", log["Entries"]["@odata.id"])
                self.assertEqual(entries["Members@odata.count"], 3)
                first = self.redfishtool(auth, "raw", "GET", entries["Members"][0]["@odata.id"])
                self.assertEqual(first["Message"], "replaced cable")
        # Session logins end their sessions when done.
        self.assertEqual(self.get("/redfish/v1/SessionService/Sessions")["Members@odata.count"], 0)

    def test_sushy_reads_the_chassis_through_its_models(self):
        python = "/usr/bin/python3"
        probe = subprocess.run([python, "-c", "import sushy"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("sushy is not installed (Debian package python3-sushy)")
        script = """
import json, sys, sushy
from sushy import auth
url, user, password, cert = sys.argv[1:]
out = {}
for name, a in (("basic", auth.BasicAuth(user, password)), ("session", auth.SessionAuth(user, password))):
    s = sushy.Sushy(url + "/redfish/v1", verify=cert, auth=a)
    members = s.get_chassis_collection().get_members()
    out[name] = {c.identity: [str(c.chassis_type), str(c.status.state), str(c.status.health),
                              str(c.status.health_rollup), c.serial_number] for c in members}
print(json.dumps(out))
"""
        cert = os.path.join(self.root, "etc/opt/VLMRTARN/redfish/server.crt")
        r = subprocess.run([python, "-c", script, self.daemon.url, self.user, self.password, cert],
                           capture_output=True, text=True, timeout=120, env=self.client_env())
        self.assertEqual(r.returncode, 0, r.stderr)
        for name, chassis in json.loads(r.stdout).items():
            with self.subTest(auth=name):
                self.assertEqual(chassis["SB0"], ["ChassisType.BLADE", "State.ENABLED", "Health.OK",
                                                  "Health.OK", "A12345"])
                self.assertEqual(chassis["SB1"][3], "Health.CRITICAL")
                self.assertEqual(chassis["SB2"][1:4], ["State.STANDBY_OFFLINE", "None", "None"])
                self.assertEqual(chassis["chassis"][0], "ChassisType.ENCLOSURE")

    def test_a_crawl_resolves_and_validates_every_resource(self):
        docs = self.crawl()
        for path in ["/redfish/v1/Chassis/chassis", "/redfish/v1/Chassis/SB0",
                     "/redfish/v1/Chassis/FT1", "/redfish/v1/Chassis/PS0",
                     "/redfish/v1/Chassis/chassis/LogServices/History/Entries"]:
            self.assertIn(path, docs)
        for path, doc in docs.items():
            for key in ("@odata.id", "@odata.type", "Name"):
                self.assertIn(key, doc, path)
        schemas = os.path.join(SHARED, "schemas")
        if not os.path.isdir(schemas):
            self.skipTest("the DMTF schemas are not here: " + schemas)
        folder = os.path.join(self.tmp, "crawl")
        os.makedirs(folder, exist_ok=True)
        files = []
        for i, doc in enumerate(docs.values()):
            files.append(os.path.join(folder, "%d.json" % i))
            with open(files[-1], "w") as f:
                json.dump(doc, f)
        r = subprocess.run([sys.executable, os.path.join(SHARED, "validate.py"), schemas, *files],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_boards_show_state_health_and_manufacturing_record(self):
        cases = [  # id, State, Health, HealthRollup
            ("SB0", "Enabled", "OK", "OK"),
            ("SB1", "Enabled", "OK", "Critical"),
            ("SB2", "StandbyOffline", None, None),
            ("EX1", "Enabled", "OK", "OK"),
        ]
        for chassis_id, state, health, rollup in cases:
            with self.subTest(chassis=chassis_id):
                doc = self.get("/redfish/v1/Chassis/" + chassis_id)
                self.assertEqual(doc["Status"], {"State": state, "Health": health,
                                                 "HealthRollup": rollup})
                self.assertEqual(doc["Location"]["PartLocation"]["ServiceLabel"], chassis_id)
                self.assertEqual(doc["Links"]["ContainedBy"]["@odata.id"], "/redfish/v1/Chassis/chassis")
        parts = [  # path, State, Health, HealthRollup, ServiceLabel
            ("/redfish/v1/Systems/SB1", "Enabled", "OK", "Critical", None),
            ("/redfish/v1/Systems/SB1/Processors/P0", "Enabled", "Critical", "Critical", "SB1/P0"),
            ("/redfish/v1/Systems/SB1/Processors/P1", "Enabled", "OK", "OK", "SB1/P1"),
            ("/redfish/v1/Systems/SB1/Memory/P0-B0-D0", "Enabled", "OK", "OK", "SB1/P0/B0/D0"),
            ("/redfish/v1/Systems/SB2/Processors/P0", "StandbyOffline", None, None, "SB2/P0"),
        ]
        for path, state, health, rollup, label in parts:
            with self.subTest(path=path):
                doc = self.get(path)
                self.assertEqual(doc["Status"], {"State": state, "Health": health,
                                                 "HealthRollup": rollup})
                if label:
                    self.assertEqual(doc["Location"]["PartLocation"]["ServiceLabel"], label)
                    self.assertEqual(doc["Links"]["Chassis"]["@odata.id"],
                                     "/redfish/v1/Chassis/" + label.split("/")[0])
        self.assertEqual(self.get("/redfish/v1/Systems/SB1/Processors")["Members@odata.count"], 4)
        sb0 = self.get("/redfish/v1/Chassis/SB0")
        self.assertEqual((sb0["PartNumber"], sb0["SerialNumber"], sb0["Model"], sb0["Description"]),
                         ("5014321", "A12345", "SB-4X", "System board"))
        self.assertNotIn("SerialNumber", self.get("/redfish/v1/Chassis/SB3"))
        self.assertEqual(self.get("/redfish/v1/Chassis/chassis")["Status"]["HealthRollup"], "Critical")

    def test_log_entries_newest_first_and_in_pages(self):
        path = "/redfish/v1/Chassis/chassis/LogServices/History/Entries"
        collection = self.get(path)
        entries = [self.get(m["@odata.id"]) for m in collection["Members"]]
        self.assertEqual(collection["Members@odata.count"], 3)
        self.assertEqual([(e["Message"], e["Severity"]) for e in entries],
                         [("replaced cable", "OK"), ("address parity", "Warning"),
                          ("uncorrectable cache error", "Critical")])
        created = [e["Created"] for e in entries]
        self.assertEqual(created, sorted(created, reverse=True))
        self.assertRegex(created[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(entries[2]["Links"]["OriginOfCondition"]["@odata.id"], "/redfish/v1/Chassis/SB1")
        self.assertIn("SB1/P0", entries[2]["MessageArgs"])
        self.assertEqual(entries[0]["Links"]["OriginOfCondition"]["@odata.id"], "/redfish/v1/Chassis/EX1")
        # Two to a page: the pages together are the whole list, each once.
        paged, page = [], self.get(path + "?%24top=2")
        while True:
            paged += [m["@odata.id"] for m in page["Members"]]
            if "Members@odata.nextLink" not in page:
                break
            page = self.get(page["Members@odata.nextLink"])
            self.assertLessEqual(len(page["Members"]), 2)
        self.assertEqual(paged, [m["@odata.id"] for m in collection["Members"]])

    def test_the_log_holds_every_change_tarnstat_shows(self):
        # A chassis of its own, whose changes leave the others' counts alone: the centerplane's
        # two, kept in its own records, and one processor's three in one second, the first and
        # the last alike.
        root = os.path.join(self.tmp, "root-log")
        os.mkdir(root)
        run([PLATSIM, "init"], root)
        for location, status, reason in [("CP1", "faulty", "centerplane"),
                                         ("CP0", "suspect", "centerplane"),
                                         ("SB1/P0", "faulty", "cache"), ("SB1/P0", "ok", "replaced"),
                                         ("SB1/P0", "faulty", "cache")]:
            run([TARNSTAT, "-q", "-y", "set", location, status, "--reason", reason], root)
        daemon = Daemon(root, self.pamdir)
        self.addCleanup(daemon.stop)
        path = "/redfish/v1/Chassis/chassis/LogServices/History/Entries"
        members = self.get(path, daemon=daemon)["Members"]
        entries = [self.get(m["@odata.id"], daemon=daemon) for m in members]
        timeline = json.loads(run([TARNSTAT, "history", "--all", "--json"], root).stdout)["entries"]
        # In the same order, ties of one second included.
        served = [(e["MessageArgs"][0], e["Created"], e["MessageArgs"][1], e["Message"])
                  for e in entries]
        shown = [(t["location"], t["time"], t["old_status"] + " -> " + t["new_status"],
                  t["reason"]) for t in timeline]
        self.assertEqual(len(served), 5)
        self.assertEqual(served, shown)
        self.assertEqual(len({e["Id"] for e in entries}), 5)

    def create_session(self):
        body = json.dumps({"UserName": self.user, "Password": self.password}).encode()
        status, headers, doc = self.request("POST", "/redfish/v1/SessionService/Sessions", body,
                                            auth=False, extra="Content-Type: application/json\r\n")
        self.assertEqual(status, 201, doc)
        self.assertEqual(headers["location"], doc["@odata.id"])
        self.assertEqual(doc["UserName"], self.user)
        return headers["x-auth-token"], headers["location"]

    def test_a_session_serves_until_deleted(self):
        token, location = self.create_session()
        self.get("/redfish/v1/Chassis", token=token)
        self.assertIn(location, [m["@odata.id"] for m in
                                 self.get("/redfish/v1/SessionService/Sessions", token=token)["Members"]])
        status, _, _ = self.request("DELETE", location, token=token)
        self.assertEqual(status, 204)
        self.assertEqual(self.request("GET", "/redfish/v1/Chassis", token=token)[0], 401)
        self.assertEqual(self.request("GET", location)[0], 404)

    def test_bad_logins_are_refused_and_slowed(self):
        body = lambda pw: json.dumps({"UserName": self.user, "Password": pw}).encode()
        cases = [  # the request, the status
            (("POST", "/redfish/v1/SessionService/Sessions", body("wrong")), {"auth": False}, 401),
            (("POST", "/redfish/v1/SessionService/Sessions", b"{not json"), {"auth": False}, 400),
            (("POST", "/redfish/v1/SessionService/Sessions", b'{"UserName": "x"}'), {"auth": False}, 400),
            (("GET", "/redfish/v1/Chassis"), {"auth": self.user + ":wrong"}, 401),
            (("GET", "/redfish/v1/Chassis"), {"auth": "no colon"}, 401),
            (("GET", "/redfish/v1/Chassis"), {"token": "0" * 64}, 401),
        ]
        for args, kw, status in cases:
            with self.subTest(request=args[:2], kw=kw):
                self.assertEqual(self.request(*args, **kw)[0], status)
        started = time.monotonic()
        self.assertEqual(self.request("GET", "/redfish/v1/Chassis", auth=self.user + ":wrong")[0], 401)
        self.assertGreaterEqual(time.monotonic() - started, 1.0)
        self.get("/redfish/v1/Chassis")  # a good login still passes, and clears the count
        started = time.monotonic()
        self.request("GET", "/redfish/v1/Chassis", auth=self.user + ":wrong")
        self.assertLess(time.monotonic() - started, 1.0)
        # The failures are logged by account, and no password is.
        with open(os.path.join(self.root, "var/opt/VLMRTARN/adm/messages"), errors="replace") as f:
            log = f.read()
        self.assertIn('login of account "%s" failed' % self.user, log)
        self.assertNotIn(self.password, log)
        self.assertNotIn("wrong", log)

    def test_errors_have_clear_answers(self):
        cases = [  # method, path, body, status, Allow
            ("GET", "/redfish/v1/Nothing", b"", 404, None),
            ("GET", "/redfish/v1/Chassis/SB9", b"", 404, None),
            ("GET", "/redfish/v1/Chassis/SB1/P0", b"", 404, None),
            ("GET", "/redfish/v1/Systems/EX1", b"", 404, None),
            ("GET", "/redfish/v1/Systems/SB1/Processors/P9", b"", 404, None),
            ("GET", "/redfish/v1/Systems/SB1/Disks", b"", 404, None),
            ("GET", "/redfish/v1/Chassis/chassis/LogServices/History/Entries/1-SB0", b"", 404, None),
            ("PATCH", "/redfish/v1/Chassis/SB0", b"{}", 405, "GET, HEAD"),
            ("PUT", "/redfish/v1", b"{}", 405, "GET, HEAD"),
            ("POST", "/redfish/v1/Chassis", b"{}", 405, "GET, HEAD"),
            ("DELETE", "/redfish/v1/SessionService/Sessions", b"", 405, "GET, HEAD, POST"),
        ]
        for method, path, body, status, allow in cases:
            with self.subTest(method=method, path=path):
                got, headers, doc = self.request(method, path, body)
                self.assertEqual(got, status, doc)
                self.assertIn("code", doc["error"])
                self.assertIn("@Message.ExtendedInfo", doc["error"])
                self.assertEqual(headers.get("allow"), allow)
        # A body larger than the service takes is refused from its length, before it is sent.
        status, _, doc = self.exchange(b"POST /redfish/v1/SessionService/Sessions HTTP/1.1\r\n"
                                       b"Host: x\r\nContent-Length: 1048576\r\n\r\n")
        self.assertEqual(status, 413)
        self.assertIn("error", json.loads(doc))
        status, headers, _ = self.request("HEAD", "/redfish/v1/Chassis")
        self.assertEqual(status, 200)
        self.assertGreater(int(headers["content-length"]), 0)

    def test_malformed_and_slow_clients_leave_the_service_serving(self):
        for data in [b"NOT HTTP AT ALL\r\n\r\n", b"GET / HTTP/9.9\r\n\r\n",
                     b"GET /redfish/v1 HTTP/1.1\r\nContent-Length: -3\r\n\r\n",
                     b"GET /redfish/v1 HTTP/1.1\r\nX: " + b"y" * 40000 + b"\r\n\r\n"]:
            with self.subTest(data=data[:30]):
                status, _, _ = self.exchange(data)
                self.assertIn(status, (400, 413))
        # Half-open and silent connections, plain and in TLS, do not hold the others up.
        idle = [socket.create_connection(("127.0.0.1", self.daemon.port)) for _ in range(20)]
        idle += [self.connect() for _ in range(20)]
        try:
            started = time.monotonic()
            self.get("/redfish/v1/Chassis/SB0")
            self.assertLess(time.monotonic() - started, 5)
        finally:
            for s in idle:
                s.close()
        # A kept connection answers one request after another.
        conn = self.connect()
        try:
            auth = base64.b64encode(("%s:%s" % (self.user, self.password)).encode()).decode()
            for path in ["/redfish/v1", "/redfish/v1/Chassis", "/redfish/v1/Chassis/SB0"]:
                status, _, _ = self.exchange(("GET %s HTTP/1.1\r\nHost: x\r\nAuthorization: Basic "
                                              "%s\r\n\r\n" % (path, auth)).encode(), conn)
                self.assertEqual(status, 200)
        finally:
            conn.close()
        self.assertIsNone(self.daemon.process.poll())

    def test_clients_past_the_bound_wait_for_a_place(self):
        bound = 4
        daemon = Daemon(self.root, self.pamdir, "--max-connections", str(bound))
        self.addCleanup(daemon.stop)
        pool = concurrent.futures.ThreadPoolExecutor(1)
        self.addCleanup(pool.shutdown)

        def fetch():
            """The service root on a connection of its own: its status and how long it took."""
            started = time.monotonic()
            status = self.request("GET", "/redfish/v1", auth=False, daemon=daemon, timeout=60)[0]
            return status, time.monotonic() - started

        # Idle clients in TLS fill the places; a newcomer waits, and is served once they go.
        idle = [self.connect(daemon) for _ in range(bound)]
        waiting = pool.submit(fetch)
        time.sleep(2)
        self.assertFalse(waiting.done(), "a client past the bound was answered at once")
        for s in idle:
            s.close()
        status, took = waiting.result(10)
        self.assertEqual(status, 200)
        with open(os.path.join(self.root, "var/opt/VLMRTARN/adm/messages"), errors="replace") as f:
            self.assertIn("%d connections are open, the most allowed" % bound, f.read())
        # Silent half-open ones lose their places by the handshake's deadline of 10 seconds.
        silent = [socket.create_connection(("127.0.0.1", daemon.port)) for _ in range(bound)]
        try:
            time.sleep(0.5)  # so that all of them are accepted before the newcomer
            status, took = fetch()
            self.assertEqual(status, 200)
            self.assertGreater(took, 5)
            self.assertLess(took, 20)
        finally:
            for s in silent:
                s.close()
        # And the daemon keeps serving, a whole bound of clients at once.
        with concurrent.futures.ThreadPoolExecutor(bound) as clients:
            statuses = list(clients.map(lambda _: fetch()[0], range(3 * bound)))
        self.assertEqual(statuses, [200] * (3 * bound))
        self.assertIsNone(daemon.process.poll())

    def test_out_of_descriptors_the_daemon_waits_and_serves_on(self):
        if os.environ.get("TARN_SANITIZE") == "address":
            self.skipTest("the undefined behaviour sanitizer checks an object's type through a "
                          "pipe, which a process out of descriptors cannot make")
        files = 48
        daemon = Daemon(self.root, self.pamdir, files=files)
        self.addCleanup(daemon.stop)
        crowd = [socket.create_connection(("127.0.0.1", daemon.port)) for _ in range(files + 12)]
        try:
            time.sleep(1)
            self.assertEqual(len(os.listdir("/proc/%d/fd" % daemon.process.pid)), files)
        finally:
            for s in crowd:
                s.close()
        status, _, _ = self.request("GET", "/redfish/v1", auth=False, daemon=daemon, timeout=20)
        self.assertEqual(status, 200)
        self.assertIsNone(daemon.process.poll())


def main():
    if os.geteuid() != 0 or not shutil.which("useradd"):
        print("skipped: needs root and useradd for a throwaway account")
        return 77
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
