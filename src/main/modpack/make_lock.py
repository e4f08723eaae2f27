#!/usr/bin/env python3
"""Writes the mod lock from a list of found mod files.

    make_lock.py FOUND.json OUT.json

FOUND.json is a JSON array of {"filename", "url", "size", "sha1", "sha512", ...}, one entry
per file found (the repository's tests/fixtures/real/mods-found.json). Every mod of the pack
below with a URL, a size and a SHA-512 there goes into OUT.json, in pack order and with its
side; the others are listed on standard output as left out. The lock's layout: two spaces a
level, CR LF after every line, keys in their fixed order.
"""

import json
import re
import sys
from collections import Counter

# The pack, by side, in lock order.
PACK = {
    "both": [
        'alexscaves-2.0.2.jar',
        'alexsmobs-1.22.9.jar',
        'amendments-1.20-2.2.6.jar',
        'appliedenergistics2-forge-15.4.12.jar',
        'architectury-9.2.14-forge.jar',
        'artifacts-forge-9.5.19.jar',
        'athena-forge-1.20.1-3.1.2.jar',
        'balm-forge-1.20.1-7.3.44.jar',
        'BrewinAndChewin-1.20.1-3.2.1.jar',
        'carryon-forge-1.20.1-2.1.2.7.jar',
        'chipped-forge-1.20.1-3.0.7.jar',
        'citadel-2.6.3-1.20.1.jar',
        'cloth-config-11.1.136-forge.jar',
        'Clumps-forge-1.20.1-12.0.0.4.jar',
        'comforts-forge-6.4.0+1.20.1.jar',
        'cookingforblockheads-forge-1.20.1-16.0.16.jar',
        'create-1.20.1-6.0.8.jar',
        'createaddition-1.20.1-1.3.3.jar',
        'createdeco-2.0.3-1.20.1-forge.jar',
        'curios-forge-5.14.1+1.20.1.jar',
        'Delightful-1.20.1-3.8.1.jar',
        'diet-forge-2.1.1+1.20.1.jar',
        'dungeons-and-taverns-3.0.3.f.jar',
        'FarmersDelight-1.20.1-1.3.4.jar',
        'farmersrespite-1.20.1-2.1.2.jar',
        'ferritecore-6.0.1-forge.jar',
        'geckolib-forge-1.20.1-4.8.5.jar',
        'GlitchCore-forge-1.20.1-0.0.1.1.jar',
        'gravestone-forge-1.20.1-1.0.35.jar',
        'guideme-20.1.15.jar',
        'handcrafted-forge-1.20.1-3.0.6.jar',
        'iaie-1.2-1.20.1.jar',
        'immersive_aircraft-1.5.0+1.20.1-forge.jar',
        'ImmersiveEngineering-1.20.1-10.2.0-183.jar',
        'Jade-1.20.1-Forge-11.13.3.jar',
        'journeymap-forge-1.20.1-6.0.8.jar',
        'kotlinforforge-4.12.0-all.jar',
        'modernfix-forge-5.28.0+mc1.20.1.jar',
        'moonlight-1.20-2.16.39-forge.jar',
        'mowziesmobs-1.8.2.jar',
        'nethersdelight-1.20.1-4.0.jar',
        'PuzzlesLib-v8.1.36-1.20.1-Forge.jar',
        'resourcefullib-forge-1.20.1-2.1.29.jar',
        'SereneSeasons-forge-1.20.1-9.1.0.3.jar',
        'sliceanddice-forge-3.6.0.jar',
        'smallships-2.0.2-forge-1.20.1.jar',
        'sophisticatedbackpacks-1.20.1-3.26.21.2256.jar',
        'sophisticatedcore-1.20.1-1.5.37.2488.jar',
        'sophisticatedstorage-1.20.1-1.5.19.2243.jar',
        'Steam_Rails-1.7.3+forge-mc1.20.1.jar',
        'StorageDrawers-forge-1.20.1-12.15.1.jar',
        'supplementaries-1.20-3.1.45-forge.jar',
        'VisualWorkbench-v8.0.1-1.20.1-Forge.jar',
        'waystones-forge-1.20.1-14.1.21.jar',
        'YungsApi-1.20-Forge-4.0.6.jar',
        'YungsBetterDungeons-1.20-Forge-4.0.4.jar',
        'YungsBetterMineshafts-1.20-Forge-4.0.4.jar',
        'YungsBetterStrongholds-1.20-Forge-4.0.3.jar',
    ],
    "client": [
        'AmbientSounds_FORGE_v6.3.11_mc1.20.1.jar',
        'appleskin-forge-mc1.20.1-2.5.1.jar',
        'CreativeCore_FORGE_v2.12.42_mc1.20.1.jar',
        'embeddium-0.3.31+mc1.20.1.jar',
        'entityculling-forge-1.12.2-mc1.20.1.jar',
        'jei-1.20.1-forge-15.56.0.205.jar',
        'make_bubbles_pop-0.3.0-forge-mc1.19.4-1.20.4.jar',
        'notenoughanimations-forge-1.12.7-mc1.20.1.jar',
        'ObsidianUI-forge-0.2.3+mc1.20.1.jar',
        'oculus-mc1.20.1-1.8.0.jar',
        'particlerain-4.0.4+1.20.1-forge.jar',
        'Presence Footsteps [FORGE] 1.0.0.jar',
        'Resourcify (1.20.1-forge)-1.8.7.jar',
        'RyoamicLights-forge-0.2.3+mc1.20.1.jar',
        'SnowFlakes 1_20_1-2.0.jar',
        'sound-physics-remastered-forge-1.20.1-1.5.1.jar',
        'visuality-forge-2.2.0.jar',
    ],
    "server": [
        'Chunky-1.3.146.jar',
        'spark-1.10.53-forge.jar',
    ],
}

