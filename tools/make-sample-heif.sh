#!/usr/bin/env bash
# Makes the small HEIF samples under examples/files/heif/ from a 64x48 test pattern, with
# heif-enc (libheif-examples), ImageMagick and exiftool for the metadata:
#   plain.heic      HEIC without EXIF or XMP (edits add the items)
#   exif.heic       HEIC with an EXIF item (camera, time, GPS) and an XMP item (rating, keywords)
#   thumbnail.heic  HEIC with a thumbnail item and an EXIF item
#   rotated.heic    HEIC whose primary image carries irot (ImageMagick, from an oriented JPEG)
#   exif.avif       AVIF with an EXIF item
#   grid.heic       a 256x192 HEIC whose primary item is a grid of 4x3 hidden 64x64 tiles, as
#                   phones write them (tools/make-heif-grid.py), with an EXIF item
# and a CR3 seed of the cr3_blocks fuzz target.
# The fuzz seeds of fuzz/corpus/heif_items are made from these.
set -euo pipefail
cd "$(dirname "$0")/.."
out=examples/files/heif
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 64x48 gradient:red-blue -fill white -draw "rectangle 8,8 24,20" "$work/in.png"
heif-enc -q 30 "$work/in.png" -o "$out/plain.heic"
heif-enc -q 30 "$work/in.png" -o "$out/exif.heic"
heif-enc -q 30 -t 16 "$work/in.png" -o "$out/thumbnail.heic"
# heif-enc 1.15 with aom aborts on this input; ImageMagick encodes the AVIF.
convert "$work/in.png" -quality 30 "$out/exif.avif"
meta=(-Make=Meridel -Model="Sample Camera" -DateTimeOriginal="2024:05:06 07:08:09"
      -GPSLatitude=47.5 -GPSLatitudeRef=N -GPSLongitude=8.25 -GPSLongitudeRef=E)
exiftool -q -overwrite_original "${meta[@]}" -XMP-xmp:Rating=3 -XMP-dc:Subject=meridel \
    "$out/exif.heic"
exiftool -q -overwrite_original "${meta[@]}" "$out/thumbnail.heic" "$out/exif.avif"
convert "$work/in.png" -quality 90 "$work/in.jpg"
exiftool -q -overwrite_original -Orientation#=6 "$work/in.jpg"
heif-enc -q 30 "$work/in.jpg" -o "$out/rotated.heic"
convert -size 256x192 gradient:green-yellow -fill white -draw "circle 128,96 128,40" \
    "$work/wide.png"
convert "$work/wide.png" -crop 64x64 +repage "$work/tile-%02d.png"
for tile in "$work"/tile-*.png; do
    heif-enc -q 30 "$tile" -o "${tile%.png}.heic"
done
python3 tools/make-heif-grid.py "$out/grid.heic" 4 3 "$work"/tile-*.heic
exiftool -q -overwrite_original "${meta[@]}" "$out/grid.heic"
# A seed is the edit selector byte (EXIF and XMP each kept, set or removed) and the file.
mkdir -p fuzz/corpus/heif_items
for f in "$out"/*.heic "$out"/*.avif; do
    for selector in 1 5 8; do
        printf "\\00$selector" | cat - "$f" > "fuzz/corpus/heif_items/$selector-$(basename "$f")"
    done
done
ls -l "$out"

# CR3 seeds for fuzz/corpus/cr3_blocks: ftyp crx, then moov holding the maker box with four CMT
# blocks, each a small TIFF stream made by ImageMagick with exiftool's tags.
mkdir -p fuzz/corpus/cr3_blocks
convert -size 1x1 xc:gray "$work/block.tif"
exiftool -q -overwrite_original -Make=Canon -Model="Stand-in" -ISO=200 -GPSLatitude=1 \
    -GPSLatitudeRef=N "$work/block.tif"
python3 - "$work/block.tif" fuzz/corpus/cr3_blocks/four-blocks.cr3 <<'PY'
import struct, sys
tiff = open(sys.argv[1], 'rb').read()
box = lambda t, p: struct.pack('>I', len(p) + 8) + t + p
maker = bytes.fromhex('85c0b687820f11e08111f4ce462b6a48')
maker += b''.join(box(b'CMT%d' % i, tiff) for i in range(1, 5))
ftyp = box(b'ftyp', b'crx ' + struct.pack('>I', 1) + b'crx isom')
open(sys.argv[2], 'wb').write(ftyp + box(b'moov', box(b'uuid', maker)))
PY
