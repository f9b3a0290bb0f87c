#!/usr/bin/env bash
# Makes the TIFF-structure fixtures of examples/files/tiff/ that the corpus lacks, from a 16x16
# grey picture (ImageMagick), metadata written by exiftool and a few bytes set by Python:
#   two-exif.jpg     a JPEG with two APP1 EXIF blocks (the second a copy of the first, as some
#                    editors leave it), both with a GPS position and a maker-note-free EXIF
#   type0-ifd0.jpg   a JPEG whose IFD0 first entry has TIFF type 0 (a camera's junk entry)
#   big-exif.jpg     a JPEG whose EXIF block is 65,408 bytes (a large UserComment): an append
#                    passes what one segment holds
#   ../../tiff-refused/bigtiff.tif
#                    a BigTIFF (64-bit offsets), refused clearly; kept apart so that the tool's
#                    run over examples/files reads every file there
# and the fuzz seed fuzz/corpus/tiff_structure/self-note.tif: a small TIFF stream whose maker note
# counts its offsets from itself (the FUJIFILM form) and whose IFD1 holds a thumbnail, so that
# the fuzz target's compaction moves a note, a value and a block.
# With --notes, it makes instead, from a corpus, the maker-note fixtures the tests build when
# they run (they carry the corpus files' EXIF, so they are not committed):
#   note-<form>.jpg  a real camera's EXIF block (the corpus file's APP1 on the grey picture),
#                    without GPS, grown by exiftool's UserComment to about 65,300 bytes, so that
#                    a new GPS directory and a grown IFD0 pass one segment and fit again when
#                    compacted: notes whose offsets count from the note itself (Nikon type 3 in
#                    both byte orders, Fujifilm, Olympus, Apple) and ones whose offsets count
#                    from the TIFF header (Canon, Casio, Panasonic)
# Usage: tools/make-tiff-fixtures.sh [OUT_DIR]   (default examples/files/tiff)
#        tools/make-tiff-fixtures.sh --notes OUT_DIR CORPUS_DIR
set -euo pipefail
notes_only=
if [ "${1:-}" = "--notes" ]; then
    notes_only=1
    shift
fi
out="${1:-$(dirname "$0")/../examples/files/tiff}"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 16x16 xc:gray50 -strip "$work/base.jpg"
exiftool -q -q -overwrite_original -Make=Fixturecam -Model=FX-1 -Orientation=1 \
    -XResolution=72 -YResolution=72 -ResolutionUnit=inches -YCbCrPositioning=centered \
    -ExifVersion=0232 -ComponentsConfiguration='1 2 3 0' -FlashpixVersion=0100 -ColorSpace=1 \
    -ExifImageWidth=16 -ExifImageHeight=16 -DateTimeOriginal='2022:01:02 03:04:05' \
    -GPSLatitude=48.85837 -GPSLatitudeRef=N -GPSLongitude=2.294481 -GPSLongitudeRef=E \
    "$work/base.jpg"

if [ -n "$notes_only" ]; then
    corpus="${2:?the corpus folder}"
    # form, and the corpus file whose note it carries
    notes="nikon3-mm jpeg-nikon-d3100-gps-thumbnail.jpg
nikon3-ii jpeg-odd-nikon-e5700-bad-iptc.jpg
fujifilm jpeg-fujifilm-sp2500-orientation6.jpg
olympus jpeg-olympus-pen-e-p3-adobergb-r03.jpg
apple jpeg-phone-apple-iphone-xr-gps-1x1-stripped.jpg
canon jpeg-canon-powershot-sd1100-picasa-tags.jpg
casio jpeg-casio-ex-s1-large-makernote.jpg
panasonic jpeg-panasonic-dmc-fz30-thumbnail.jpg"
    while read -r form source; do
        # The source's APP1 EXIF segment in place of the grey picture's.
        /usr/bin/python3 - "$corpus/$source" "$work/base.jpg" "$work/note.jpg" <<'PY'
import struct, sys
def app1(data):
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        n = struct.unpack('>H', data[at + 2:at + 4])[0]
        if data[at + 1] == 0xE1 and data[at + 4:at + 10] == b'Exif\0\0':
            return at, at + 2 + n
        at += 2 + n
    raise SystemExit('no EXIF in ' + sys.argv[1])
