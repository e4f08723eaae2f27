#!/usr/bin/env python3
"""A scriptable HTTP/1.1 server for tests, on 127.0.0.1.

Started by the tests themselves; prints the port it listens on (one line), then serves
until killed. Configured through /_control/*:

  POST /_control/route    {"path": "/a", ...}     add or replace a route (fields below)
  POST /_control/routes   [{...}, ...]            several at once
  POST /_control/config   {"root": DIR, "file_etag": bool, "file_last_modified": bool}
  POST /_control/release  {"path": "/a"} or {}    let held requests go (one path or all)
  POST /_control/reset    {}                      forget routes, log and counters
  GET  /_control/stats                            "name value" lines
  GET  /_control/count?path=/a                    requests seen for a path
  GET  /_control/header?path=/a&name=N&index=I    header N of the I-th request (-1: last)
  GET  /_control/log                              JSON list of {method, path, headers, body}

Route fields: method (any when absent), status (200), headers ({name: value}), body
(text) or body_b64, etag, last_modified (answered with 304 to a matching If-None-Match /
If-Modified-Since), redirect (Location; status 302 unless given), delay (seconds before
answering), hold (wait for a release), hold_at (send that many bytes of the body, wait for
a release, then send the rest), cut (times to cut the body after cut_at bytes, half by
default, then close), stall (times to stop after stall_at bytes for stall_seconds, then
close). Paths without a route are served from the root folder when one is set, else 404.
"""

import base64
import email.utils
import hashlib
import json
import os
import socket
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self):
        self.lock = threading.Condition()
        self.reset()

    def reset(self):
        self.routes = {}
        self.root = None
        self.file_etag = False
        self.file_last_modified = False
        self.log = []
        self.counts = {}
        self.releases = {}  # path -> release generation
        self.release_all = 0
        self.open = 0
        self.peak_open = 0
        self.active = 0
        self.peak_active = 0
        self.held = 0


