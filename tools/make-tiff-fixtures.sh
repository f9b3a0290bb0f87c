#!/usr/bin/env bash
# Makes the TIFF-structure fixtures of examples/files/tiff/ that the corpus lacks, from a 16x16
# grey picture (ImageMagick), metadata written by exiftool and a few bytes set by Python:
#   two-exif.jpg     a JPEG with two APP1 EXIF blocks (the second a copy of the first, as some
#                    editors leave it), both with a GPS position and a maker-note-free EXIF
#   type0-ifd0.jpg   a JPEG whose IFD0 first entry has TIFF type 0 (a camera's junk entry)
#   big-exif.jpg     a JPEG whose EXIF block is 65,408 bytes (a large UserComment): an append
#                    passes what one segment holds
#   rw2-gps.rw2      the corpus's RW2 stand-in with a GPS position in both copies of its EXIF
#                    (the raw IFD0's GPS directory and the preview JPEG's), as exiftool writes it
#   ../../tiff-refused/bigtiff.tif
#                    a BigTIFF (64-bit offsets), refused clearly; kept apart so that the tool's
#                    run over examples/files reads every file there
# Usage: tools/make-tiff-fixtures.sh [OUT_DIR]   (default examples/files/tiff)
set -euo pipefail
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

standin="$(dirname "$0")/../../shared/corpus/rw2-panasonic-dmc-lx3-stripped.rw2"
if [ -f "$standin" ]; then
    exiftool -q -q -GPSLatitude=35.6586 -GPSLatitudeRef=N -GPSLongitude=139.7454 \
        -GPSLongitudeRef=E -GPSAltitude=25 -GPSAltitudeRef=0 -o "$work/gps.rw2" "$standin"
    cp "$work/gps.rw2" "$out/rw2-gps.rw2"
else
    echo "no $standin: rw2-gps.rw2 not made" >&2
fi

mkdir -p "$out/../../tiff-refused"
convert -size 8x8 xc:red -strip "TIFF64:$out/../../tiff-refused/bigtiff.tif"
echo "made: $(ls "$out" | tr '\n' ' ')"
