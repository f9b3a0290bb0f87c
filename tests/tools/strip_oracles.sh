#!/usr/bin/env bash
# `strip` on files made here for the copies a strip must reach, checked with exiftool (no tag of a
# private class left, tests/tools/private_tags.py) and ImageMagick (the same pixels):
#   - a CMYK JPEG (ImageMagick writes the Adobe segment): the segment stays, `compare -metric AE`
#     finds no pixel changed;
#   - a YCbCr JPEG with an Adobe segment of transform 1: the segment goes, as the removal lists;
#   - a TIFF with IPTC City, Sub-location, Province-State, Country and By-line;
#   - a JPEG whose XMP packet does not parse (with a serial, owner and keywords in it): the
#     packet goes whole;
#   - a JPEG with a UTF-16 XMP packet and one with a second EXIF APP1 block.
#   strip_oracles.sh MERIDEL SAMPLES_DIR      (exit 77: an oracle is missing)
set -u
tool="$1"
samples="$2"
here="$(cd "$(dirname "$0")" && pwd)"
for oracle in exiftool convert compare python3; do
    command -v "$oracle" >/dev/null || { echo "SKIP: $oracle is not installed"; exit 77; }
done
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "$0")/case_support.sh"
et() { exiftool -q -q -overwrite_original -m "$@"; }
# Copies: no step here may write beside the project's samples.
mkdir -p "$work/samples"
cp "$samples/plain.jpg" "$samples/photo.tif" "$work/samples/"
samples="$work/samples"
private=(-GPSLatitude=48.8 -GPSLatitudeRef=N -GPSLongitude=2.3 -GPSLongitudeRef=E
         -Artist="Ann Example" -SerialNumber=SN-4711)

# Whether a JPEG holds an APP14 segment (walks the segments up to the scan).
has_app14() {
    python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
i = 2
while i + 4 <= len(d) and d[i] == 0xFF and d[i + 1] != 0xDA:
    if d[i + 1] == 0xEE:
        sys.exit(0)
    i += 2 + int.from_bytes(d[i + 2:i + 4], "big")
sys.exit(1)
PY
}

# Splices segments into a JPEG after its first segment: splice IN OUT MARKER HEX_PAYLOAD_FILE...
splice() {
    python3 - "$@" <<'PY'
import sys
src, out, marker = sys.argv[1], sys.argv[2], int(sys.argv[3], 16)
d = open(src, "rb").read()
first = 4 + int.from_bytes(d[4:6], "big")  # SOI, then the first segment
segments = b""
for path in sys.argv[4:]:
    payload = open(path, "rb").read()
    segments += bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, "big") + payload
open(out, "wb").write(d[:first] + segments + d[first:])
PY
}

# ---- the files -------------------------------------------------------------------------------
convert -size 32x24 gradient:#d04020-#2040c0 -fill '#f0e040' -draw 'circle 11,12 11,5' \
    -colorspace CMYK -strip -quality 90 "$work/cmyk.jpg"
et "$work/cmyk.jpg" "${private[@]}"
has_app14 "$work/cmyk.jpg" || fail "the CMYK sample has no Adobe segment"

printf 'Adobe\000\144\000\000\000\000\001' >"$work/adobe1.bin"
cp "$samples/plain.jpg" "$work/ycc-base.jpg"
et "$work/ycc-base.jpg" "${private[@]}"
splice "$work/ycc-base.jpg" "$work/ycc-adobe.jpg" ee "$work/adobe1.bin"

cp "$samples/photo.tif" "$work/iptc.tif"
et "$work/iptc.tif" -IPTC:City=Lyon -IPTC:Sub-location=Centre -IPTC:Province-State=Rhone \
    -IPTC:Country-PrimaryLocationName=France -IPTC:Country-PrimaryLocationCode=FRA \
    -IPTC:By-line="Ann Example"

cp "$samples/plain.jpg" "$work/xmp-base.jpg"
et "$work/xmp-base.jpg" -XMP-aux:SerialNumber=XS-999 \
    -XMP-aux:OwnerName="Ann Example" -XMP-dc:Subject=secret
python3 - "$work/xmp-base.jpg" "$work/bad-xmp.jpg" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
assert d.count(b"</rdf:RDF>") == 1
open(sys.argv[2], "wb").write(d.replace(b"</rdf:RDF>", b"</rdf:RDX>"))
PY