STATE = State()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients hanging up on cut or held answers are part of the tests.
        pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "windlass-test"
    sys_version = ""

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.counted = False

    def finish(self):
        try:
            super().finish()
        finally:
            if self.counted:
                with STATE.lock:
                    STATE.open -= 1

    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = do_GET

    # -- control -----------------------------------------------------------------------

    def reply(self, status, body=b"", content_type="text/plain", headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def control(self, url, body):
        query = urllib.parse.parse_qs(url.query)
        name = url.path[len("/_control/"):]
        data = json.loads(body) if body else {}
        with STATE.lock:
            if name == "route":
                STATE.routes[data["path"]] = dict(data, served=0)
            elif name == "routes":
                for route in data:
                    STATE.routes[route["path"]] = dict(route, served=0)
            elif name == "config":
                STATE.root = data.get("root", STATE.root)
                STATE.file_etag = data.get("file_etag", STATE.file_etag)
                STATE.file_last_modified = data.get("file_last_modified", STATE.file_last_modified)
            elif name == "release":
                if "path" in data:
                    STATE.releases[data["path"]] = STATE.releases.get(data["path"], 0) + 1
                else:
                    STATE.release_all += 1
                STATE.lock.notify_all()
            elif name == "reset":
                STATE.release_all += 1
                STATE.lock.notify_all()
                generation = STATE.release_all
                STATE.reset()
                STATE.release_all = generation
            elif name == "stats":
                lines = ["open %d" % STATE.open, "peak_open %d" % STATE.peak_open,
                         "active %d" % STATE.active, "peak_active %d" % STATE.peak_active,
                         "held %d" % STATE.held, "requests %d" % len(STATE.log)]
                return self.reply(200, ("\n".join(lines) + "\n").encode())
            elif name == "count":
                path = query.get("path", [""])[0]
                return self.reply(200, str(STATE.counts.get(path, 0)).encode())
            elif name == "header":
                path = query.get("path", [""])[0]
                wanted = query.get("name", [""])[0].lower()
                index = int(query.get("index", ["-1"])[0])
                seen = [entry for entry in STATE.log if entry["path"] == path]
                try:
                    entry = seen[index]
                except IndexError:
                    return self.reply(404, b"no such request")
                for key, value in entry["headers"]:
                    if key.lower() == wanted:
                        return self.reply(200, value.encode("latin-1"))
                return self.reply(404, b"no such header")
            elif name == "log":
                entries = [{"method": e["method"], "path": e["path"],
                            "headers": e["headers"], "body": e["body"]} for e in STATE.log]
                return self.reply(200, json.dumps(entries).encode(), "application/json")
            else:
                return self.reply(404, b"unknown control")
        self.reply(200, b"ok")

    # -- serving -----------------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        if url.path.startswith("/_control/"):
            return self.control(url, body)
        with STATE.lock:
            if not self.counted:
                self.counted = True
                STATE.open += 1
                STATE.peak_open = max(STATE.peak_open, STATE.open)
            STATE.active += 1
            STATE.peak_active = max(STATE.peak_active, STATE.active)
            STATE.log.append({"method": self.command, "path": url.path,
                              "headers": [[k, v] for k, v in self.headers.items()],
                              "body": body.decode("latin-1")})
            STATE.counts[url.path] = STATE.counts.get(url.path, 0) + 1
            route = STATE.routes.get(url.path)
            behaviour = None
            if route is not None:
                behaviour = self.claim(route)
        try:
            if route is None:
                self.serve_file(url.path)
            else:
                self.serve_route(url.path, route, behaviour)
        finally:
            with STATE.lock:
                STATE.active -= 1

    @staticmethod
    def claim(route):
        """Picks what this request suffers (cut, stall or nothing); under the lock."""
        route["served"] += 1
        if route.get("cut", 0) > 0:
            route["cut"] -= 1
            return "cut"
        if route.get("stall", 0) > 0:
            route["stall"] -= 1
            return "stall"
        return None

    def hold(self, path):
        with STATE.lock:
            path_generation = STATE.releases.get(path, 0)
            all_generation = STATE.release_all
            STATE.held += 1
            try:
                STATE.lock.wait_for(lambda: STATE.releases.get(path, 0) != path_generation
                                    or STATE.release_all != all_generation)
            finally:
                STATE.held -= 1

    def serve_route(self, path, route, behaviour):
        if route.get("method") and route["method"] != self.command:
            return self.reply(405, b"method not allowed")
        if route.get("delay"):
            time.sleep(route["delay"])
        if route.get("hold"):
            self.hold(path)
        headers = dict(route.get("headers") or {})
        if route.get("redirect"):
            headers["Location"] = route["redirect"]
            return self.reply(route.get("status", 302), b"", headers=headers)
        if "body_b64" in route:
            body = base64.b64decode(route["body_b64"])
        else:
            body = route.get("body", "").encode()
        etag = route.get("etag")
        last_modified = route.get("last_modified")
        if etag is not None:
            headers["ETag"] = etag
        if last_modified is not None:
            headers["Last-Modified"] = last_modified
        if self.not_modified(etag, last_modified):
            return self.send_plain(304, headers, b"")
        status = route.get("status", 200)
        if behaviour == "cut":
            cut_at = route.get("cut_at", len(body) // 2)
            return self.send_partial(status, headers, body, cut_at, 0)
        if behaviour == "stall":
            stall_at = route.get("stall_at", len(body) // 2)
            return self.send_partial(status, headers, body, stall_at,
                                     route.get("stall_seconds", 5))
        if route.get("hold_at") is not None:
            return self.send_held(path, status, headers, body, route["hold_at"])
        self.send_plain(status, headers, body)

    def not_modified(self, etag, last_modified):
        match = self.headers.get("If-None-Match")
        if match is not None:
            if etag is None:
                return False
            tags = [tag.strip() for tag in match.split(",")]
            return "*" in tags or etag in tags
        since = self.headers.get("If-Modified-Since")
        return since is not None and last_modified is not None and since == last_modified

    def send_plain(self, status, headers, body):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and status != 304:
            self.wfile.write(body)

    def send_first_part(self, status, headers, body, at):
        """The status, the headers with the whole body's length, and the body up to `at`."""
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:at])

    def send_partial(self, status, headers, body, at, pause):
        self.send_first_part(status, headers, body, at)
        self.wfile.flush()
        if pause:
            time.sleep(pause)
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def send_held(self, path, status, headers, body, at):
        self.send_first_part(status, headers, body, at)
        self.wfile.flush()
        self.hold(path)
        self.wfile.write(body[at:])

    def serve_file(self, path):
        with STATE.lock:
            root, use_etag, use_date = STATE.root, STATE.file_etag, STATE.file_last_modified
        if root is None:
            return self.reply(404, b"not found")
        local = os.path.normpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if not local.startswith(os.path.normpath(root)) or not os.path.isfile(local):
            return self.reply(404, b"not found")
        with open(local, "rb") as f:
            body = f.read()
        headers = {}
        etag = '"%s"' % hashlib.sha1(body).hexdigest() if use_etag else None
        date = email.utils.formatdate(os.path.getmtime(local), usegmt=True) if use_date else None
        if etag:
            headers["ETag"] = etag
        if date:
            headers["Last-Modified"] = date
        if self.not_modified(etag, date):
            return self.send_plain(304, headers, b"")
        self.send_plain(200, headers, body)


def exit_with_parent():
    """Ends the server when the test that started it is gone, even after a crash."""
    parent = os.getppid()
    while True:
        time.sleep(0.5)
        if os.getppid() != parent:
            os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
