#!/usr/bin/env bash
# `copy-metadata` across families, checked with exiftool and ImageMagick: from each corpus raw,
# TIFF and DNG (and the samples) into a JPEG without metadata, exiftool reads the source's
# DateTimeOriginal, Make, Model, ExposureTime, FNumber, ISO and GPS position in the result, the
# pixels are the destination's, `-validate` finds no warning, and an EXIF thumbnail directory
# carries its resolution tags; each DNG also into a TIFF, which keeps its own image. A copy
# with nothing to copy fails with "nothing to copy" and writes nothing.
#   copy_oracles.sh MERIDEL SAMPLES_DIR [CORPUS_DIR]      (exit 77: an oracle is missing)
set -u
oracles=(exiftool identify python3)
# shellcheck source=oracle_start.sh
source "$(dirname "$0")/oracle_start.sh"
cp "$samples/plain.jpg" "$work/dest.jpg"
pixels=$(identify -format '%#' "$work/dest.jpg")

sources=("$samples/photo.jpg" "$samples/photo.tif" "$samples/photo.dng" "$samples/raw.nef")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in "$corpus"/cr2-* "$corpus"/nef-* "$corpus"/arw-* "$corpus"/rw2-* "$corpus"/dng-* \
        "$corpus"/tiff-* "$corpus"/jpeg-nikon-d70-adobergb-r03-usercomment-stripped.jpg; do
        [ -e "$f" ] && sources+=("$f")
    done
fi

# The source's facts in the result (exiftool), no new validation warning, a thumbnail directory
# with its resolution tags, and the destination's pixels.
check_copy() {
    local f=$1 out=$2 pixels=$3 name
    name=$(basename "$f")
    # One exiftool run reads both: the EXIF readings (a maker note's own copy is not a fact the
    # copy promises), the thumbnail directory and each file's validation warnings.
    exiftool -j -n -a -G1 -validate -warning -EXIF:all "$f" "$out" >"$work/both.json" 2>/dev/null
    python3 - "$work/both.json" >"$work/why" <<'PY' || fail "copy-metadata $name into $(basename "$out"): $(cat "$work/why")"
import json, sys
src, got = json.load(open(sys.argv[1]))
errors = []
def first(tags, name):
    for group in ("IFD0", "ExifIFD", "GPS"):
        if group + ":" + name in tags:
            return tags[group + ":" + name]
    return None
for tag in ("DateTimeOriginal", "Make", "Model", "ExposureTime", "FNumber", "ISO",
            "GPSLatitude", "GPSLatitudeRef", "GPSLongitude", "GPSLongitudeRef"):
    want = first(src, tag)
    if want is not None and first(got, tag) != want:
        errors.append("%s %r, the source has %r" % (tag, first(got, tag), want))
if "IFD1:ThumbnailLength" in got:
    for tag in ("XResolution", "YResolution", "ResolutionUnit"):
        if "IFD1:" + tag not in got:
            errors.append("a thumbnail directory without " + tag)
# No new warning: the source's own (its values as written) travel with them, and a maker note
# copied as the camera wrote it may be out of the standard.
def warnings(tags):
    return [str(v) for k, v in tags.items() if k.split(":")[-1].startswith("Warning")]
had = set(warnings(src))
# exiftool asks TIFF files for a GPS processing method, which a copied fix without one (and
# exiftool's own GPS writes) does not have.
bad = [w for w in warnings(got) if w not in had and "MakerNotes" not in w
       and "Non-standard" not in w
       and w != "Missing required TIFF GPS tag 0x001b GPSProcessingMethod"]
if bad:
    errors.append("validate: %s" % bad)
if errors:
    print("; ".join(errors))
    sys.exit(1)
PY
    [ "$(identify -format '%#' "$out")" = "$pixels" ] || fail "copy-metadata $name: pixels changed"
}

copied=0
for f in "${sources[@]}"; do
    name=$(basename "$f")
    out="$work/out-$name.jpg"
    if ! "$tool" copy-metadata -q "$f" "$work/dest.jpg" -o "$out" >/dev/null 2>"$work/err"; then
        fail "copy-metadata $name: $(head -c 300 "$work/err")"
        continue
    fi
    copied=$((copied + 1))
    check_copy "$f" "$out" "$pixels"
