#!/usr/bin/env bash
# Makes the project's own small sample files in examples/files/ (committed; rerun to rebuild them).
#
# Every file starts from a tiny synthetic picture or movie and gets exactly the metadata the tests
# read, written with exiftool. Nothing comes from another file. How each one is made:
#
#   plain.jpg    convert -size 32x24 gradient + a drawn circle, -strip. Only the JFIF APP0 segment
#                ImageMagick always writes; no EXIF, IPTC, XMP, ICC or comment.
#   photo.jpg    plain.jpg's picture, then exiftool writes: IFD0 Make/Model/Software/Artist/Copyright/
#                Orientation 6/ImageDescription/ModifyDate; EXIF DateTimeOriginal/CreateDate with
#                sub-seconds and offsets, exposure (1/250 s, f/5.6, ISO 200, 35 mm, -2/3 EV, flash
#                16), BodySerialNumber, CameraOwnerName, LensModel, LensSerialNumber, UserComment;
#                GPS version, position 48.858370 N 2.294481 E, altitude 35.5 m above sea level,
#                UTC time stamp, image direction, map datum; an 8x6 JPEG thumbnail in IFD1;
#                IPTC Keywords, Caption-Abstract, By-line (UTF-8); XMP xmp:Rating 4, dc:subject,
#                dc:description, dc:creator, MWG face regions with applied dimensions 32x24,
#                MWG collections, Iptc4xmpExt:LocationCreated; a COM comment.
#   photo.tif    the same picture as an uncompressed RGB TIFF, with IFD0 identity, EXIF, GPS
#                (34.05 S 151.2 E, 12 m below sea level), orientation 1 and XMP (rating, keywords,
#                description, one region) in IFD0's XMLPacket.
#   photo.dng    photo.tif's picture with DNGVersion 1.4, DNGBackwardVersion 1.1, UniqueCameraModel,
#                CameraSerialNumber, ColorMatrix1, CalibrationIlluminant1, AsShotNeutral and EXIF/
#                GPS/XMP. It is a TIFF that carries the DNG tags: its image is RGB, not CFA or
#                LinearRaw data, and it has no raw sub-IFD, no DNGPrivateData and no maker note.
#   raw.nef      an uncompressed RGB TIFF with Make "NIKON CORPORATION", Model "NIKON D70", EXIF,
#                GPS, and a maker note built byte by byte below (Nikon type 3 layout: "Nikon\0",
#                version 2.10, its own big-endian TIFF header, tags MakerNoteVersion, ISO, Quality
#                "FINE", SerialNumber "7654321"). Not a real NEF: no raw sub-IFD, no preview, no
#                encrypted blocks; exiftool reads it as NEF by its name and make.
#   movie.mov    ffmpeg testsrc 64x48, 10 fps, 0.5 s, H.264, with a 0.5 s 440 Hz AAC sound track,
#                QuickTime container (mdat before moov); then exiftool writes mvhd/tkhd/mdhd times
#                (2021-06-15 12:30:45 UTC), Keys GPSCoordinates (ISO 6709 key: +48.8584+002.2945
#                +35.500/), CreationDate 2021-06-15T14:30:45+02:00, Make, Model, UserRating 4
#                (turned from exiftool's text into a float32 below, as cameras store it),
#                LocationName, and XMP (xmp:Rating 4, dc:description, dc:subject) in udta/XMP_.
#   movie.mp4    the same streams in an MP4 (isom); then exiftool writes the mvhd times, a 3GPP loci
#                box (name "Sample Place", role shooting, 48.85837 N 2.29448 E, 35.5 m, body earth,
#                notes), the urat star rating 40 (tenths of a star: 4 stars), and XMP
#                (xmp:Rating 4, dc:description) in the XMP uuid box.
#   android.mp4  the same streams in an MP4; then exiftool writes the mvhd times, the udta ©xyz text
#                (+51.5007-000.1246+12.000/, as Android phones store it) and the Keys
#                com.android.version "11". No loci, no location key, no XMP.
#
# Byte-stable: ffmpeg runs with -map_metadata -1 -fflags +bitexact -flags +bitexact and one
# thread; ImageMagick pictures carry no dates (-strip); exiftool is given every date it writes and
# edits with -overwrite_original. A rerun with the same tool versions gives identical files
# (checked with sha1sum below). Tools: ImageMagick 6.9, ffmpeg 5.1, exiftool 12.57, python3.
set -euo pipefail

cd "$(dirname "$0")/.."
OUT=examples/files
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

et() { exiftool -q -q -overwrite_original -m "$@"; }