MODRINTH = re.compile(r"https://cdn\.modrinth\.com/data/([^/]+)/versions/([^/]+)/")


def text(value):
    return json.dumps(value, ensure_ascii=False)


def mod_lines(mod, last):
    lines = ["    {"]
    for i, (key, value) in enumerate(mod):
        comma = "," if i + 1 < len(mod) else ""
        if key == "hashes":
            lines.append('      "hashes": {')
            for j, (name, digest) in enumerate(value):
                lines.append("        %s: %s%s" % (text(name), text(digest),
                                                  "," if j + 1 < len(value) else ""))
            lines.append("      }" + comma)
        else:
            lines.append("      %s: %s%s" % (text(key), text(value), comma))
    lines.append("    }" + ("" if last else ","))
    return lines


def main(found_file, out_file):
    with open(found_file, encoding="utf-8") as f:
        found = {entry["filename"]: entry for entry in json.load(f)}
    mods, left_out = [], []
    for side, names in PACK.items():
        for name in names:
            entry = found.get(name)
            if not entry or not entry.get("url") or entry.get("size") is None \
                    or not entry.get("sha512"):
                left_out.append((name, side, "partial" if entry else "not found"))
                continue
            sha512 = entry["sha512"]
            if not re.fullmatch(r"[0-9a-f]{128}", sha512):
                raise SystemExit("not a lower-case SHA-512: " + name)
            # A literal space is no URL character; the same address, percent-encoded.
            url = entry["url"].replace(" ", "%20")
            ids = MODRINTH.match(url)
            mods.append([
                ("project_id", ids.group(1) if ids else None),
                ("version_id", ids.group(2) if ids else None),
                ("name", None), ("version_number", None), ("side", side), ("group", None),
                ("filename", name), ("url", url), ("size", entry["size"]),
                ("hashes", [("sha512", sha512), ("sha1", entry.get("sha1"))]),
            ])
    lines = ["{", '  "format": 1,', '  "minecraft": "1.20.1",', '  "loader": "forge",',
             '  "mods": [']
    for i, mod in enumerate(mods):
        lines += mod_lines(mod, i + 1 == len(mods))
    lines += ["  ]", "}"]
    with open(out_file, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
    sides = Counter(dict(mod)["side"] for mod in mods)
    print("%d mods (%s); %d left out:" % (
        len(mods), ", ".join("%d %s" % (n, s) for s, n in sides.items()), len(left_out)))
    for name, side, why in left_out:
        print("  %s (%s, %s)" % (name, side, why))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
