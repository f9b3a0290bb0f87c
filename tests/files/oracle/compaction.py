#!/usr/bin/python3
"""A JPEG's EXIF block compacted when an edit would pass one segment, checked by exiftool.

For each fixture whose block is near 64 KB (examples/files/tiff/big-exif.jpg without a maker
note, and the note-<form>.jpg that `tools/make-tiff-fixtures.sh --notes` makes from the corpus
with a real camera's note): `set --gps ... --rating 4 -o OUT`. A form whose
note counts its offsets from itself is written, exiftool reads its maker note (the MakerNotes
group of `exiftool -j -G0:1 -a -n`) as it read the original's, `exiftool -validate` finds no
warning the original lacked, and the block fits one segment; a form whose offsets count from
the TIFF header, or a note that points outside itself, is refused saying so, and no output is
left. exiftool gives a note's PreviewImageStart as a position in the file, so it follows the
moved note: that one is compared by the preview's bytes instead.

    compaction.py MERIDEL CORPUS_DIR        (exit 77: exiftool, ImageMagick or the corpus is missing)
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

MOVED = ["big-exif.jpg", "note-nikon3-mm.jpg", "note-fujifilm.jpg", "note-olympus.jpg",
         "note-apple.jpg"]
FROM_HEADER = "its maker note holds offsets that only make sense where they are"
REFUSED = {
    "note-canon.jpg": FROM_HEADER,
    "note-casio.jpg": FROM_HEADER,
    "note-panasonic.jpg": FROM_HEADER,
    # Its preview directory names an image after the note.
    "note-nikon3-ii.jpg": "(Nikon3) does not lie whole inside itself",
}
SET = ["set", "--gps", "48.85837,2.294481,35.5", "--rating", "4"]


def run(argv):
    return subprocess.run(argv, capture_output=True, text=True, errors="replace")


def maker_note(path):
    out = run(["exiftool", "-j", "-G0:1", "-a", "-n", path])
    tags = json.loads(out.stdout or "[{}]")[0]
    note = {k: v for k, v in tags.items()
            if k.startswith("MakerNotes:") and not k.endswith(":PreviewImageStart")}
    preview = subprocess.run(["exiftool", "-b", "-MakerNotes:PreviewImage", path],
                             capture_output=True).stdout
    note["preview bytes"] = hashlib.md5(preview).hexdigest()
    return note


def warnings(path):
    out = run(["exiftool", "-validate", "-warning", "-a", "-s", path])
    return {re.sub(r" entry \d+$", " entry", line.split(": ", 1)[1])
            for line in out.stdout.splitlines() if line.startswith("Warning")}


def exif_size(path):
    data = open(path, "rb").read()
    at = data.find(b"Exif\0\0")
    return int.from_bytes(data[at - 2:at], "big") - 8


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    for oracle in ("exiftool", "convert"):
        if shutil.which(oracle) is None:
            print("SKIP: %s is not installed" % oracle)
            return 77
    if not os.path.isdir(corpus):
        print("SKIP: no corpus")
        return 77
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    work = tempfile.mkdtemp(prefix="meridel-compaction-")
    failures = []
    try:
        fixtures = os.path.join(work, "fixtures")
        made = run(["bash", os.path.join(root, "tools", "make-tiff-fixtures.sh"), "--notes",
                    fixtures, corpus])
        if made.returncode != 0:
            print("FAIL: the note fixtures: " + made.stderr[-300:])
            return 1
        shutil.copy(os.path.join(root, "examples", "files", "tiff", "big-exif.jpg"), fixtures)
        for name in MOVED + list(REFUSED):
            src = os.path.join(fixtures, name)
            out = os.path.join(work, name)
            r = run([tool] + SET + [src, "-q", "-o", out])
            if name in REFUSED:
                if r.returncode == 0 or os.path.exists(out):
                    failures.append("%s: written, but its maker note cannot move" % name)
                elif REFUSED[name] not in r.stderr:
                    failures.append("%s: refused without saying why: %s" % (name, r.stderr[-300:]))
                continue
            if r.returncode != 0 or not os.path.exists(out):
                failures.append("%s: refused: %s" % (name, r.stderr.strip()[-300:]))
                continue
            if exif_size(out) > 65527:
                failures.append("%s: the block passes one segment" % name)
            before, after = maker_note(src), maker_note(out)
            if after != before:
                diff = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
                failures.append("%s: maker note reads differently: %s" % (name, ", ".join(diff[:6])))
            if name != "big-exif.jpg" and len(before) < 2:
                failures.append("%s: exiftool reads no maker note in the fixture" % name)
            new = warnings(out) - warnings(src)
            if new:
                failures.append("%s: new warnings: %s" % (name, "; ".join(sorted(new))))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in failures:
        print("FAIL: " + line)
    print("%d fixtures, %d failures" % (len(MOVED) + len(REFUSED), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
