#!/usr/bin/env python3
"""A loopback copy of the game vendor's services, written as a folder to be served.

Built from the vendor's real documents (the fixtures' mojang/ folder): every URL is
rewritten below BASE_URL, every file is replaced by small generated content and the
documents carry its new size and SHA-1. Generated jars are real zip archives; natives
jars hold stored, deflated and zstd-compressed entries.

  fake_vendor.py vendor OUT BASE_URL [--real DIR] [--versions 1.20.1,...] [--assets N]
                 [--asset-size real|small] [--client-class]
  fake_vendor.py zip OUT SPEC       SPEC: JSON list of {"name", "text" | "b64",
                                    "method": "stored"|"deflate"|"zstd", "claim_size"}

The folder (paths as served):
  versions/<id>/<id>.json               version documents (copy them into versions_root)
  mc/game/version_manifest_v2.json      the version manifest of those versions, which
                                        names them at v1/packages/<sha1>/<id>.json
  client/<id>.jar, log_configs/<id>     client jars and logging configurations
  indexes/<id>.json, objects/xx/<hash>  asset indexes and objects (assets base: objects/)
  libraries/<maven path>                library jars (libraries base: libraries/)
  v1/products/java-runtime/.../all.json the Java runtime index (windows-x64 and linux)
  runtime/<component>/manifest.json     each runtime's file manifest and its files
  files.json                            every generated file: path -> [size, sha1]

1.12.2 gets the resource-mapped legacy index (pre-1.6's objects) and 1.7.10 a virtual
index, so that both layouts are exercised. With --client-class, each client jar holds
net.minecraft.client.main.Main, compiled with javac, which prints its arguments one per
line to standard output.
"""

import base64
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

RUNTIME_PATH = "v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json"
METHODS = {"stored": 0, "deflate": 8, "zstd": 93}


# -- zip archives ----------------------------------------------------------------------

def zstd_compress(data):
    return subprocess.run(["zstd", "-q", "-c", "-3"], input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def zip_bytes(entries):
    """entries: list of (name, data, method, claim_size or None)."""
    out = bytearray()
    central = bytearray()
    for name, data, method, claim in entries:
        raw_name = name.encode("utf-8")
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if method == 8:
            packer = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed = packer.compress(data) + packer.flush()
        elif method == 93:
            packed = zstd_compress(data)
        else:
            packed = data
        size = len(data) if claim is None else claim
        needed = 63 if method == 93 else 20
        offset = len(out)
        flags = 0x800  # names are UTF-8
        dos_time, dos_date = 0, (2020 - 1980) << 9 | 1 << 5 | 1
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, needed, flags, method, dos_time, dos_date,
                           crc, len(packed), size, len(raw_name), 0)
        out += raw_name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, needed, flags, method,
                               dos_time, dos_date, crc, len(packed), size, len(raw_name), 0, 0,
                               0, 0, 0, offset)
        central += raw_name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                       start, 0)
    return bytes(out)


def zip_from_spec(spec):
    entries = []
    for item in spec:
        data = base64.b64decode(item["b64"]) if "b64" in item else item.get("text", "").encode()
        entries.append((item["name"], data, METHODS[item.get("method", "deflate")],
                        item.get("claim_size")))
    return zip_bytes(entries)


# -- the vendor folder -----------------------------------------------------------------

