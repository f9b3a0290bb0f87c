#!/usr/bin/env python3
"""`meridel info` regions against `exiftool -j -n` on the corpus files of each region form: the MWG
list as a Bag and as a Seq (RegionName, RegionType, RegionAreaX/Y/W/H) and Microsoft Photo
regions (RegionRectangle "x, y, w, h" from the top-left corner, RegionPersonDisplayName).

    region_oracles.py MERIDEL CORPUS_DIR      (exit 77: exiftool or the corpus is missing)
"""
import json
import os
import shutil
import subprocess
import sys

# file, the form its regions are read from, the number of regions it holds
CASES = [
    ("jpeg-mwg-face-regions-orientation1.jpg", "mwg", 2),           # Bag (with MP copies too)
    ("jpeg-phone-apple-iphone5s-mwg-face-regions.jpg", "mwg", 2),   # Seq, no names
    ("jpeg-phone-sony-xperia-d5803-mwg-face-region.jpg", "mwg", 1),  # Seq
    ("xmp-mwg-regions-hierarchical-keywords.xmp", "mwg", 1),        # Bag, no dimensions
    ("jpeg-face-regions-microsoft-photo.jpg", "mp", 1),
]


def as_list(v):
    return v if isinstance(v, list) else [v]


def expected(tags, form):
    if form == "mwg":
        xs = as_list(tags.get("RegionAreaX", []))
        names = as_list(tags.get("RegionName", [None] * len(xs)))
        types = as_list(tags.get("RegionType", ["Face"] * len(xs)))
        areas = zip(xs, as_list(tags["RegionAreaY"]), as_list(tags["RegionAreaW"]),
                    as_list(tags["RegionAreaH"]))
        return [{"name": n, "type": t, "x": x, "y": y, "w": w, "h": h}
                for n, t, (x, y, w, h) in zip(names, types, areas)]
    out = []
    for name, rect in zip(as_list(tags["RegionPersonDisplayName"]),
                          as_list(tags["RegionRectangle"])):
        x, y, w, h = (float(p) for p in rect.split(","))
        out.append({"name": name, "type": "Face", "x": x + w / 2, "y": y + h / 2, "w": w, "h": h})
    return out


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    if shutil.which("exiftool") is None or not os.path.isdir(corpus):
        print("SKIP: exiftool or the corpus is missing")
        return 77
    errors = []
    for name, form, count in CASES:
        path = os.path.join(corpus, name)
        info = json.loads(subprocess.run([tool, "info", "--json", path], capture_output=True,
                                         text=True).stdout.splitlines()[0])
        tags = json.loads(subprocess.run(["exiftool", "-j", "-n", path], capture_output=True,
                                         text=True, check=True).stdout)[0]
        want = expected(tags, form)
        got = info["regions"]
        if len(want) != count or len(got) != count:
            errors.append(f"{name}: {len(got)} regions, exiftool {len(want)}, expected {count}")
            continue
        for i, (g, w) in enumerate(zip(got, want)):
            for key in ("name", "type"):
                if g[key] != w[key]:
                    errors.append(f"{name} region {i + 1} {key}: {g[key]!r}, exiftool {w[key]!r}")
            for key in ("x", "y", "w", "h"):
                if abs(g[key] - w[key]) > 1e-5:
                    errors.append(f"{name} region {i + 1} {key}: {g[key]}, exiftool {w[key]}")
    for e in errors:
        print("FAIL:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
