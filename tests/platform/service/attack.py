#!/usr/bin/env python3
"""Runs the table of attacks on the service stand-in, each against a fresh
service on loopback, and checks that while each runs the service stays under
300 MB of memory and answers a normal request within a second.

    python3 tests/platform/service/attack.py <path of orvanta-service> [--seconds N]

Every attack is bounded in count and time (N seconds, default 6) and talks
only to 127.0.0.1. Exit status 0 when every row holds.
"""

import argparse
import http.client
import json
import multiprocessing
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import zlib

CA = os.path.join(os.environ.get("ORVANTA_SERVICE_CA_DIR", "/var/lib/orvanta-service-ca"), "ca.crt")
MEMORY_LIMIT_KIB = 300 * 1024
ANSWER_LIMIT_S = 1.0


def tls_context():
    return ssl.create_default_context(cafile=CA)


class Service:
    def __init__(self, exe, hooks=False, extra=()):
        self.folder = tempfile.mkdtemp(prefix="orvanta-attack-")
        args = [exe, "--port", "0", "--data", self.folder + "/data", "--seed"] + (["--test-hooks"] if hooks else []) + list(extra)
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if "listening https://127.0.0.1:" not in line:
            raise RuntimeError("the service did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def alive(self):
        return self.process.poll() is None

    def resident_kib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return -1

    def connection(self, timeout=10):
        return http.client.HTTPSConnection("127.0.0.1", self.port, context=tls_context(), timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=10):
        c = self.connection(timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def raw(self, timeout=10):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        return tls_context().wrap_socket(s, server_hostname="127.0.0.1")

    def sign_in(self, user):
        attempt = "attack-%s-%d" % (user, time.monotonic_ns())
        status, url = self.request("GET", "/v2/authorize/authenticate-url/" + attempt)
        c = self.connection()
        c.request("GET", url.decode().split(str(self.port), 1)[1] + "&auto=" + user)
        token = c.getresponse().getheader("Location").rsplit("/", 1)[1]
        c.close()
        status, body = self.request("POST", "/v2/authorize/identify", json.dumps({"ApiKey": token, "ClientId": attempt}))
        return {"ApiKey": json.loads(body)["apiKey"], "ClientId": attempt}


def watch(service, stopping, report):
    slowest, largest, failures = 0.0, 0, 0
    while not stopping.is_set():
        start = time.monotonic()
        try:
            status, _ = service.request("GET", "/", timeout=5)
            failures += status != 200
        except Exception:
            failures += 1
        slowest = max(slowest, time.monotonic() - start)
        largest = max(largest, service.resident_kib())
        stopping.wait(0.25)
    report.put((slowest, largest, failures))


class Watch:
    """Probes the service with a normal request and reads its memory, every
    quarter second, from a process of its own (so that the attackers' threads
    do not slow the probe down)."""

    def __init__(self, service):
        forked = multiprocessing.get_context("fork")
        self.stopping, self.report = forked.Event(), forked.Queue()
        self.process = forked.Process(target=watch, args=(service, self.stopping, self.report), daemon=True)

    def start(self):
        self.process.start()

    def finish(self):
        self.stopping.set()
        self.slowest, self.largest, self.failures = self.report.get(timeout=30)
        self.process.join()


def in_parallel(count, seconds, work):
    end = time.monotonic() + seconds
    results = []

    def loop():
        while time.monotonic() < end:
            try:
                results.append(work())
            except Exception as e:  # refused connections are part of the game
                results.append(e)

    threads = [threading.Thread(target=loop, daemon=True) for _ in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + 30)
    return results


# --- The attacks: each returns None when the service behaved, else a reason.

def many_ranges(service, seconds):
    size = len(service.request("GET", "/files/preview/snd-air-city-001.wav")[1])
    ranges = "bytes=" + ",".join(["0-"] * 2700)
    results = in_parallel(4, seconds, lambda: service.request("GET", "/files/preview/snd-air-city-001.wav", headers={"Range": ranges}))
    bad = [r for r in results if isinstance(r, tuple) and len(r[1]) > size]
    return "a reply larger than the file" if bad else None


def slow_clients(service, seconds):
    sockets = [socket.create_connection(("127.0.0.1", service.port)) for _ in range(60)]
    record = b"\x16\x03\x01\x02\x00\x01" + b"a" * 600
    end, at = time.monotonic() + seconds, 0
    while time.monotonic() < end and at < len(record):
        for s in sockets:
            try:
                s.send(record[at:at + 1])
            except OSError:
                pass
        at += 1
        time.sleep(1)
    for s in sockets:
        s.close()
    return None


def streamed_body(service, seconds, headers, total, chunk):
    """Sends the head, then chunk after chunk up to total bytes or until the
    time is up. The service must end it long before: taking more than 16 MB
    of something it has to refuse counts as a failure."""
    end = time.monotonic() + seconds

    def one():
        s = service.raw()
        sent = 0
        try:
            s.sendall(headers)
            while sent < total and time.monotonic() < end:
                s.sendall(chunk)
                sent += len(chunk)
            return sent
        except OSError:
            return "refused after %d bytes" % sent
        finally:
            s.close()
    results = in_parallel(2, seconds, one)
    taken = [r for r in results if isinstance(r, int) and r > 16 * 1024 * 1024]
    return "%d MB were taken without a refusal" % (max(taken) // 2**20) if taken else None


def chunked_body(service, seconds):
    piece = b"x" * 65536
    chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
    head = b"POST /v1/collection/tree HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
    return streamed_body(service, seconds, head, 300 * 2**20, chunk)


def header_flood(service, seconds):
    head = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    lines = b"".join(b"X-Flood-%05d: %s\r\n" % (i, b"h" * 1000) for i in range(64))
    return streamed_body(service, seconds, head, 458 * 2**20, lines)


def gzip_bomb(service, seconds):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = b"0" * (1024 * 1024)
    bomb = packer.compress(b"{\"pad\":\"") + b"".join(packer.compress(zeros) for _ in range(512)) + packer.compress(b"\"}") + packer.flush()
    results = in_parallel(2, seconds, lambda: service.request(
        "POST", "/v3/collection/user", bomb, {"Content-Type": "application/json", "Content-Encoding": "gzip"}))
    return None if all(isinstance(r, tuple) and r[0] == 415 for r in results) else "a compressed body was accepted"


def request_log(service, seconds):
    body = json.dumps({"ApiKey": "nobody", "ClientId": "nobody", "pad": "p" * (2 * 1024 * 1024 - 100)})
    count = [0]

    def one():
        if count[0] >= 2400:
            time.sleep(0.1)
            return None
        count[0] += 1
        return service.request("POST", "/v3/collection/user", body, {"Content-Type": "application/json"})
    in_parallel(8, seconds, one)
    return None


def attempts(service, seconds):
    c = service.connection()
    deadline = time.monotonic() + seconds * 4
    for i in range(10000):
        c.request("GET", "/v2/authorize/authenticate-url/z-%05d" % i)
        c.getresponse().read()
        if time.monotonic() > deadline:
            return "too slow to open the attempts"
    for attempt in ("a-real", "z-more"):
        c.request("GET", "/v2/authorize/authenticate-url/" + attempt)
        c.getresponse().read()
    c.close()
    return None if service.request("GET", "/signin?attempt=a-real")[0] == 200 else "a newer attempt was evicted"


def deep_tree(service, seconds, listings=None):
    creds = service.sign_in("ada")
    c = service.connection(120)
    def post(path, body):
        body.update(creds)
        c.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
        r = c.getresponse()
        return r.status, r.read()
    nodes = []
    for chain in range(32):
        parent = None
        for level in range(63):
            cid = "col-deep-%02d-%02d" % (chain, level)
            post("/v1/collection/manage", {"CollectionId": cid, "Name": cid})
            node = {"id": cid, "nodes": []}
            (parent["nodes"] if parent else nodes).append(node)
            parent = node
    post("/v1/collection/tree", {"id": "myc", "Tree": nodes})
    end = time.monotonic() + seconds
    while time.monotonic() < end or (listings is not None and not listings):
        started = time.monotonic()
        status, _ = post("/v3/collection/user", {})
        if status != 200:
            return "listing failed"
        if listings is not None:
            listings.append(time.monotonic() - started)
    c.close()
    return None


def parallel_clients(service, seconds):
    creds = service.sign_in("bram")
    search = json.dumps(dict(creds, Query="rain", PageSize=20))
    results = in_parallel(200, seconds, lambda: service.request("POST", "/v2/orvanta/search/lib-air", search, {"Content-Type": "application/json"}, 30))
    failed = [r for r in results if not (isinstance(r, tuple) and r[0] == 200)]
    return "%d of %d failed" % (len(failed), len(results)) if failed else None


ATTACKS = [
    ("2,700 overlapping byte ranges", many_ranges, {}),
    ("60 clients sending a byte a second", slow_clients, {}),
    ("300 MB chunked body", chunked_body, {}),
    ("gzip body inflating to 512 MB", gzip_bomb, {}),
    ("458 MB of header lines", header_flood, {}),
    ("2,400 unauthenticated 2 MB requests", request_log, {}),
    ("10,001 sign-in attempts", attempts, {}),
    ("2,000 collections in chains of 64", deep_tree, {}),
    ("200 parallel clients", parallel_clients, {}),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("service")
    parser.add_argument("--seconds", type=float, default=6)
    args = parser.parse_args()
    failures = 0
    for name, attack, options in ATTACKS:
        service = Service(args.service, **options)
        watch = Watch(service)
        watch.start()
        started = time.monotonic()
        try:
            problem = attack(service, args.seconds)
        except Exception as e:
            problem = "the attack itself failed: %r" % e
        watch.finish()
        if not service.alive():
            problem = problem or "the service ended"
        if watch.largest > MEMORY_LIMIT_KIB:
            problem = problem or "memory reached %d MB" % (watch.largest // 1024)
        if watch.slowest > ANSWER_LIMIT_S or watch.failures:
            problem = problem or "a normal request took %.2f s (%d failed)" % (watch.slowest, watch.failures)
        service.stop()
        failures += problem is not None
        print("%-40s %-5s %5.1f s  memory %4d MB  slowest answer %.3f s%s" % (
            name, "ok" if problem is None else "FAIL", time.monotonic() - started, watch.largest // 1024, watch.slowest,
            "" if problem is None else "  (" + problem + ")"))
        sys.stdout.flush()
    print("%d passed, %d failed" % (len(ATTACKS) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