class Vendor:
    def __init__(self, out, base_url, asset_size):
        self.out = out
        self.base = base_url.rstrip("/") + "/"
        self.asset_size = asset_size
        self.files = {}

    def write(self, path, data):
        target = os.path.join(self.out, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        sha1 = hashlib.sha1(data).hexdigest()
        self.files[path] = [len(data), sha1]
        return self.base + path, len(data), sha1

    def download(self, path, data):
        url, size, sha1 = self.write(path, data)
        return {"url": url, "size": size, "sha1": sha1}

    def json_file(self, path, document):
        return self.write(path, json.dumps(document).encode())


def filler(seed, size):
    """`size` bytes that depend on `seed`."""
    block = hashlib.sha256(seed.encode()).digest()
    return (block * (size // len(block) + 1))[:size]


def library_jar(name, natives):
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n", 8, None)]
    stem = name.replace(":", "_")
    if natives:
        entries += [
            (stem + "_stored.dll", filler(name + "s", 300), 0, None),
            ("windows/x64/" + stem + "_deflate.dll", filler(name + "d", 3000), 8, None),
            (stem + "_zstd.so", filler(name + "z", 2000), 93, None),
            ("META-INF/" + stem + ".sha1", b"not a native\n", 8, None),
        ]
    else:
        entries.append((stem + ".txt", ("library " + name + "\n").encode(), 8, None))
    return zip_bytes(entries)


def compile_client_class():
    source = """package net.minecraft.client.main;
public class Main {
    public static void main(String[] args) {
        System.out.println("main " + Main.class.getName());
        for (String arg : args) System.out.println("arg " + arg);
        System.out.println("classpath " + System.getProperty("java.class.path"));
    }
}
"""
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "net", "minecraft", "client", "main")
        os.makedirs(folder)
        with open(os.path.join(folder, "Main.java"), "w") as f:
            f.write(source)
        subprocess.run(["javac", "--release", "8", "-nowarn", "-d", work,
                        os.path.join(folder, "Main.java")], check=True,
                       stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "Main.class"), "rb") as f:
            return f.read()


def rewrite_library(vendor, library):
    downloads = library.get("downloads", {})
    name = library["name"]
    if "artifact" in downloads:
        path = downloads["artifact"]["path"]
        is_natives_artifact = ":natives-" in name
        new = vendor.download("libraries/" + path, library_jar(name, is_natives_artifact))
        downloads["artifact"].update(new)
    for classifier, item in downloads.get("classifiers", {}).items():
        new = vendor.download("libraries/" + item["path"],
                              library_jar(name + ":" + classifier, True))
        item.update(new)


def asset_objects(real_index, limit, size_mode):
    names = sorted(real_index["objects"])
    if limit is not None:
        names = names[:limit]
    objects = {}
    for name in names:
        real = real_index["objects"][name]
        size = real["size"] if size_mode == "real" else 16 + len(name) % 48
        objects[name] = filler("asset " + name, size)
    # Two names with one content: one object file, both names laid out.
    if len(names) >= 2 and limit is not None:
        objects[names[1]] = objects[names[0]]
    return objects


def write_assets(vendor, index_id, objects, flags):
    index = dict(flags)
    index["objects"] = {}
    for name, data in objects.items():
        sha1 = hashlib.sha1(data).hexdigest()
        path = "objects/" + sha1[:2] + "/" + sha1
        if path not in vendor.files:
            vendor.write(path, data)
        index["objects"][name] = {"hash": sha1, "size": len(data)}
    url, size, sha1 = vendor.json_file("indexes/" + index_id + ".json", index)
    return {"url": url, "size": size, "sha1": sha1}


def write_runtime(vendor, component, version_name):
    files = {
        "bin": {"type": "directory"},
        "lib": {"type": "directory"},
        "lib/security": {"type": "directory"},
        "bin/javaw.exe": ("#!/bin/sh\nexit 0\n", True),
        "bin/java.exe": ("#!/bin/sh\nexit 0\n", True),
        "lib/modules": ("modules of " + component + "\n", False),
        "release": ('JAVA_VERSION="' + version_name + '"\n', False),
        "lib/security/cacerts": ("certificates\n", False),
        "bin/server.dll": {"type": "link", "target": "../lib/modules"},
        "legal/LICENSE": {"type": "link", "target": "../release"},
    }
    manifest = {"files": {}}
    for path, item in files.items():
        if isinstance(item, tuple):
            text, executable = item
            raw = vendor.download("runtime/" + component + "/files/" + path, text.encode())
            manifest["files"][path] = {"type": "file", "executable": executable,
                                       "downloads": {"raw": raw}}
        else:
            manifest["files"][path] = item
    manifest["files"]["legal"] = {"type": "directory"}
    url, size, sha1 = vendor.json_file("runtime/" + component + "/manifest.json", manifest)
    return {
        "availability": {"group": 1, "progress": 100},
        "manifest": {"url": url, "size": size, "sha1": sha1},
        "version": {"name": version_name, "released": "2025-05-19T08:28:47+00:00"},
    }


def build_vendor(out, base_url, real, versions, asset_limit, size_mode, client_class):
    vendor = Vendor(out, base_url, size_mode)
    mojang = os.path.join(real, "mojang")
    main_class = compile_client_class() if client_class else None
    manifest_versions = []
    for version_id in versions:
        with open(os.path.join(mojang, "versions", version_id + ".json")) as f:
            document = json.load(f)
        client_entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n", 8, None),
                          ("version.txt", ("client " + version_id + "\n").encode(), 8, None)]
        if main_class is not None:
            client_entries.append(("net/minecraft/client/main/Main.class", main_class, 8, None))
        document["downloads"] = {
            "client": vendor.download("client/" + version_id + ".jar", zip_bytes(client_entries))}
        for library in document.get("libraries", []):
            rewrite_library(vendor, library)
        logging = document.get("logging", {}).get("client")
        if logging:
            file_id = logging["file"]["id"]
            text = ('<?xml version="1.0"?><Configuration name="' + file_id + '"/>\n').encode()
            logging["file"].update(vendor.download("log_configs/" + file_id, text))

        index_id = document["assetIndex"]["id"]
        if version_id == "1.12.2":
            real_index_file, flags = "pre-1.6.json", {"map_to_resources": True}
        elif version_id == "1.7.10":
            real_index_file, flags = "1.7.10.json", {"virtual": True}
        else:
            real_index_file, flags = index_id + ".json", {}
        with open(os.path.join(mojang, "assets", "indexes", real_index_file)) as f:
            real_index = json.load(f)
        objects = asset_objects(real_index, asset_limit, size_mode)
        document["assetIndex"].update(write_assets(vendor, index_id, objects, flags))

        url, size, sha1 = vendor.json_file("versions/" + version_id + "/" + version_id + ".json",
                                           document)
        # Where the manifest points, as the vendor names it: under the document's SHA-1.
        url, size, sha1 = vendor.json_file("v1/packages/" + sha1 + "/" + version_id + ".json",
                                           document)
        manifest_versions.append({"id": version_id, "type": document.get("type", "release"),
                                  "url": url, "time": document.get("time"),
                                  "releaseTime": document.get("releaseTime"),
                                  "sha1": sha1, "complianceLevel": 1})

    with open(os.path.join(mojang, "java-runtime", "all.json")) as f:
        real_runtimes = json.load(f)
    platform = {}
    for component in ("java-runtime-gamma", "jre-legacy"):
        name = real_runtimes["windows-x64"][component][0]["version"]["name"]
        platform[component] = [write_runtime(vendor, component, name)]
    vendor.json_file(RUNTIME_PATH, {"windows-x64": platform, "linux": platform, "gamecore": {}})

    newest = manifest_versions[0]["id"] if manifest_versions else ""
    vendor.json_file("mc/game/version_manifest_v2.json",
                     {"latest": {"release": newest, "snapshot": newest},
                      "versions": manifest_versions})
    with open(os.path.join(out, "files.json"), "w") as f:
        json.dump(vendor.files, f)


def main(argv):
    if len(argv) >= 3 and argv[0] == "zip":
        with open(argv[2]) as f:
            spec = json.load(f)
        with open(argv[1], "wb") as f:
            f.write(zip_from_spec(spec))
        return 0
    if len(argv) >= 3 and argv[0] == "vendor":
        out, base_url = argv[1], argv[2]
        real = os.environ.get("WINDLASS_REAL_FIXTURES", "")
        versions = ["1.20.1", "1.12.2", "1.7.10"]
        limit, size_mode, client_class = 40, "small", False
        rest = argv[3:]
        while rest:
            option = rest.pop(0)
            if option == "--real":
                real = rest.pop(0)
            elif option == "--versions":
                versions = rest.pop(0).split(",")
            elif option == "--assets":
                value = rest.pop(0)
                limit = None if value == "all" else int(value)
            elif option == "--asset-size":
                size_mode = rest.pop(0)
            elif option == "--client-class":
                client_class = True
            else:
                print("unknown option " + option, file=sys.stderr)
                return 2
        build_vendor(out, base_url, real, versions, limit, size_mode, client_class)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
