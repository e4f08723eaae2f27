#!/usr/bin/env python3
"""A fake community server for tests: HTTPS on 127.0.0.1 with a certificate authority
made at start, plus a plain-HTTP twin on a second port and a second HTTPS server on a
third, which stands in for another host (a redirect's target).

    community_server.py DIR [HOST]

makes DIR/ca.pem (the test authority to trust; nothing else trusts it), then prints one
line "HTTPS_PORT HTTP_PORT OTHER_HTTPS_PORT" and serves until killed. The ports are chosen
by the system. All three share one state and one log; each logged request names the
server it reached ("server": "main", "plain" or "other").
HOST (default 127.0.0.1; the certificate names it and localhost) is the host of the texture
URLs it hands out.

What it speaks:
  POST /auth/authenticate, /auth/refresh          sign-in and refresh for its accounts
  GET  /session/session/minecraft/profile/ID      the profile with its Base64 "textures"
  GET  /textures/NAME                             uploaded and stored texture images
  PUT  /authlib-injector/api/user/profile/ID/skin|cape   multipart upload (bearer checked)
  DELETE the same path                            removal (bearer checked)
and anything a route or the file folder gives.

Control (JSON bodies, answers 200):
  POST /_control/reset     {}                     forget everything but the CA
  POST /_control/account   {"username","password","id","name"}   add or replace
  POST /_control/config    {"wrong_password_status": 401|403, "new_client_token": bool,
                            "root": DIR (served for paths without a route)}
  POST /_control/expire    {"token": T} or {}     make one or every access token expire
  POST /_control/profile   {"id": ID, "document": TEXT}          the whole answer, as is
                           {"id": ID, "properties": [..]}        with these properties
                           {"id": ID, "textures_value": TEXT}    raw "textures" value
                           {"id": ID, "textures": {..}}          JSON, Base64 added here
  POST /_control/texture   {"name": N, "body_b64": B}            an image at /textures/N
  POST /_control/route     {"path", "method"?, "status"?, "body"|"body_b64", "headers"?,
                            "redirect"?, "delay"?, "stall_after"?, "stall_seconds"?,
                            "server"? (answered by that server only: "main", "plain",
                            "other"; by all three when absent)}
  GET  /_control/log                              JSON list of the requests received:
                           {server, method, path, headers, body_b64, parts?: [{name,
                            filename, content_type, headers, data_b64}]}
  GET  /_control/tokens                           {"username": [access tokens], ...}
"""

import base64
import hashlib
import json
import os
import secrets
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PROFILE_PREFIX = "/session/session/minecraft/profile/"
TEXTURE_PREFIX = "/authlib-injector/api/user/profile/"