# ---- the picture: 32x24, a gradient with a circle so the pixels are not trivial ----
convert -size 32x24 gradient:#d04020-#2040c0 -fill '#f0e040' -draw 'circle 11,12 11,5' \
    -strip -quality 85 -sampling-factor 2x2 "$WORK/base.jpg"
convert -size 8x6 gradient:#d04020-#2040c0 -strip -quality 80 "$WORK/thumb.jpg"
convert "$WORK/base.jpg" -strip -compress none -depth 8 "$WORK/base.tif"

# ---- plain.jpg ----
cp "$WORK/base.jpg" "$OUT/plain.jpg"

# ---- photo.jpg ----
cp "$WORK/base.jpg" "$WORK/photo.jpg"
et -n "$WORK/photo.jpg" \
    -IFD0:Make='Samplecam' -IFD0:Model='SC-1' -IFD0:Software='make-samples' \
    -IFD0:Artist='Ann Example' -IFD0:Copyright='(c) 2021 Ann Example' \
    -IFD0:Orientation=6 -IFD0:ImageDescription='A small test picture' \
    -IFD0:ModifyDate='2021:06:16 09:00:00' -IFD0:XResolution=72 -IFD0:YResolution=72 \
    -IFD0:ResolutionUnit=2 -IFD0:YCbCrPositioning=1 \
    -ExifIFD:DateTimeOriginal='2021:06:15 14:30:45' -ExifIFD:CreateDate='2021:06:15 14:30:45' \
    -ExifIFD:SubSecTimeOriginal=120 -ExifIFD:OffsetTimeOriginal='+02:00' \
    -ExifIFD:OffsetTime='+02:00' \
    -ExifIFD:ExposureTime=0.004 -ExifIFD:FNumber=5.6 -ExifIFD:ISO=200 \
    -ExifIFD:FocalLength=35 -ExifIFD:ExposureCompensation=-0.6666666667 -ExifIFD:Flash=16 \
    -ExifIFD:WhiteBalance=0 -ExifIFD:ExposureProgram=3 -ExifIFD:MeteringMode=5 \
    -ExifIFD:ColorSpace=1 -ExifIFD:ExifImageWidth=32 -ExifIFD:ExifImageHeight=24 \
    -ExifIFD:SerialNumber='SC1-0004711' -ExifIFD:OwnerName='Ann Example' \
    -ExifIFD:LensModel='Sample 35mm F2' -ExifIFD:LensSerialNumber='LS-220' \
    -ExifIFD:UserComment='sample user comment' \
    -GPS:GPSVersionID='2 3 0 0' -GPS:GPSLatitude=48.85837 -GPS:GPSLatitudeRef=N \
    -GPS:GPSLongitude=2.294481 -GPS:GPSLongitudeRef=E -GPS:GPSAltitude=35.5 \
    -GPS:GPSAltitudeRef=0 -GPS:GPSTimeStamp='12:30:45' -GPS:GPSDateStamp='2021:06:15' \
    -GPS:GPSImgDirection=123.5 -GPS:GPSImgDirectionRef=T -GPS:GPSMapDatum='WGS-84' \
    "-ThumbnailImage<=$WORK/thumb.jpg" \
    -IPTC:CodedCharacterSet=UTF8 -IPTC:Keywords=alpha -IPTC:Keywords=beta \
    -IPTC:Keywords='gamma delta' -IPTC:Caption-Abstract='A small test picture' \
    -IPTC:By-line='Ann Example' \
    -XMP-xmp:Rating=4 -XMP-dc:Subject=alpha -XMP-dc:Subject=beta -XMP-dc:Subject='gamma delta' \
    -XMP-dc:Description='A small test picture' -XMP-dc:Creator='Ann Example' \
    '-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=32,H=24,Unit=pixel},RegionList=[{Area={X=0.25,Y=0.5,W=0.2,H=0.3,Unit=normalized},Name=Ann,Type=Face},{Area={X=0.7,Y=0.4,W=0.15,H=0.25,Unit=normalized},Name=Rex,Type=Pet}]}' \
    '-XMP-mwg-coll:Collections={CollectionName=Trips,CollectionURI=urn:example:trips}' \
    '-XMP-iptcExt:LocationCreated={City=Paris,CountryName=France,Sublocation=Champ de Mars}' \
    -File:Comment='sample comment'
cp "$WORK/photo.jpg" "$OUT/photo.jpg"