src, base = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
a, b = app1(src)
c, d = app1(base)
open(sys.argv[3], 'wb').write(base[:c] + src[a:b] + base[d:])
PY
        # No GPS, so that a GPS write appends a directory of its own.
        exiftool -q -q -overwrite_original -UserComment= -gps:all= "$work/note.jpg"
        size=$(/usr/bin/python3 -c 'import sys
d = open(sys.argv[1], "rb").read(); i = d.find(b"Exif\0\0")
print(int.from_bytes(d[i - 2:i], "big") - 8)' "$work/note.jpg")
        # A comment that brings the block to about 65,300 bytes (8 bytes of character code, an
        # entry of 12 and the text).
        pad=$((65300 - size - 20))
        exiftool -q -q -overwrite_original \
            -UserComment="$(head -c "$pad" /dev/zero | tr '\0' 'x')" "$work/note.jpg"
        cp "$work/note.jpg" "$out/note-$form.jpg"
    done <<<"$notes"
    exit 0
fi

/usr/bin/python3 - "$work/base.jpg" "$out" <<'PY'
import struct, sys
src, out = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
at = data.find(b'Exif\0\0') - 4          # the APP1 marker
length = struct.unpack('>H', data[at + 2:at + 4])[0]
app1 = data[at:at + 2 + length]
# Two EXIF blocks: the second right after the first.
open(out + '/two-exif.jpg', 'wb').write(data[:at + 2 + length] + app1 + data[at + 2 + length:])
# IFD0's first entry given type 0.
tiff = at + 10
be = data[tiff:tiff + 2] == b'MM'
fmt = '>' if be else '<'
ifd0 = tiff + struct.unpack(fmt + 'I', data[tiff + 4:tiff + 8])[0]
patched = bytearray(data)
patched[ifd0 + 4:ifd0 + 6] = struct.pack(fmt + 'H', 0)
open(out + '/type0-ifd0.jpg', 'wb').write(bytes(patched))
PY

cp "$work/base.jpg" "$work/big.jpg"
exiftool -q -q -overwrite_original -UserComment="$(head -c 65000 /dev/zero | tr '\0' 'x')" \
    "$work/big.jpg"
cp "$work/big.jpg" "$out/big-exif.jpg"

/usr/bin/python3 - "$(dirname "$0")/../fuzz/corpus/tiff_structure/self-note.tif" <<'PY'
import struct, sys
def entry(tag, kind, count, value):
    return struct.pack('<HHI', tag, kind, count) + value
note = b'FUJIFILM' + struct.pack('<I', 12) + struct.pack('<H', 1) + \
    entry(0x0010, 2, 8, struct.pack('<I', 30)) + b'\0\0\0\0' + b'FUJI-XT\0'
thumb = b'\xff\xd8\x77\x77\xff\xd9'
ifd0_at, exif_at = 8, 8 + 2 + 2 * 12 + 4
note_at = exif_at + 2 + 12 + 4
ifd1_at = note_at + len(note) + (len(note) & 1)
thumb_at = ifd1_at + 2 + 3 * 12 + 4
out = b'II*\0' + struct.pack('<I', ifd0_at)
out += struct.pack('<H', 2) + entry(0x0112, 3, 1, struct.pack('<HH', 1, 0)) + \
    entry(0x8769, 4, 1, struct.pack('<I', exif_at)) + struct.pack('<I', ifd1_at)
out += struct.pack('<H', 1) + entry(0x927C, 7, len(note), struct.pack('<I', note_at)) + \
    struct.pack('<I', 0)
out += note + b'\0' * (len(note) & 1)
out += struct.pack('<H', 3) + entry(0x0103, 3, 1, struct.pack('<HH', 6, 0)) + \
    entry(0x0201, 4, 1, struct.pack('<I', thumb_at)) + \
    entry(0x0202, 4, 1, struct.pack('<I', len(thumb))) + struct.pack('<I', 0)
open(sys.argv[1], 'wb').write(out + thumb)
PY

mkdir -p "$out/../../tiff-refused"
convert -size 8x8 xc:red -strip "TIFF64:$out/../../tiff-refused/bigtiff.tif"
echo "made: $(ls "$out" | tr '\n' ' ')"
