#!/usr/bin/env bash
# meridel's writes checked with oracles on copies of the sample files and of the corpus:
# exiftool reads the values back after `set`, finds nothing private after `strip` and the source's
# values after `copy-metadata`; `identify -format %#` gives the same pixels and ffmpeg the same
# stream checksums as the original; the source is untouched with -o. A file the hosts refuse to
# write must be refused cleanly: a message naming it, the original as it was, no output and no
# temporary file.
#   cli_oracles.sh MERIDEL SAMPLES_DIR [CORPUS_DIR]      (exit 77: an oracle is missing)
set -u
oracles=(exiftool identify ffmpeg python3)
# shellcheck source=oracle_start.sh
source "$(dirname "$0")/oracle_start.sh"

is_movie() { case "$1" in *.mov | *.mp4 | *.3gp | *.m4v) return 0 ;; esac; return 1; }
# The picture or the streams, whatever the metadata says.
content() {
    if is_movie "$1"; then
        ffmpeg -v error -i "$1" -map 0 -c copy -f md5 - 2>/dev/null
    else
        identify -format '%#\n' "$1" 2>/dev/null | head -n 1
    fi
}

# Checks one written output against its source: content kept, source untouched.
check_write() {  # check_write SOURCE SOURCE_MD5 OUTPUT WHAT
    [ "$(md5sum <"$1")" = "$2" ] || fail "$4: the source changed"
    [ "$(content "$1")" = "$(content "$3")" ] || fail "$4: the picture or streams changed"
}
# A refused write: named, nothing left behind.
check_refusal() {  # check_refusal SOURCE SOURCE_MD5 OUTPUT STDERR WHAT
    [ "$(md5sum <"$1")" = "$2" ] || fail "$5: a refused write changed the source"
    [ ! -e "$3" ] || fail "$5: a refused write left its output"
    grep -qF "$(basename "$1")" "$4" || fail "$5: the refusal does not name the file"
}