# ---- photo.tif ----
cp "$WORK/base.tif" "$WORK/photo.tif"
et -n "$WORK/photo.tif" \
    -IFD0:Make='Samplecam' -IFD0:Model='SC-2' -IFD0:Artist='Ben Example' \
    -IFD0:Orientation=1 -IFD0:ImageDescription='A small test TIFF' \
    -IFD0:ModifyDate='2020:02:03 04:05:06' -IFD0:XResolution=300 -IFD0:YResolution=300 \
    -IFD0:ResolutionUnit=2 -ExifIFD:ComponentsConfiguration= \
    -ExifIFD:DateTimeOriginal='2020:02:01 10:20:30' -ExifIFD:CreateDate='2020:02:01 10:20:30' \
    -ExifIFD:ExposureTime=0.01 -ExifIFD:FNumber=8 -ExifIFD:ISO=100 -ExifIFD:FocalLength=50 \
    -ExifIFD:SerialNumber='SC2-42' -ExifIFD:OwnerName='Ben Example' \
    -GPS:GPSVersionID='2 2 0 0' -GPS:GPSLatitude=34.05 -GPS:GPSLatitudeRef=S \
    -GPS:GPSLongitude=151.2 -GPS:GPSLongitudeRef=E -GPS:GPSAltitude=12 -GPS:GPSAltitudeRef=1 \
    -GPS:GPSTimeStamp='00:20:30' -GPS:GPSDateStamp='2020:02:01' -GPS:GPSProcessingMethod=GPS \
    -XMP-xmp:Rating=2 -XMP-dc:Subject=tiff -XMP-dc:Subject=sample \
    -XMP-dc:Description='A small test TIFF' \
    '-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=32,H=24,Unit=pixel},RegionList=[{Area={X=0.5,Y=0.5,W=0.4,H=0.4,Unit=normalized},Name=Ben,Type=Face}]}'
cp "$WORK/photo.tif" "$OUT/photo.tif"

# ---- photo.dng ----
cp "$WORK/base.tif" "$WORK/photo.dng"
et -n "$WORK/photo.dng" \
    -IFD0:DNGVersion='1 4 0 0' -IFD0:DNGBackwardVersion='1 1 0 0' \
    -IFD0:UniqueCameraModel='Samplecam SC-3' -IFD0:CameraSerialNumber='SC3-9' \
    -IFD0:Make='Samplecam' -IFD0:Model='SC-3' -IFD0:Orientation=8 \
    -IFD0:ModifyDate='2019:07:08 09:10:11' \
    -ExifIFD:DateTimeOriginal='2019:07:08 09:10:11' -ExifIFD:ExposureTime=0.002 \
    -ExifIFD:FNumber=2.8 -ExifIFD:ISO=400 -ExifIFD:SerialNumber='SC3-9' \
    -GPS:GPSVersionID='2 2 0 0' -GPS:GPSLatitude=40.7 -GPS:GPSLatitudeRef=N \
    -GPS:GPSLongitude=74.0 -GPS:GPSLongitudeRef=W -GPS:GPSAltitude=10 -GPS:GPSAltitudeRef=0 \
    -XMP-xmp:Rating=5 -XMP-dc:Description='A small DNG-like file'
# The colour tags are written once the file carries DNGVersion (exiftool writes them only then).
et -n "$WORK/photo.dng" \
    -IFD0:ColorMatrix1='0.9 -0.3 -0.1 -0.4 1.2 0.2 -0.1 0.2 0.6' -IFD0:CalibrationIlluminant1=21 \
    -IFD0:AsShotNeutral='0.5 1 0.7'
cp "$WORK/photo.dng" "$OUT/photo.dng"

# ---- raw.nef: a TIFF with a Nikon type 3 maker note, built here byte by byte ----
python3 - "$WORK/makernote.bin" <<'PY'
import struct, sys

def ifd(entries, start):
    """One big-endian IFD at offset start of its TIFF header; values over 4 bytes follow it."""
    out = struct.pack(">H", len(entries))
    data = b""
    data_at = start + 2 + 12 * len(entries) + 4
    for tag, typ, count, value in entries:
        if len(value) <= 4:
            out += struct.pack(">HHI", tag, typ, count) + value.ljust(4, b"\0")
        else:
            out += struct.pack(">HHII", tag, typ, count, data_at + len(data))
            data += value + (b"\0" if len(value) % 2 else b"")
    return out + b"\0\0\0\0" + data

