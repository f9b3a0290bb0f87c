#!/usr/bin/python3
"""Edits that never move a byte, checked by oracles on every still of the corpus.

For each still (raw files included): `set --gps ... --rating 4 -o OUT` and `strip -o OUT`. After
each, exiftool reads the maker note as it read the original's (the MakerNotes group of
`exiftool -j -G0:1 -a -n`; after strip the note may be gone, but never half there), `exiftool
-validate` finds no warning the original lacked, the pixels are the same (`identify -format %#`),
and the same edit written twice gives the same bytes. For an RW2, over the original's length
only the header's pointer, the raw IFD0's metadata directories and the old preview's bytes
differ, and the raw data is the same.

    tiff_edits.py MERIDEL CORPUS_DIR        (exit 77: an oracle or the corpus is missing)
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

STILLS = (".jpg", ".jpeg", ".tif", ".tiff", ".dng", ".cr2", ".nef", ".arw", ".rw2")
RAW = (".dng", ".cr2", ".nef", ".arw", ".rw2")
# Refusals that remain, with the measured reason (docs/formats.md lists them).
KNOWN_REFUSALS = {
    "jpeg-odd-truncated-17-bytes.jpg": "damaged before its frame header",
    "dng-odd-pentax-k-x-bad-focallength-offset-named-jpg.jpg":
        "FocalLength's offset points past the block, where an append would give it new bytes",
    "arw-sony-a7iii-stripped.arw":
        "a stand-in cut short: the maker note lies past the end, where the GPS directory would go",
    "jpeg-odd-nikon-d70-bad-ifd1-format.jpg":
        "IFD1 overlaps the interoperability directory; an interoperability entry points past "
        "the block (set), and IFD1's garbage entries read the bytes strip changes (strip)",
    "dng-odd-apple-iphone12pro-truncated.dng":
        "truncated: the preview lies past the end, where an append would give it new bytes",
}
# Warnings a write brings that are not the TIFF structure's (measured, and why).
KNOWN_WARNINGS = {
    # exiftool's validation wants a processing method in a TIFF's GPS directory; it warns the
    # same after its own GPS write of these files, and the position record has none.
    "Missing required TIFF GPS tag 0x001b GPSProcessingMethod",
    # The XMP writer keeps the packet's namespace URI as the file has it.
    "[minor] Fixed incorrect URI for xmlns:MicrosoftPhoto",
}


def run(argv):
    return subprocess.run(argv, capture_output=True, text=True, errors="replace")


def exiftool_json(paths):
    out = run(["exiftool", "-j", "-G0:1", "-a", "-n", "-charset", "filename=utf8"] + paths)
    return {os.path.abspath(d["SourceFile"]): d for d in json.loads(out.stdout or "[]")}


def warnings(paths):
    out = run(["exiftool", "-validate", "-warning", "-a", "-s"] + paths + [paths[-1]])
    result, current = {}, None
    for line in out.stdout.splitlines():
        if line.startswith("======== "):
            current = result.setdefault(os.path.abspath(line[9:]), set())
            current.clear()
        elif current is not None and line.startswith("Warning"):
            text = line.split(": ", 1)[1]
            current.add(re.sub(r" entry \d+$", " entry", text))
    return result


def maker_note(tags):
    return {k: v for k, v in tags.items() if k.startswith("MakerNotes:")}


def pixels(path):
    name = ("TIFF:" if path.lower().endswith(RAW) else "") + path
    out = run(["identify", "-format", "%#\n", name])
    return out.stdout.splitlines()[0] if out.returncode == 0 and out.stdout else None


TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 13: 4}


def rw2_layout(data):
    """An RW2's metadata ranges (the raw IFD0 and the EXIF and GPS directories below it: their
    tables and out-of-line values), its preview (offset, size) and the raw data's offset."""
    if data[:4] != b"IIU\0":
        return None
    ranges, preview, raw_at = [], None, None
    todo, seen = [struct.unpack_from("<I", data, 4)[0]], set()
    while todo:
        at = todo.pop()
        if at in seen or at + 2 > len(data):
            continue
        seen.add(at)
        n = struct.unpack_from("<H", data, at)[0]
        ranges.append((at, at + 2 + 12 * n + 4))
        for k in range(n):
            if at + 14 + 12 * k > len(data):
                break
            tag, typ, count, value = struct.unpack_from("<HHII", data, at + 2 + 12 * k)
            size = TYPE_SIZES.get(typ, 0) * count
            if at == struct.unpack_from("<I", data, 4)[0]:
                if tag == 0x002E:
                    preview = (value, count)
                    continue
                if tag == 0x0118:
                    raw_at = value if typ == 4 else value & 0xFFFF
                if tag in (0x8769, 0x8825):
                    todo.append(value)
            if size > 4 and tag not in (0x0111, 0x0117):
                ranges.append((value, value + size))
    return ranges, preview, raw_at


