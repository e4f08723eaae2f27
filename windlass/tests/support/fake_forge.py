#!/usr/bin/env python3
"""Loopback copies of the Forge and NeoForge maven repositories, written into the folder
of the loopback game vendor (fake_vendor.py) so that one server serves them all.

  fake_forge.py OUT BASE_URL --real DIR [--jars DIR]
  fake_forge.py jars DIR

BASE_URL is the server's root URL; DIR of --jars holds the processor jars that "jars" writes
(built in a temporary folder when not given):

  copy.jar   (Copy)   copies the file after "--input" to the one after "--output"
  write.jar  (Write)  writes "fake <option>\n" to the file after each of "--output", "--slim"
                      and "--extra"
  wrong.jar  (Wrong)  the same places, other bytes
  fail.jar   (Fail)   prints to both streams and exits with 1
  sleep.jar  (Sleep)  sleeps for ten minutes
  spawn.jar  (Spawn)  starts a process that shares its output streams and lives until the
                      FIFO named by its first argument has been opened and closed by a writer;
                      then exits with 0 when the second argument is "--exit", else sleeps for
                      ten minutes
  plain.jar           a jar without a main class
  java                runs the JDK with a class path or module path in the Windows form
                      (";"-separated, quoted elements) turned into the JDK's own

The installers are built from the real profile and
version documents of the fixtures, every library generated and every URL rewritten:

  forge/net/minecraftforge/forge/maven-metadata.xml          (with a byte-order mark)
  forge/.../forge-<v>-installer.jar and .sha1                1.20.1-47.4.23 (modern),
      1.20.1-47.4.1 (a processor writes other bytes than its outputs promise),
      1.20.1-47.4.2 (a processor exits with 1), 1.7.10-10.13.4.1614-1.7.10 (legacy)
  neoforge/releases/net/neoforged/neoforge/maven-metadata.xml (namespaced element, broken tail)
  neoforge/releases/net/neoforged/forge/maven-metadata.xml    (the 1.20.1 builds)
  neoforge/releases/.../neoforge-21.1.76-installer.jar, forge-1.20.1-47.1.3-installer.jar
  libraries/...                                              legacy libraries without a URL
  not-utf8/forge/..., not-utf8/neoforge/releases/...         maven metadata whose last version
                                                             holds a byte that is not UTF-8
  versions/1.21.1/1.21.1.json                                a 1.21.1 made from 1.20.1

Processors rewritten: installertools, jarsplitter and binarypatcher become write.jar,
ForgeAutoRenamingTool copy.jar; the profile's digests of their outputs are those of
write.jar's bytes ("fake <option>\\n"). The bootstraplauncher jar holds a main class that
prints its arguments and class path, for the launch test.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_vendor import zip_bytes  # noqa: E402

MANIFEST = ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n", 8, None)
BOM = b"\xef\xbb\xbf"


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def written_digest(option):
    return sha1(("fake " + option + "\n").encode())


def maven_path(name):
    ext = "jar"
    if "@" in name:
        name, ext = name.split("@", 1)
    parts = name.split(":")
    group, artifact, version = parts[0], parts[1], parts[2]
    file = artifact + "-" + version + ("-" + parts[3] if len(parts) > 3 else "") + "." + ext
    return "/".join(group.split(".") + [artifact, version, file])


def compile_launcher_class():
    source = """package cpw.mods.bootstraplauncher;
