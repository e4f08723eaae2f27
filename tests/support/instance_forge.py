#!/usr/bin/env python3
"""Adds the community's Forge build, 1.20.1-47.4.28, to a loopback Forge repository that
the core's fake_forge.py has written (same folder, same server), made the way that script
makes its 1.20.1 builds: below "forge" a build that installs, below "forge-failing" one
whose renaming processor exits with 1.

  instance_forge.py OUT BASE_URL --real DIR --jars DIR --core-support DIR
"""

import os
import sys


def main(argv):
    out, base_url = argv[0], argv[1]
    options = dict(zip(argv[2::2], argv[3::2]))
    sys.path.insert(0, options["--core-support"])
    from fake_forge import Build, Repo  # noqa: E402

    build = Build(out, base_url, options["--real"], options["--jars"])
    normal = {"installertools": "write", "jarsplitter": "write", "binarypatcher": "write",
              "ForgeAutoRenamingTool": "copy"}
    variants = {
        "forge": (normal, {}),
        "forge-failing": (dict(normal, ForgeAutoRenamingTool="fail"),
                          {"ForgeAutoRenamingTool": ("0.1.22", "0.1.22.47")}),
    }
    version = "1.20.1-47.4.28"
    gav = "net.minecraftforge:forge:" + version
    for prefix, (processors, renames) in variants.items():
        repo = Repo(out, build.base_url, prefix)
        profile, document = build.forge_1201(repo, version, renames)
        build.modern(repo, profile, document, gav, processors, gav + ":universal")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