python3 - "$work/utf16.bin" <<'PY'
import sys
packet = ("<?xpacket begin='\ufeff' id='W5M0MpCehiHzreSzNTczkc9d'?>"
          "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"
          " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
          " xmlns:aux='http://ns.adobe.com/exif/1.0/aux/' aux:SerialNumber='U16-1'>"
          "<dc:subject><rdf:Bag><rdf:li>secret</rdf:li></rdf:Bag></dc:subject>"
          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
open(sys.argv[1], "wb").write(b"http://ns.adobe.com/xap/1.0/\0" + packet.encode("utf-16-be"))
PY
splice "$samples/plain.jpg" "$work/utf16-xmp.jpg" e1 "$work/utf16.bin"

python3 - "$work/ycc-base.jpg" "$work/exif.bin" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
i = 2
while d[i + 1] != 0xE1 or d[i + 4:i + 10] != b"Exif\0\0":
    i += 2 + int.from_bytes(d[i + 2:i + 4], "big")
open(sys.argv[2], "wb").write(d[i + 4:i + 2 + int.from_bytes(d[i + 2:i + 4], "big")])
PY
splice "$work/ycc-base.jpg" "$work/two-exif.jpg" e1 "$work/exif.bin"

# A thumbnail with its own EXIF (a position and a serial) inside the EXIF thumbnail directory.
convert -size 8x6 xc:red "$work/thumb.jpg"
et "$work/thumb.jpg" "${private[@]}"
cp "$samples/plain.jpg" "$work/thumb-inside.jpg"
et "$work/thumb-inside.jpg" -Make=Samplecam "-ThumbnailImage<=$work/thumb.jpg"

# A serial left in the XMP packet's text where no reader takes it as a property (a comment):
# with --only identity (no privacy removal, which takes a JPEG's XMP whole) the packet is kept
# byte for byte, only the read-back finds the name, and the write is refused.
python3 - "$work/nested.bin" <<'PY'
import sys
packet = ("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"
          " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
          "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'>"
          "<!-- <aux:SerialNumber>NEST-7</aux:SerialNumber> -->"
          "</rdf:Description></rdf:RDF></x:xmpmeta>")
open(sys.argv[1], "wb").write(b"http://ns.adobe.com/xap/1.0/\0" + packet.encode())
PY
splice "$samples/plain.jpg" "$work/nested.jpg" e1 "$work/nested.bin"

# ---- strip each, then the oracles ------------------------------------------------------------
mkdir -p "$work/out"
outputs=()
for f in cmyk.jpg ycc-adobe.jpg iptc.tif bad-xmp.jpg utf16-xmp.jpg two-exif.jpg thumb-inside.jpg; do
    if ! "$tool" strip -q "$work/$f" -o "$work/out/$f" >/dev/null 2>"$work/err"; then
        fail "strip $f: $(head -c 300 "$work/err")"
        continue
    fi
    outputs+=("$work/out/$f")
    [ "$(compare -quiet -metric AE "$work/$f" "$work/out/$f" null: 2>&1)" = "0" ] ||
        fail "strip $f changed pixels"
done
exiftool -j -n -a -G1 "${outputs[@]}" 2>/dev/null | python3 "$here/private_tags.py" >"$work/why" ||
    fail "strip left private data: $(cat "$work/why")"
[ -e "$work/out/cmyk.jpg" ] && { has_app14 "$work/out/cmyk.jpg" || fail "strip removed the CMYK Adobe segment"; }
[ -e "$work/out/ycc-adobe.jpg" ] && has_app14 "$work/out/ycc-adobe.jpg" &&
    fail "strip kept the Adobe segment of a YCbCr JPEG"
# The fixtures hold what they should, so a pass above means something.
exiftool -j -n -a -G1 "$work/iptc.tif" "$work/two-exif.jpg" "$work/cmyk.jpg" 2>/dev/null |
    python3 "$here/private_tags.py" >/dev/null && fail "the fixtures hold nothing private"
grep -q XS-999 "$work/bad-xmp.jpg" || fail "the unparsable packet fixture has no serial"
# The thumbnail's own metadata: there before, gone after, the thumbnail itself kept.
exiftool -b -ThumbnailImage "$work/thumb-inside.jpg" >"$work/thumb-before.jpg"
exiftool -j -n -a -G1 "$work/thumb-before.jpg" 2>/dev/null | python3 "$here/private_tags.py" \
    >/dev/null && fail "the thumbnail fixture holds nothing private"
if [ -e "$work/out/thumb-inside.jpg" ]; then
    exiftool -b -ThumbnailImage "$work/out/thumb-inside.jpg" >"$work/thumb-after.jpg"
    [ -s "$work/thumb-after.jpg" ] || fail "strip lost the thumbnail"
    exiftool -j -n -a -G1 "$work/thumb-after.jpg" 2>/dev/null | python3 "$here/private_tags.py" \
        >"$work/why" || fail "the thumbnail keeps private data: $(cat "$work/why")"
fi

# The refused write: named with what and where, the original as it was, no output, no temporary.
sum=$(md5sum <"$work/nested.jpg")
if "$tool" strip -q --only identity "$work/nested.jpg" -o "$work/out/nested.jpg" >/dev/null \
    2>"$work/err"; then
    fail "strip wrote a file that keeps a serial"
fi
grep -q "private data would remain: identity: XMP aux:SerialNumber" "$work/err" ||
    fail "the refusal does not say what remains: $(cat "$work/err")"
[ "$(md5sum <"$work/nested.jpg")" = "$sum" ] || fail "a refused strip changed the original"
[ ! -e "$work/out/nested.jpg" ] || fail "a refused strip left its output"
find "$work" -name '.*.meridel-*' | grep -q . && fail "a refused strip left a temporary file"

if [ "$failures" -ne 0 ]; then
    echo "$failures strip oracle case(s) failed"
    exit 1
fi
echo "strip oracles: ${#outputs[@]} files stripped and checked"