src="$work/src"
mkdir -p "$src" "$work/out"
cp "$samples"/* "$src"/ 2>/dev/null
cp "$samples"/png/*.png "$samples"/webp/*.webp "$src"/
rm -f "$src"/README.md

# --- set: the values read back ------------------------------------------------------------
for f in photo.jpg photo.tif photo.dng exif-xmp.png legacy-profile.png lossy.webp exif-xmp.webp \
         movie.mp4 movie.mov; do
    sum=$(md5sum <"$src/$f")
    out="$work/out/set-$f"
    case "$f" in
        *.mp4 | *.mov) args=(--gps -33.5,151.25,12) ;;
        *) args=(--gps -33.5,151.25,-12 --rating 2 --description "Set by meridel"
                 --keywords "one,two words" --orientation 8 --capture-time 2022-01-02T03:04:05) ;;
    esac
    if ! "$tool" set -q "$src/$f" "${args[@]}" -o "$out" >/dev/null 2>"$work/err"; then
        fail "set $f: $(cat "$work/err")"
        continue
    fi
    check_write "$src/$f" "$sum" "$out" "set $f"
    exiftool -j -n -G1 "$out" | python3 -c '
import json, sys
kind = sys.argv[1]
t = json.load(sys.stdin)[0]
errors = []
def want(cond, what):
    if not cond: errors.append(what)
def near(key, value):
    return isinstance(t.get(key), (int, float)) and abs(t[key] - value) < 1e-4
want(near("Composite:GPSLatitude", -33.5), "latitude %r" % t.get("Composite:GPSLatitude"))
want(near("Composite:GPSLongitude", 151.25), "longitude %r" % t.get("Composite:GPSLongitude"))
if kind in ("mp4", "mov"):
    want(near("Composite:GPSAltitude", 12), "altitude %r" % t.get("Composite:GPSAltitude"))
else:
    want(near("GPS:GPSAltitude", 12) and t.get("GPS:GPSAltitudeRef") == 1, "altitude")
    want(t.get("XMP-xmp:Rating") == 2, "rating %r" % t.get("XMP-xmp:Rating"))
    want(t.get("IFD0:Orientation") == 8, "orientation %r" % t.get("IFD0:Orientation"))
    want(t.get("ExifIFD:DateTimeOriginal") == "2022:01:02 03:04:05", "capture time")
if kind not in ("mp4", "mov"):
    want(t.get("XMP-dc:Description") == "Set by meridel", "description")
    want(t.get("XMP-dc:Subject") == ["one", "two words"], "keywords %r" % t.get("XMP-dc:Subject"))
if errors:
    print("; ".join(errors)); sys.exit(1)' "${f##*.}" >"$work/why" || fail "set $f: exiftool reads $(cat "$work/why")"
done

# --- copy-metadata: the destination keeps its picture and gains the source's values ---------
copy_pairs=("$src/photo.dng:$src/photo.tif")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    copy_pairs+=("$corpus/jpeg-gopro-hero6-gps-bodyserial-stripped.jpg:$src/plain.jpg"
                 "$corpus/jpeg-mwg-reconcile-exif-iptc-xmp-synthetic.jpg:$src/plain.jpg")
fi
for pair in "${copy_pairs[@]}"; do
    from="${pair%%:*}"
    to="${pair#*:}"
    sum=$(md5sum <"$to")
    out="$work/out/copy-$(basename "$to")"
    rm -f "$out"  # several sources go into one destination name
    if "$tool" copy-metadata -q "$from" "$to" -o "$out" >/dev/null 2>"$work/err"; then
        check_write "$to" "$sum" "$out" "copy-metadata $(basename "$from")"
        want=$(exiftool -s3 -n -Make -Model -GPSLatitude -Keywords "$from")
        [ -n "$want" ] && [ "$(exiftool -s3 -n -Make -Model -GPSLatitude -Keywords "$out")" = "$want" ] ||
            fail "copy-metadata $(basename "$from"): make, model, position or keywords did not travel"
    else
        fail "copy-metadata $(basename "$from") $(basename "$to"): $(head -c 300 "$work/err")"
        check_refusal "$to" "$sum" "$out" "$work/err" "copy-metadata $(basename "$from")"
    fi
done

# --- strip: nothing private left, in every file the hosts can write --------------------------
inputs=("$src"/photo.* "$src"/raw.* "$src"/*.png "$src"/*.webp "$src"/*.mov "$src"/*.mp4)
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in "$corpus"/* "$corpus"/../corpus-formats/*.png "$corpus"/../corpus-formats/*.webp; do
        [ -e "$f" ] || continue
        case "$f" in *.tsv | *.md) continue ;; esac
        cp "$f" "$work/corpus-$(basename "$f")"
        inputs+=("$work/corpus-$(basename "$f")")
    done
else
    echo "note: no corpus at '$corpus'; strip runs on the sample files only"
fi
stripped=()
refused=0
for f in "${inputs[@]}"; do
    sum=$(md5sum <"$f")
    out="$work/out/strip-$(basename "$f")"
    "$tool" strip -q "$f" -o "$out" >/dev/null 2>"$work/err"
    status=$?
    if [ "$status" -eq 0 ]; then
        check_write "$f" "$sum" "$out" "strip $(basename "$f")"
        stripped+=("$out")
    elif [ "$status" -eq 1 ]; then
        check_refusal "$f" "$sum" "$out" "$work/err" "strip $(basename "$f")"
        refused=$((refused + 1))
    else
        fail "strip $(basename "$f"): exit $status"
    fi
done
if [ "${#stripped[@]}" -gt 0 ]; then
    # Every private class of docs/privacy.md.
    exiftool -j -n -a -G1 "${stripped[@]}" 2>/dev/null |
        python3 "$(dirname "$0")/private_tags.py" >"$work/why" ||
        fail "strip left private data: $(cat "$work/why")"
fi
# The action camera's APP6 segment keeps its settings without the serial and media id items.
gopro="$work/out/strip-corpus-jpeg-gopro-hero6-gps-bodyserial-stripped.jpg"
if [ -e "$gopro" ]; then
    left=$(exiftool -s -G1 -GoPro:CameraSerialNumber -GoPro:MediaUniqueID -GoPro:FirmwareVersion "$gopro")
    case "$left" in
        *CameraSerialNumber* | *MediaUniqueID*) fail "strip left the GoPro serial or media id: $left" ;;
        *"FirmwareVersion"*HD6.01.01.51.00*) ;;
        *) fail "strip lost the GoPro settings segment (FirmwareVersion): $left" ;;
    esac
fi
# Files the hosts write must be stripped, not refused.
for must in photo.jpg photo.tif photo.dng exif-xmp.png exif-xmp.webp movie.mp4 movie.mov \
            android.mp4; do
    [ -e "$work/out/strip-$must" ] || fail "strip $must was refused"
done
echo "strip: ${#stripped[@]} files stripped and checked, $refused refused cleanly by their host"
find "$work" -name '.*.meridel-*' | grep -q . && fail "a temporary file was left behind"

if [ "$failures" -ne 0 ]; then
    echo "$failures oracle case(s) failed"
    exit 1
fi
echo "all oracle cases passed"