public class BootstrapLauncher {
    public static void main(String[] args) {
        System.out.println("main " + BootstrapLauncher.class.getName());
        for (String arg : args) System.out.println("arg " + arg);
        System.out.println("classpath " + System.getProperty("java.class.path"));
        System.out.println("modulepath " + System.getProperty("jdk.module.path"));
    }
}
"""
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "cpw", "mods", "bootstraplauncher")
        os.makedirs(folder)
        with open(os.path.join(folder, "BootstrapLauncher.java"), "w") as f:
            f.write(source)
        subprocess.run(["javac", "--release", "8", "-nowarn", "-d", work,
                        os.path.join(folder, "BootstrapLauncher.java")], check=True,
                       stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "BootstrapLauncher.class"), "rb") as f:
            return f.read()


OPTIONS = """
    static String after(String[] args, String name) {
        for (int i = 0; i + 1 < args.length; i++) if (args[i].equals(name)) return args[i + 1];
        return null;
    }
    static void write(String[] args, String content) throws Exception {
        for (String name : new String[] {"--output", "--slim", "--extra"}) {
            for (int i = 0; i + 1 < args.length; i++) {
                if (!args[i].equals(name)) continue;
                java.nio.file.Path out = java.nio.file.Paths.get(args[i + 1]);
                if (out.getParent() != null) java.nio.file.Files.createDirectories(out.getParent());
                java.nio.file.Files.write(out, content.replace("OPTION", name)
                    .getBytes(java.nio.charset.StandardCharsets.UTF_8));
            }
        }
    }
"""

SOURCES = {
    "Copy": "public class Copy {" + OPTIONS + """
    public static void main(String[] args) throws Exception {
        java.nio.file.Path out = java.nio.file.Paths.get(after(args, "--output"));
        if (out.getParent() != null) java.nio.file.Files.createDirectories(out.getParent());
        java.nio.file.Files.copy(java.nio.file.Paths.get(after(args, "--input")), out,
            java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    }
}""",
    "Write": "public class Write {" + OPTIONS + """
    public static void main(String[] args) throws Exception { write(args, "fake OPTION\\n"); }
}""",
    "Wrong": "public class Wrong {" + OPTIONS + """
    public static void main(String[] args) throws Exception { write(args, "not what was promised\\n"); }
}""",
    "Fail": """public class Fail {
    public static void main(String[] args) {
        System.out.println("working on it");
        System.err.println("processor failed");
        System.exit(1);
    }
}""",
    "Sleep": """public class Sleep {
    public static void main(String[] args) throws Exception {
        System.out.println("sleeping");
        Thread.sleep(600000);
    }
}""",
    "Spawn": """public class Spawn {
    public static void main(String[] args) throws Exception {
        new ProcessBuilder("/bin/cat", args[0])
            .inheritIO().start();
        System.out.println("spawned");
        if (args.length > 1 && args[1].equals("--exit")) System.exit(0);
        Thread.sleep(600000);
    }
}""",
    "Plain": "public class Plain {}\n",
}

JAVA_WRAPPER = """#!/usr/bin/env python3
import os, sys
java = %r
def unix(text):
    parts, current, quoted = [], '', False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif c == ';' and not quoted:
            parts.append(current)
            current = ''
        else:
            current += c
    parts.append(current)
    return ':'.join(parts)
args = sys.argv[1:]
for i in range(len(args) - 1):
    if args[i] in ('-cp', '-classpath', '-p', '--module-path'):
        args[i + 1] = unix(args[i + 1])