def rw2_moved(src, out):
    """What an RW2 write changed over the original's length beyond the header's pointer, the
    raw metadata directories and the old preview's bytes (empty when nothing else moved)."""
    with open(src, "rb") as a, open(out, "rb") as b:
        before, after = a.read(), b.read()
    layout = rw2_layout(before)
    if layout is None or layout[1] is None:
        return "no preview found"
    ranges, (preview, preview_size), raw_at = layout
    if raw_at is not None and before[raw_at:] != after[raw_at:len(before)]:
        return "the raw data changed"
    allowed = [(4, 8), (preview, preview + preview_size)] + ranges
    for i in range(len(before)):
        if before[i] != after[i] and not any(lo <= i < hi for lo, hi in allowed):
            return "byte %d outside the raw metadata and the preview changed" % i
    return ""


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    for oracle in ("exiftool", "identify"):
        if shutil.which(oracle) is None:
            print("SKIP: %s is not installed" % oracle)
            return 77
    if not os.path.isdir(corpus):
        print("SKIP: no corpus")
        return 77
    work = tempfile.mkdtemp(prefix="meridel-tiff-edits-")
    failures, refused = [], []
    try:
        files = sorted(f for f in os.listdir(corpus) if f.lower().endswith(STILLS))
        outputs = []  # (original, output, op)
        edits = {
            "set": ["set", "--gps", "48.85837,2.294481,35.5", "--rating", "4"],
            "strip": ["strip"],
        }
        for name in files:
            src = os.path.join(corpus, name)
            for op, args in edits.items():
                out = os.path.join(work, op + "-" + name)
                again = os.path.join(work, op + "-again-" + name)
                r = run([tool] + args + [src, "-q", "-o", out])
                if r.returncode != 0 or not os.path.exists(out):
                    if name in KNOWN_REFUSALS:
                        refused.append("%s %s: %s" % (op, name, KNOWN_REFUSALS[name]))
                    else:
                        failures.append("%s %s: refused: %s" % (op, name, r.stderr.strip()[-300:]))
                    continue
                run([tool] + args + [src, "-q", "-o", again])
                with open(out, "rb") as a, open(again, "rb") as b:
                    if a.read() != b.read():
                        failures.append("%s %s: writing twice gives other bytes" % (op, name))
                outputs.append((src, out, op))
        paths = [os.path.abspath(os.path.join(corpus, f)) for f in files] + [o for _, o, _ in outputs]
        tags = exiftool_json(paths)
        warned = warnings(paths)
        for src, out, op in outputs:
            name = os.path.basename(src)
            before, after = maker_note(tags.get(os.path.abspath(src), {})), maker_note(tags.get(out, {}))
            if after and after != before:
                diff = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
                failures.append("%s %s: maker note reads differently: %s" % (op, name, ", ".join(diff[:6])))
            if op == "set" and before and not after:
                failures.append("%s %s: the maker note is gone" % (op, name))
            new = warned.get(out, set()) - warned.get(os.path.abspath(src), set()) - KNOWN_WARNINGS
            if new:
                failures.append("%s %s: new warnings: %s" % (op, name, "; ".join(sorted(new))))
            if name.lower().endswith(".rw2"):
                moved = rw2_moved(src, out)
                if moved:
                    failures.append("%s %s: %s" % (op, name, moved))
            p = pixels(src)
            if p is not None and pixels(out) != p:
                failures.append("%s %s: the pixels changed" % (op, name))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in refused:
        print("REFUSED (known): " + line)
    for line in failures:
        print("FAIL: " + line)
    print("%d stills, %d writes checked, %d known refusals, %d failures"
          % (len(files), len(outputs), len(refused), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