def make_authority(folder):
    """A CA and a certificate for 127.0.0.1 and localhost signed by it."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
        "ca.pem", "-days", "2", "-subj", "/CN=Quorvale test authority",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.https_base = ""
        self.reset()

    def reset(self):
        self.accounts = {}  # username -> {password, id, name}
        self.tokens = {}  # access token -> {username, client_token, expired}
        self.profiles = {}  # id -> control record
        self.textures = {}  # id -> {"SKIN": {...}, "CAPE": {...}}
        self.images = {}  # name -> bytes
        self.routes = {}  # (method or None, path) -> route
        self.log = []
        self.wrong_password_status = 401
        self.new_client_token = False
        self.root = None
        self.accounts["steve"] = {"password": "secret",
                                  "id": "8667ba71b85a4004af54457a9734eed7", "name": "Steve"}


STATE = State()


def parse_multipart(content_type, body):
    boundary = None
    for piece in content_type.split(";")[1:]:
        key, _, value = piece.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip('"')
    if not boundary:
        return None
    delimiter = b"--" + boundary.encode()
    parts = []
    chunks = body.split(delimiter)
    for chunk in chunks[1:]:
        if chunk.startswith(b"--"):
            break
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        if chunk.endswith(b"\r\n"):
            chunk = chunk[:-2]
        head, _, data = chunk.partition(b"\r\n\r\n")
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        name = filename = None
        for piece in disposition.split(";")[1:]:
            key, _, value = piece.strip().partition("=")
            value = value.strip('"')
            if key == "name":
                name = value
            elif key == "filename":
                filename = value
        parts.append({"name": name, "filename": filename,
                      "content_type": headers.get("content-type"), "headers": headers,
                      "data_b64": base64.b64encode(data).decode()})
    return parts


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "quorvale-test"
    sys_version = ""

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None, stall_after=None, stall_seconds=0):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        headers = dict(headers or {})
        headers.setdefault("Content-Type", "application/json")
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if stall_after is not None:
            self.wfile.write(body[:stall_after])
            self.wfile.flush()
            time.sleep(stall_seconds)
            body = body[stall_after:]
        self.wfile.write(body)

    def json_answer(self, status, value):
        self.answer(status, json.dumps(value))

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def dispatch(self):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/_control/"):
            return self.control(path, url.query, body)
        record = {"server": self.server.label, "method": self.command, "path": self.path,
                  "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body_b64": base64.b64encode(body).decode()}
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            record["parts"] = parse_multipart(content_type, body)
        with STATE.lock:
            STATE.log.append(record)
            route = STATE.routes.get((self.command, path)) or STATE.routes.get((None, path))
        if route is not None and route.get("server", self.server.label) == self.server.label:
            return self.routed(route)
        if path == "/auth/authenticate" and self.command == "POST":
            return self.authenticate(body)
        if path == "/auth/refresh" and self.command == "POST":
            return self.refresh(body)
        if path.startswith(PROFILE_PREFIX) and self.command == "GET":
            return self.profile(path[len(PROFILE_PREFIX):], url.query)
        if path.startswith("/textures/") and self.command == "GET":
            with STATE.lock:
                image = STATE.images.get(path[len("/textures/"):])
            if image is None:
                return self.json_answer(404, {"error": "not found"})
            return self.answer(200, image, {"Content-Type": "image/png"})
        if path.startswith(TEXTURE_PREFIX) and self.command in ("PUT", "DELETE"):
            return self.texture_change(path[len(TEXTURE_PREFIX):], record)
        if STATE.root:
            return self.serve_file(path)
        self.json_answer(404, {"error": "not found", "path": path})

    def routed(self, route):
        if route.get("delay"):
            time.sleep(route["delay"])
        headers = dict(route.get("headers") or {})
        if route.get("redirect"):
            headers["Location"] = route["redirect"]
        status = route.get("status", 302 if route.get("redirect") else 200)
        if "body_b64" in route:
            body = base64.b64decode(route["body_b64"])
        else:
            body = route.get("body", "").encode()
        self.answer(status, body, headers, route.get("stall_after"),
                    route.get("stall_seconds", 0))

    def serve_file(self, path):
        root = os.path.realpath(STATE.root)
        target = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if not target.startswith(root + os.sep) or not os.path.isfile(target):
            return self.json_answer(404, {"error": "not found"})
        with open(target, "rb") as f:
            data = f.read()
        self.answer(200, data, {"Content-Type": "application/octet-stream"})

    @staticmethod
    def forbidden(message):
        return {"error": "ForbiddenOperationException", "errorMessage": message}

    def parse_json(self, body):
        try:
            value = json.loads(body)
            return value if isinstance(value, dict) else None
        except ValueError:
            return None

    def issue(self, username, client_token):
        token = secrets.token_hex(16)
        if STATE.new_client_token or not client_token:
            client_token = secrets.token_hex(16)
        STATE.tokens[token] = {"username": username, "client_token": client_token,
                               "expired": False}
        account = STATE.accounts[username]
        return {"accessToken": token, "clientToken": client_token,
                "selectedProfile": {"id": account["id"], "name": account["name"]},
                "availableProfiles": [{"id": account["id"], "name": account["name"]}]}

    def authenticate(self, body):
        request = self.parse_json(body)
        if request is None or not isinstance(request.get("username"), str) \
                or not isinstance(request.get("password"), str):
            return self.json_answer(400, {"error": "IllegalArgumentException",
                                          "errorMessage": "malformed request"})
        with STATE.lock:
            account = STATE.accounts.get(request["username"])
            if account is None or account["password"] != request["password"]:
                status = STATE.wrong_password_status
                return self.json_answer(status, self.forbidden(
                    "Invalid credentials. Invalid username or password."))
            answer = self.issue(request["username"], request.get("clientToken"))
        self.json_answer(200, answer)

    def refresh(self, body):
        request = self.parse_json(body)
        if request is None or not isinstance(request.get("accessToken"), str):
            return self.json_answer(400, {"error": "IllegalArgumentException",
                                          "errorMessage": "malformed request"})
        with STATE.lock:
            token = STATE.tokens.get(request["accessToken"])
            if token is None or token["expired"] or \
                    token["client_token"] != request.get("clientToken"):
                return self.json_answer(403, self.forbidden("Invalid token."))
            del STATE.tokens[request["accessToken"]]
            answer = self.issue(token["username"], token["client_token"])
        self.json_answer(200, answer)

    def profile(self, profile_id, query):
        with STATE.lock:
            control = STATE.profiles.get(profile_id)
            account = next((a for a in STATE.accounts.values() if a["id"] == profile_id), None)
            stored = STATE.textures.get(profile_id)
        if control is not None and "document" in control:
            return self.answer(200, control["document"])
        if account is None and control is None:
            return self.answer(204, b"")
        name = account["name"] if account else control.get("name", "Player")
        properties = []
        if control is not None and "properties" in control:
            properties = control["properties"]
        elif control is not None and "textures_value" in control:
            properties = [{"name": "textures", "value": control["textures_value"]}]
        else:
            textures = control["textures"] if control and "textures" in control else stored or {}
            payload = {"timestamp": int(time.time() * 1000), "profileId": profile_id,
                       "profileName": name, "textures": textures}
            properties = [{"name": "textures",
                           "value": base64.b64encode(json.dumps(payload).encode()).decode()}]
        self.json_answer(200, {"id": control.get("document_id", profile_id) if control
                               else profile_id, "name": name, "properties": properties})

    def texture_change(self, rest, record):
        profile_id, _, kind = rest.partition("/")
        if kind not in ("skin", "cape"):
            return self.json_answer(404, {"error": "not found"})
        authorization = self.headers.get("Authorization", "")
        with STATE.lock:
            token = None
            if authorization.startswith("Bearer "):
                token = STATE.tokens.get(authorization[len("Bearer "):])
            account = STATE.accounts.get(token["username"]) if token else None
            if token is None or token["expired"] or account["id"] != profile_id:
                return self.json_answer(401, self.forbidden("Invalid token."))
            textures = STATE.textures.setdefault(profile_id, {})
            key = kind.upper()
            if self.command == "DELETE":
                textures.pop(key, None)
                return self.answer(204, b"")
            parts = record.get("parts") or []
            file_part = next((p for p in parts if p["name"] == "file"), None)
            if file_part is None:
                return self.json_answer(400, {"error": "no file part"})
            data = base64.b64decode(file_part["data_b64"])
            name = hashlib.sha256(data).hexdigest()
            STATE.images[name] = data
            texture = {"url": STATE.https_base + "/textures/" + name}
            model = next((p for p in parts if p["name"] == "model"), None)
            if kind == "skin" and model is not None and base64.b64decode(model["data_b64"]):
                texture["metadata"] = {"model": base64.b64decode(model["data_b64"]).decode()}
            textures[key] = texture
        self.answer(204, b"")

    def control(self, path, query, body):
        value = json.loads(body) if body else {}
        with STATE.lock:
            if path == "/_control/reset":
                base = STATE.https_base
                STATE.reset()
                STATE.https_base = base
            elif path == "/_control/account":
                STATE.accounts[value["username"]] = {
                    "password": value["password"], "id": value["id"], "name": value["name"]}
            elif path == "/_control/config":
                if "wrong_password_status" in value:
                    STATE.wrong_password_status = value["wrong_password_status"]
                if "new_client_token" in value:
                    STATE.new_client_token = value["new_client_token"]
                if "root" in value:
                    STATE.root = value["root"]
            elif path == "/_control/expire":
                for token, record in STATE.tokens.items():
                    if "token" not in value or value["token"] == token:
                        record["expired"] = True
            elif path == "/_control/profile":
                STATE.profiles[value["id"]] = value
            elif path == "/_control/texture":
                STATE.images[value["name"]] = base64.b64decode(value["body_b64"])
            elif path == "/_control/route":
                STATE.routes[(value.get("method"), value["path"])] = value
            elif path == "/_control/log":
                return self.json_answer(200, STATE.log)
            elif path == "/_control/tokens":
                tokens = {}
                for token, record in STATE.tokens.items():
                    if not record["expired"]:
                        tokens.setdefault(record["username"], []).append(token)
                return self.json_answer(200, tokens)
            else:
                return self.json_answer(404, {"error": "unknown control"})
        self.json_answer(200, {})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, label, *args):
        super().__init__(*args)
        self.label = label

    def handle_error(self, request, client_address):
        pass  # clients giving up on slow answers are part of the tests


def main():
    folder = sys.argv[1]
    make_authority(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))

    def secure_server(label):
        server = Server(label, ("127.0.0.1", 0), Handler)
        # The handshake runs in the request thread, so a stuck client never blocks accept().
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
        return server

    secure = secure_server("main")
    other = secure_server("other")
    plain = Server("plain", ("127.0.0.1", 0), Handler)
    host = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
    STATE.https_base = "https://%s:%d" % (host, secure.server_address[1])
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    threading.Thread(target=other.serve_forever, daemon=True).start()
    print(secure.server_address[1], plain.server_address[1], other.server_address[1],
          flush=True)
    secure.serve_forever()


if __name__ == "__main__":
    main()