os.execv(java, [java] + args)
"""


def jdk_tool(name):
    home = os.environ.get("JAVA_HOME")
    if home and os.path.exists(os.path.join(home, "bin", name)):
        return os.path.join(home, "bin", name)
    return os.path.realpath("/usr/bin/" + name)


def build_jars(out):
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        files = []
        for name, source in SOURCES.items():
            path = os.path.join(work, name + ".java")
            with open(path, "w") as f:
                f.write(source)
            files.append(path)
        subprocess.run([jdk_tool("javac"), "--release", "8", "-nowarn", "-d", work] + files,
                       check=True, stderr=subprocess.DEVNULL)
        for name in SOURCES:
            with open(os.path.join(work, name + ".class"), "rb") as f:
                code = f.read()
            manifest = b"Manifest-Version: 1.0\r\n"
            if name != "Plain":
                manifest += b"Main-Class: " + name.encode() + b"\r\n"
            data = zip_bytes([("META-INF/MANIFEST.MF", manifest + b"\r\n", 8, None),
                              (name + ".class", code, 8, None)])
            with open(os.path.join(out, name.lower() + ".jar"), "wb") as f:
                f.write(data)
    wrapper = os.path.join(out, "java")
    with open(wrapper, "w") as f:
        f.write(JAVA_WRAPPER % jdk_tool("java"))
    os.chmod(wrapper, 0o700)


class Repo:
    def __init__(self, out, base_url, prefix):
        self.out = out
        self.prefix = prefix  # below the served folder, e.g. "forge"
        self.base = base_url.rstrip("/") + "/" + prefix

    def write(self, path, data):
        target = os.path.join(self.out, *self.prefix.split("/"), *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        return self.base + "/" + path


class Build:
    def __init__(self, out, base_url, real, jars):
        self.out = out
        self.base_url = base_url.rstrip("/") + "/"
        self.real = real
        self.jars = {}
        for name in ("copy", "write", "wrong", "fail"):
            with open(os.path.join(jars, name + ".jar"), "rb") as f:
                self.jars[name] = f.read()
        self.launcher = zip_bytes([MANIFEST, ("cpw/mods/bootstraplauncher/BootstrapLauncher.class",
                                              compile_launcher_class(), 8, None)])

    def library_bytes(self, name, processors):
        artifact = name.split(":")[1]
        if artifact in processors:
            return self.jars[processors[artifact]]
        if artifact == "bootstraplauncher":
            return self.launcher
        return zip_bytes([MANIFEST, (name.replace(":", "_") + ".txt",
                                     ("library " + name + "\n").encode(), 8, None)])

    def rewrite_libraries(self, repo, libraries, processors, in_archive, archive):
        for library in libraries:
            name = library["name"]
            artifact = library["downloads"]["artifact"]
            path = artifact.get("path") or maven_path(name)
            data = self.library_bytes(name, processors)
            if name in in_archive:
                archive.append(("maven/" + maven_path(name), data, 8, None))
                artifact.update({"url": "", "sha1": sha1(data), "size": len(data), "path": path})
            else:
                url = repo.write(path, data)
                artifact.update({"url": url, "sha1": sha1(data), "size": len(data), "path": path})

    def publish(self, repo, gav, entries):
        data = zip_bytes(entries)
        path = maven_path(gav + ":installer")
        repo.write(path, data)
        repo.write(path + ".sha1", sha1(data).encode())

    def modern(self, repo, profile, version, loader_gav, processors, universal, mutate=None):
        archive = [MANIFEST, ("data/client.lzma", b"client patches\n", 8, None),
                   ("data/server.lzma", b"server patches\n", 8, None)]
        self.rewrite_libraries(repo, profile["libraries"], processors, {universal}, archive)
        self.rewrite_libraries(repo, version["libraries"], processors, set(), archive)
        for key, option in (("MC_SLIM_SHA", "--slim"), ("MC_EXTRA_SHA", "--extra"),
                            ("PATCHED_SHA", "--output")):
            if key in profile["data"]:
                profile["data"][key]["client"] = "'" + written_digest(option) + "'"
        if mutate:
            mutate(profile, archive)
        archive.append(("install_profile.json", json.dumps(profile).encode(), 8, None))
        archive.append((profile["json"].lstrip("/"), json.dumps(version).encode(), 8, None))
        if profile.get("_drop"):
            archive = [entry for entry in archive if entry[0] != profile["_drop"]]
        self.publish(repo, loader_gav, archive)

    def forge_1201(self, repo, version_text, renames):
        base = os.path.join(self.real, "forge", "1.20.1-47.4.23")
        with open(os.path.join(base, "install_profile.json")) as f:
            profile_text = f.read().replace("1.20.1-47.4.23", version_text)
        # A processor that behaves otherwise gets a coordinate of its own.
        for artifact, (old, new) in renames.items():
            profile_text = profile_text.replace(artifact + ":" + old, artifact + ":" + new)
            profile_text = profile_text.replace("%s/%s/%s-%s" % (artifact, old, artifact, old),
                                                "%s/%s/%s-%s" % (artifact, new, artifact, new))
        with open(os.path.join(base, "version.json")) as f:
            version_text_doc = f.read().replace("1.20.1-47.4.23", version_text)
        return json.loads(profile_text), json.loads(version_text_doc)

    def forge(self):
        repo = Repo(self.out, self.base_url, "forge")
        normal = {"installertools": "write", "jarsplitter": "write", "binarypatcher": "write",
                  "ForgeAutoRenamingTool": "copy"}
        variants = {
            "1.20.1-47.4.23": (normal, {}),
            # The launcher's fixed setup.
            "1.20.1-47.4.28": (normal, {}),
            "1.20.1-47.4.1": (dict(normal, jarsplitter="wrong"),
                              {"jarsplitter": ("1.1.4", "1.1.4.1")}),
            "1.20.1-47.4.2": (dict(normal, ForgeAutoRenamingTool="fail"),
                              {"ForgeAutoRenamingTool": ("0.1.22", "0.1.22.2")}),
        }
        for text, (processors, renames) in variants.items():
            profile, version = self.forge_1201(repo, text, renames)
            gav = "net.minecraftforge:forge:" + text
            self.modern(repo, profile, version, gav, processors, gav + ":universal")

        # Paths that would leave their folders: a data entry and a library's path.
        def escaping_data(profile, archive):
            profile["data"]["BINPATCH"]["client"] = "/../escape.lzma"
            archive.append(("../escape.lzma", b"escaped\n", 8, None))

        def escaping_library(profile, archive):
            profile["libraries"][0]["downloads"]["artifact"]["path"] = "../../escape.jar"

        def other_game(profile, archive):
            profile["minecraft"] = "1.20.2"

        def no_profile(profile, archive):
            profile["_drop"] = "install_profile.json"

        def no_version(profile, archive):
            profile["_drop"] = "version.json"

        def empty_data(profile, archive):
            profile["data"]["BINPATCH"]["client"] = "/"

        for text, mutate in (("1.20.1-47.4.3", escaping_data),
                             ("1.20.1-47.4.4", escaping_library),
                             ("1.20.1-47.4.5", other_game), ("1.20.1-47.4.6", no_profile),
                             ("1.20.1-47.4.7", no_version), ("1.20.1-47.4.8", empty_data)):
            profile, version = self.forge_1201(repo, text, {})
            gav = "net.minecraftforge:forge:" + text
            self.modern(repo, profile, version, gav, normal, gav + ":universal", mutate)
        self.legacy(repo)
        versions = ["1.19.4-45.1.0", "1.20.1-47.4.1", "1.20.1-47.4.2", "1.20.1-47.4.10",
                    "1.20.1-47.4.23", "1.7.10-10.13.4.1614-1.7.10"]
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n<metadata xmlns:x="urn:x">\n'
                "  <groupId>net.minecraftforge</groupId>\n  <artifactId>forge</artifactId>\n"
                "  <versioning>\n    <release>1.20.1-47.4.23</release>\n    <versions>\n"
                "      <x:version>1.20.1-99.0.0</x:version>\n" +
                "".join("      <version>%s</version>\n" % v for v in versions) +
                "    </versions>\n  </versioning>\n</metadata>\n")
        repo.write("net/minecraftforge/forge/maven-metadata.xml", BOM + body.encode())

    def legacy(self, repo):
        text = "1.7.10-10.13.4.1614-1.7.10"
        with open(os.path.join(self.real, "forge", text, "install_profile.json")) as f:
            profile = json.load(f)
        vendor = Repo(self.out, self.base_url, "libraries")
        for library in profile["versionInfo"]["libraries"]:
            name = library["name"]
            data = self.library_bytes(name, {})
            if name == profile["install"]["path"]:
                # The loader's own jar comes out of the archive.
                library["url"] = repo.base + "/"
                continue
            if "url" in library:
                repo.write(maven_path(name), data)
                library["url"] = repo.base + "/"
            else:
                vendor.write(maven_path(name), data)
            library.pop("checksums", None)
        universal = zip_bytes([MANIFEST, ("forge.txt", b"forge 1.7.10 universal\n", 8, None)])
        self.publish(repo, "net.minecraftforge:forge:" + text, [
            MANIFEST, ("install_profile.json", json.dumps(profile).encode(), 8, None),
            (profile["install"]["filePath"], universal, 8, None)])

    def neoforge(self):
        repo = Repo(self.out, self.base_url, "neoforge/releases")
        # 21.1.76 from the real 21.1.248 version document and a profile in the modern form.
        with open(os.path.join(self.real, "neoforge", "21.1.248", "version.json")) as f:
            version = json.loads(f.read().replace("21.1.248", "21.1.76"))
        mapping = "1.21.1-20240808.144430"
        processors = {"installertools": "write", "binarypatcher": "copy"}
        profile = {
            "spec": 1, "profile": "NeoForge", "version": "neoforge-21.1.76", "minecraft": "1.21.1",
            "json": "/version.json", "path": None, "logo": "/big_logo.png",
            "data": {
                "MC_SRG": {"client": "[net.minecraft:client:%s:srg]" % mapping,
                           "server": "[net.minecraft:server:%s:srg]" % mapping},
                "MC_EXTRA": {"client": "[net.minecraft:client:%s:extra]" % mapping,
                             "server": "[net.minecraft:server:%s:extra]" % mapping},
                "PATCHED": {"client": "[net.neoforged:neoforge:21.1.76:client]",
                            "server": "[net.neoforged:neoforge:21.1.76:server]"},
                "PATCHED_SHA": {"client": "", "server": "''"},
                "BINPATCH": {"client": "/data/client.lzma", "server": "/data/server.lzma"},
            },
            "processors": [
                {"sides": ["client"], "jar": "net.neoforged.installertools:installertools:2.1.2",
                 "classpath": ["net.sf.jopt-simple:jopt-simple:5.0.4"],
                 "args": ["--task", "PROCESS_MINECRAFT_JAR", "--input", "{MINECRAFT_JAR}",
                          "--output", "{MC_SRG}", "--extra", "{MC_EXTRA}"]},
                {"sides": ["server"], "jar": "net.neoforged.installertools:installertools:2.1.2",
                 "args": ["--task", "SERVER_ONLY"]},
                {"jar": "net.neoforged.installertools:binarypatcher:2.1.2",
                 "classpath": ["net.sf.jopt-simple:jopt-simple:5.0.4"],
                 "args": ["--input", "{MC_SRG}", "--output", "{PATCHED}", "--apply", "{BINPATCH}"],
                 "outputs": {"{PATCHED}": "{PATCHED_SHA}"}},
            ],
            "libraries": [
                {"name": n, "downloads": {"artifact": {"path": maven_path(n), "url": "x",
                                                       "sha1": "", "size": 0}}}
                for n in ("net.neoforged.installertools:installertools:2.1.2",
                          "net.neoforged.installertools:binarypatcher:2.1.2",
                          "net.sf.jopt-simple:jopt-simple:5.0.4",
                          "net.neoforged:neoforge:21.1.76:universal")],
        }
        self.modern(repo, profile, version, "net.neoforged:neoforge:21.1.76", processors,
                    "net.neoforged:neoforge:21.1.76:universal")
        # The 1.20.1 build under the old artifact, from Forge's 1.20.1 documents.
        normal = {"installertools": "write", "jarsplitter": "write", "binarypatcher": "write",
                  "ForgeAutoRenamingTool": "copy"}
        base = os.path.join(self.real, "forge", "1.20.1-47.4.23")
        docs = []
        for name in ("install_profile.json", "version.json"):
            with open(os.path.join(base, name)) as f:
                docs.append(json.loads(
                    f.read().replace("net.minecraftforge:forge:1.20.1-47.4.23",
                                     "net.neoforged:forge:1.20.1-47.1.3")
                    .replace("net/minecraftforge/forge/1.20.1-47.4.23/forge-1.20.1-47.4.23",
                             "net/neoforged/forge/1.20.1-47.1.3/forge-1.20.1-47.1.3")))
        self.modern(repo, docs[0], docs[1], "net.neoforged:forge:1.20.1-47.1.3", normal,
                    "net.neoforged:forge:1.20.1-47.1.3:universal")

        primary = ('<?xml version="1.0" encoding="UTF-8"?>\n<metadata>\n  <versioning>\n'
                   "    <versions>\n      <n:version xmlns:n=\"urn:n\">21.1.500</n:version>\n"
                   "      <version>21.1.9</version>\n      <version>21.1.76</version>\n"
                   "      <version>21.1.77-beta</version>\n      <version>21.0.5</version>\n"
                   "    </versions>\n  </versioning>\n<versi")
        repo.write("net/neoforged/neoforge/maven-metadata.xml", primary.encode())
        secondary = ('<?xml version="1.0" encoding="UTF-8"?>\n<metadata><versioning><versions>'
                     "<version>1.20.1-47.1.3</version><version>47.1.82</version>"
                     "</versions></versioning></metadata>\n")
        repo.write("net/neoforged/forge/maven-metadata.xml", BOM + secondary.encode())

    def not_utf8(self):
        """Metadata whose last version text breaks off at a byte that is not UTF-8."""
        def document(versions):
            return (b'<?xml version="1.0" encoding="UTF-8"?>\n<metadata><versioning><versions>' +
                    b"".join(b"<version>" + v + b"</version>" for v in versions) +
                    b"</versions></versioning></metadata>\n")
        forge = Repo(self.out, self.base_url, "not-utf8/forge")
        forge.write("net/minecraftforge/forge/maven-metadata.xml",
                    document([b"1.20.1-47.4.1", b"1.20.1-47.4.2\xff9"]))
        neo = Repo(self.out, self.base_url, "not-utf8/neoforge/releases")
        neo.write("net/neoforged/neoforge/maven-metadata.xml", document([b"21.1.76"]))
        neo.write("net/neoforged/forge/maven-metadata.xml",
                  document([b"1.20.1-47.1.3", b"1.20.1-47.1.4\xc3"]))

    def game_1211(self):
        """A 1.21.1 made from the vendor's 1.20.1 and listed in its manifest."""
        source = os.path.join(self.out, "versions", "1.20.1", "1.20.1.json")
        with open(source) as f:
            document = json.load(f)
        document["id"] = "1.21.1"
        data = json.dumps(document).encode()
        target = os.path.join(self.out, "versions", "1.21.1", "1.21.1.json")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        manifest_file = os.path.join(self.out, "mc", "game", "version_manifest_v2.json")
        with open(manifest_file) as f:
            manifest = json.load(f)
        entry = dict(manifest["versions"][0])
        entry.update({"id": "1.21.1", "url": self.base_url + "versions/1.21.1/1.21.1.json",
                      "sha1": sha1(data)})
        manifest["versions"].insert(0, entry)
        with open(manifest_file, "w") as f:
            json.dump(manifest, f)


def main(argv):
    if len(argv) == 2 and argv[0] == "jars":
        build_jars(argv[1])
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out, base_url = argv[0], argv[1]
    real, jars = os.environ.get("WINDLASS_REAL_FIXTURES", ""), None
    rest = argv[2:]
    while rest:
        option = rest.pop(0)
        if option == "--real":
            real = rest.pop(0)
        elif option == "--jars":
            jars = rest.pop(0)
        else:
            print("unknown option " + option, file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory() as work:
        if jars is None:
            jars = work
            build_jars(jars)
        build = Build(out, base_url, real, jars)
        build.game_1211()
        build.forge()
        build.neoforge()
        build.not_utf8()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
