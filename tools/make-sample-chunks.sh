#!/usr/bin/env bash
# Makes the small PNG and WebP samples of the chunk layers from a synthetic 16x12 picture
# (ImageMagick), encoded with cwebp and given metadata with exiftool:
#   png/plain.png            no metadata chunk at all (no text, no time)
#   png/exif-xmp.png         eXIf (Make Meridel, Model PNG-1, DateTimeOriginal 2024:05:06
#                            07:08:09, GPS 48.5 N 2.25 E), iTXt XMP (Rating 3, subject one, two),
#                            tEXt "Creation Time" 2024:05:06 07:08:09, all before IDAT
#   png/legacy-profile.png   ImageMagick's legacy zTXt "Raw profile type app1" (EXIF: Make
#                            Meridel, Model Legacy, DateTimeOriginal 2023:01:02 03:04:05) and
#                            "Raw profile type xmp" (Rating 4), from a JPEG that held them
#   webp/lossy.webp          simple lossy file: one VP8 chunk
#   webp/lossless-alpha.webp simple lossless file with transparency: one VP8L chunk
#   webp/exif-xmp.webp       lossy.webp with EXIF (Make Meridel, Model WEBP-1, DateTimeOriginal
#                            2022:03:04 05:06:07) and XMP (Rating 2) chunks and their VP8X
# The fuzz seeds of fuzz/corpus/png_chunks and fuzz/corpus/webp_chunks are made from these.
set -euo pipefail
cd "$(dirname "$0")/.."
png=examples/files/png
webp=examples/files/webp
mkdir -p "$png" "$webp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No date:create/modify texts and no tIME chunk, so reruns give the same bytes.
plain=(-define png:exclude-chunks=date,time)
et() { exiftool -q -overwrite_original "$@"; }

convert -size 16x12 gradient:red-blue -strip "${plain[@]}" "$png/plain.png"

cp "$png/plain.png" "$png/exif-xmp.png"
et -EXIF:Make=Meridel -EXIF:Model=PNG-1 -EXIF:DateTimeOriginal="2024:05:06 07:08:09" \
   -GPSLatitude=48.5 -GPSLatitudeRef=N -GPSLongitude=2.25 -GPSLongitudeRef=E \
   -XMP:Rating=3 -XMP:Subject=one -XMP:Subject=two -PNG:CreationTime="2024:05:06 07:08:09" \
   "$png/exif-xmp.png"

convert -size 16x12 gradient:red-blue -quality 90 "$work/src.jpg"
et -EXIF:Make=Meridel -EXIF:Model=Legacy -EXIF:DateTimeOriginal="2023:01:02 03:04:05" \
   -XMP:Rating=4 "$work/src.jpg"
exiftool -b -EXIF "$work/src.jpg" > "$work/exif.bin"
{ printf 'Exif\0\0'; cat "$work/exif.bin"; } > "$work/app1.bin"
# A profile ImageMagick does not know by name goes into a raw-profile text chunk.
convert "$work/src.jpg" "${plain[@]},eXIf" -profile "APP1:$work/app1.bin" "$png/legacy-profile.png"

cwebp -quiet -q 75 "$png/plain.png" -o "$webp/lossy.webp"
convert -size 16x12 gradient:red-none -strip "${plain[@]}" "$work/alpha.png"
cwebp -quiet -lossless "$work/alpha.png" -o "$webp/lossless-alpha.webp"
cp "$webp/lossy.webp" "$webp/exif-xmp.webp"
et -EXIF:Make=Meridel -EXIF:Model=WEBP-1 -EXIF:DateTimeOriginal="2022:03:04 05:06:07" \
   -XMP:Rating=2 "$webp/exif-xmp.webp"

mkdir -p fuzz/corpus/png_chunks fuzz/corpus/webp_chunks
cp "$png"/*.png fuzz/corpus/png_chunks/
cp "$webp"/*.webp fuzz/corpus/webp_chunks/
ls -l "$png" "$webp"