done

# Within the TIFF family: a DNG's sub-images (its raw data and previews) never travel into a
# TIFF, which keeps its own image.
cp "$samples/photo.tif" "$work/dest.tif"
tiff_pixels=$(identify -format '%#' "$work/dest.tif")
tiff_shown=$(exiftool -s3 -n -Orientation -DNGVersion "$work/dest.tif")
for f in "${sources[@]}"; do
    case "$f" in *.dng) ;; *) continue ;; esac
    name=$(basename "$f")
    out="$work/out-$name.tif"
    if ! "$tool" copy-metadata -q "$f" "$work/dest.tif" -o "$out" >/dev/null 2>"$work/err"; then
        fail "copy-metadata $name into a TIFF: $(head -c 300 "$work/err")"
        continue
    fi
    check_copy "$f" "$out" "$tiff_pixels"
    [ "$(exiftool -s3 -n -Orientation -DNGVersion "$out")" = "$tiff_shown" ] ||
        fail "copy-metadata $name into a TIFF: its orientation changed or it became a DNG"
done

# Into PNG, WebP and HEIC from a JPEG with a colour profile and IPTC: the copy succeeds, the
# camera and rating travel, the pixels and the colour profile stay the destination's (none, or
# its own), since those containers take neither the source's profile nor an IPTC block.
icc_source=""
[ -n "$corpus" ] && icc_source=$(ls "$corpus"/*adobergb-icc*.jpg 2>/dev/null | head -n 1)
profile_md5() { exiftool -b -ICC_Profile "$1" 2>/dev/null | md5sum | cut -d' ' -f1; }
if [ -n "$icc_source" ]; then
    block_dests=("$samples/png/plain.png" "$samples/webp/lossy.webp" "$samples/heif/plain.heic")
    srgb=/usr/share/color/icc/ghostscript/srgb.icc
    if [ -e "$srgb" ] && exiftool -q -o "$work/own-profile.png" "-ICC_Profile<=$srgb" \
        "$samples/png/plain.png" >/dev/null 2>&1; then
        block_dests+=("$work/own-profile.png")
    fi
    [ "$(profile_md5 "$icc_source")" != "$(profile_md5 "$samples/png/plain.png")" ] ||
        fail "the ICC source has no profile to leave out"
    for dest in "${block_dests[@]}"; do
        name=$(basename "$dest")
        out="$work/icc-out-$name"
        if ! "$tool" copy-metadata -q "$icc_source" "$dest" -o "$out" >/dev/null 2>"$work/err"; then
            fail "copy-metadata into $name: $(head -c 300 "$work/err")"
            continue
        fi
        copied=$((copied + 1))
        got=$(exiftool -s3 -Model -XMP:Rating "$out" 2>/dev/null | tr '\n' ' ')
        want=$(exiftool -s3 -Model -XMP:Rating "$icc_source" 2>/dev/null | tr '\n' ' ')
        [ "$got" = "$want" ] || fail "copy-metadata into $name: Model and Rating '$got', want '$want'"
        [ "$(profile_md5 "$out")" = "$(profile_md5 "$dest")" ] ||
            fail "copy-metadata into $name: the colour profile is not the destination's"
        [ "$(identify -format '%#' "$out" 2>/dev/null)" = "$(identify -format '%#' "$dest" 2>/dev/null)" ] ||
            fail "copy-metadata into $name: pixels changed"
    done
fi

# Nothing to copy: a failure, and no output.
if "$tool" copy-metadata -q "$samples/plain.jpg" "$work/dest.jpg" -o "$work/none.jpg" \
    >/dev/null 2>"$work/err"; then
    fail "copy-metadata with nothing to copy succeeded"
fi
grep -q "nothing to copy from" "$work/err" || fail "no 'nothing to copy' message: $(cat "$work/err")"
[ ! -e "$work/none.jpg" ] || fail "copy-metadata with nothing to copy wrote a file"

if [ "$failures" -ne 0 ]; then
    echo "$failures copy oracle case(s) failed"
    exit 1
fi
echo "copy oracles: $copied copies checked"