entries = [
    (0x0001, 7, 4, b"0210"),                     # MakerNoteVersion
    (0x0002, 3, 2, struct.pack(">HH", 0, 200)),  # ISO
    (0x0004, 2, 5, b"FINE\0"),                   # Quality
    (0x001D, 2, 8, b"7654321\0"),                # SerialNumber
]
note = b"Nikon\0\x02\x10\0\0" + b"MM\0\x2a\0\0\0\x08" + ifd(entries, 8)
open(sys.argv[1], "wb").write(note)
PY
cp "$WORK/base.tif" "$WORK/raw.nef"
et -n "$WORK/raw.nef" \
    -IFD0:Make='NIKON CORPORATION' -IFD0:Model='NIKON D70' -IFD0:Orientation=1 \
    -IFD0:ModifyDate='2018:03:04 05:06:07' \
    -ExifIFD:DateTimeOriginal='2018:03:04 05:06:07' -ExifIFD:ExposureTime=0.008 \
    -ExifIFD:FNumber=4 -ExifIFD:ISO=200 -ExifIFD:FocalLength=18 \
    -GPS:GPSVersionID='2 2 0 0' -GPS:GPSLatitude=35.6586 -GPS:GPSLatitudeRef=N \
    -GPS:GPSLongitude=139.7454 -GPS:GPSLongitudeRef=E -GPS:GPSAltitude=40 -GPS:GPSAltitudeRef=0
et "$WORK/raw.nef" "-MakerNotes<=$WORK/makernote.bin"
cp "$WORK/raw.nef" "$OUT/raw.nef"

# ---- the movies: five frames of testsrc and half a second of a tone ----
movie() {  # movie FORMAT OUTPUT
    ffmpeg -nostdin -hide_banner -v error -y \
        -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=8000 \
        -t 0.5 -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p \
        -c:a aac -b:a 16k -ac 1 -map_metadata -1 -fflags +bitexact -flags +bitexact \
        -f "$1" "$2"
}
MOVIE_TIMES=(-QuickTime:CreateDate='2021:06:15 12:30:45' -QuickTime:ModifyDate='2021:06:15 12:30:45'
    -Track:all:TrackCreateDate='2021:06:15 12:30:45' -Track:all:TrackModifyDate='2021:06:15 12:30:45'
    -Track:all:MediaCreateDate='2021:06:15 12:30:45' -Track:all:MediaModifyDate='2021:06:15 12:30:45')

# movie.mov
movie mov "$WORK/movie.mov"
et "$WORK/movie.mov" "${MOVIE_TIMES[@]}" \
    -Keys:GPSCoordinates='48.8584, 2.2945, 35.5' -Keys:CreationDate='2021:06:15 14:30:45+02:00' \
    -Keys:Make='Samplecam' -Keys:Model='SC-M' -Keys:UserRating=4.00 \
    -Keys:LocationName='Champ de Mars' \
    -XMP-xmp:Rating=4 -XMP-dc:Description='A small test movie' -XMP-dc:Subject=movie \
    -XMP-dc:Subject=sample
# exiftool stores the rating key as UTF-8 text; a camera stores a float. The four text bytes
# "4.00" become a big-endian float32 4.0 with data type 23, in place (same size, so no chunk
# offset moves).
python3 - "$WORK/movie.mov" <<'PY'
import struct, sys
path = sys.argv[1]
data = open(path, "rb").read()
text = b"data" + struct.pack(">II", 1, 0) + b"4.00"
assert data.count(text) == 1, "rating key text not found once"
data = data.replace(text, b"data" + struct.pack(">II", 23, 0) + struct.pack(">f", 4.0))
open(path, "wb").write(data)
PY
cp "$WORK/movie.mov" "$OUT/movie.mov"

# movie.mp4
movie mp4 "$WORK/movie.mp4"
et "$WORK/movie.mp4" "${MOVIE_TIMES[@]}" \
    -UserData:LocationInformation='Sample Place Role=shooting Lat=48.85837 Lon=2.29448 Alt=35.5 Body=earth Notes=sample notes' \
    -UserData:UserRating=40 \
    -XMP-xmp:Rating=4 -XMP-dc:Description='A small test MP4'
cp "$WORK/movie.mp4" "$OUT/movie.mp4"

# android.mp4
movie mp4 "$WORK/android.mp4"
et "$WORK/android.mp4" "${MOVIE_TIMES[@]}" \
    -UserData:GPSCoordinates='51.5007, -0.1246, 12' -Keys:AndroidVersion=11
cp "$WORK/android.mp4" "$OUT/android.mp4"

(cd "$OUT" && sha1sum plain.jpg photo.jpg photo.tif photo.dng raw.nef movie.mov movie.mp4 android.mp4)
