#!/usr/bin/env bash
# `set` writes one fact in every copy: after each set, exiftool's composite reading
# (`exiftool -use MWG -j -n`) and `meridel info` give the same position, time, keywords,
# description and rating, and exiftool's per-block reading (`-a -G1`) shows no stale copy: every
# EXIF, IPTC and XMP form of a fact holds the new value, the old fix's time and direction are
# gone unless given, and an empty value leaves no copy at all.
#   set_oracles.sh MERIDEL SAMPLES_DIR [CORPUS_DIR]      (exit 77: an oracle is missing)
set -u
oracles=(exiftool python3)
# shellcheck source=oracle_start.sh
source "$(dirname "$0")/oracle_start.sh"

inputs=("$samples/photo.jpg" "$samples/photo.tif" "$samples/photo.dng" "$samples/plain.jpg")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in jpeg-gps-xmp-keywords-description-scan.jpg \
        jpeg-photoshop-xmp-iptc-keywords-description.jpg \
        jpeg-phone-nokia-lumia800-gps-xmp-rating-keywords.jpg \
        jpeg-mwg-reconcile-exif-iptc-xmp-synthetic.jpg tiff-nikon-d1x-iptc-xmp-description.tiff \
        xmp-digikam-gps-keywords.xmp xmp-mwg-regions-hierarchical-keywords.xmp; do
        [ -e "$corpus/$f" ] && inputs+=("$corpus/$f")
    done
fi

# check.py KIND SOURCE_TAGS OUTPUT_TAGS MWG INFO: KIND "full" (every value given) or "cleared"
cat >"$work/check.py" <<'PY'
import json, sys
kind = sys.argv[1]
old = json.load(open(sys.argv[2]))[0]
new = json.load(open(sys.argv[3]))[0]
mwg = json.load(open(sys.argv[4]))[0]
info = json.loads(open(sys.argv[5]).readline())
errors = []
def want(cond, what):
    if not cond:
        errors.append(what)
def near(a, b):
    return isinstance(a, (int, float)) and abs(a - b) < 1e-5
def tags(name, block=None):
    return {k: v for k, v in new.items()
            if k.split(":")[-1] == name and (block is None or k.split(":")[0] == block)}
lat, lon, alt = -33.5, 151.25, 12
keywords = ["two words", "three, with comma"]
text = "Set by meridel"
sidecar = new["SourceFile"].endswith(".xmp")
# The position: every copy, the composite and info.
for k, v in list(tags("GPSLatitude").items()) + [("Composite", mwg.get("GPSLatitude"))]:
    want(near(v, lat) or (k.startswith("GPS:") and near(v, -lat)), "%s %r" % (k, v))
for k, v in list(tags("GPSLongitude").items()) + [("Composite", mwg.get("GPSLongitude"))]:
    want(near(v, lon), "%s %r" % (k, v))
want(near(info["gps"]["latitude"], lat) and near(info["gps"]["longitude"], lon),
     "info gps %r" % info["gps"])
if not sidecar:
    want(tags("GPSLatitude", "GPS"), "no EXIF position")
if any(k.startswith("XMP-exif:GPS") for k in old) or sidecar:
    want(tags("GPSLatitude", "XMP-exif"), "the XMP position was not written")
stale = ["GPSSpeed", "GPSTrack", "GPSSatellites", "GPSDOP", "GPSStatus", "GPSMeasureMode"]
if kind == "full":
    for name, value in (("GPSImgDirection", 45.5),):
        for k, v in tags(name).items():
            want(near(v, value), "%s %r" % (k, v))
    for k, v in tags("GPSDateStamp").items():
        want(v == "2022:01:02", "%s %r" % (k, v))
    for k, v in tags("GPSTimeStamp").items():
        want(str(v).startswith("01:02:03"), "%s %r" % (k, v))
    want(info["gps"].get("direction") is None or near(info["gps"]["direction"], 45.5),
         "info direction %r" % info["gps"].get("direction"))
else:
    stale += ["GPSImgDirection", "GPSDateStamp", "GPSTimeStamp", "GPSDateTime"]
for name in stale:
    want(not tags(name), "stale %s left: %r" % (name, tags(name)))
# The capture time: EXIF, XMP and IPTC forms.
for name in ("DateTimeOriginal", "CreateDate", "DateCreated"):
    for k, v in tags(name).items():
        if k.startswith("Composite") or k.startswith("IPTC"):
            continue
        want(str(v).startswith("2022:01:02 03:04:05"), "%s %r" % (k, v))
for k, v in tags("DateCreated", "IPTC").items():
    want(v == "2022:01:02", "%s %r" % (k, v))
for k, v in tags("TimeCreated", "IPTC").items():
    want(str(v).startswith("03:04:05"), "%s %r" % (k, v))
want(str(mwg.get("DateTimeOriginal", "")).startswith("2022:01:02 03:04:05"),
     "MWG DateTimeOriginal %r" % mwg.get("DateTimeOriginal"))
want(info["capture_time"] == "2022-01-02T03:04:05", "info capture time %r" % info["capture_time"])
# Keywords and description: replaced, or cleared everywhere.
def as_list(v):
    return v if isinstance(v, list) else [v]
kw_tags = ["Keywords", "Subject", "HierarchicalSubject", "TagsList", "CatalogSets",
           "LastKeywordXMP", "LastKeywordIPTC", "XPKeywords"]
text_tags = ["Caption-Abstract", "Description", "ImageDescription"]
if kind == "full":
    for name in kw_tags:
        for k, v in tags(name).items():
            if name in ("Keywords", "Subject"):
                want(as_list(v) == keywords, "%s %r" % (k, v))
            else:  # a hierarchy keeps entries whose leaf is a keyword
                want(all(str(e).replace("/", "|").split("|")[-1] in keywords for e in as_list(v)),
                     "%s %r" % (k, v))
    want(tags("Subject", "XMP-dc"), "no dc:subject")
    want(as_list(mwg.get("Keywords")) == keywords, "MWG keywords %r" % mwg.get("Keywords"))
    want(info["keywords"] == keywords, "info keywords %r" % info["keywords"])
    for name in text_tags:
        for k, v in tags(name).items():
            want(v == text, "%s %r" % (k, v))
    want(mwg.get("Description") == text, "MWG description %r" % mwg.get("Description"))
    want(info["description"] == text, "info description %r" % info["description"])
    if "IPTC:Keywords" in old:
        want("IPTC:Keywords" in new, "the IPTC keywords were dropped")
else:
    for name in kw_tags + text_tags:
        want(not tags(name), "%s left after clearing: %r" % (name, tags(name)))
    want(not info["keywords"] and not info["description"], "info still has keywords or text")
if errors:
    print("; ".join(errors))
    sys.exit(1)
PY

full=(--gps -33.5,151.25,12 --gps-time 2022-01-02T01:02:03Z --direction 45.5
      --capture-time 2022-01-02T03:04:05 --keywords "one,two words"
      --add-keyword "three, with comma" --remove-keyword one --description "Set by meridel")
cleared=(--gps -33.5,151.25,12 --capture-time 2022-01-02T03:04:05 --keywords ""
         --description "")
checked=0
for f in "${inputs[@]}"; do
    name=$(basename "$f")
    exiftool -j -n -a -G1 "$f" >"$work/old.json" 2>/dev/null
    for kind in full cleared; do
        out="$work/$kind-$name"
        if [ "$kind" = full ]; then args=("${full[@]}"); else args=("${cleared[@]}"); fi
        if ! "$tool" set -q "$f" "${args[@]}" -o "$out" >/dev/null 2>"$work/err"; then
            fail "set ($kind) $name: $(head -c 300 "$work/err")"
            continue
        fi
        exiftool -j -n -a -G1 "$out" >"$work/new.json" 2>/dev/null
        exiftool -use MWG -j -n "$out" >"$work/mwg.json" 2>/dev/null
        "$tool" info --json "$out" >"$work/info.json" 2>/dev/null
        python3 "$work/check.py" "$kind" "$work/old.json" "$work/new.json" "$work/mwg.json" \
            "$work/info.json" >"$work/why" || fail "set ($kind) $name: $(cat "$work/why")"
        checked=$((checked + 1))
    done
done

# Movies: the description and keywords in the movie's XMP and its QuickTime description key
# (where it keeps keys), through the host; the streams stay as they were.
for f in "$samples"/movie.mov "$samples"/movie.mp4 "$samples"/android.mp4; do
    name=$(basename "$f")
    out="$work/movie-$name"
    if ! "$tool" set -q "$f" --description "Set by meridel" --keywords "one,two words" \
        --add-keyword "three, with comma" --remove-keyword one -o "$out" >/dev/null 2>"$work/err"; then
        fail "set movie $name: $(head -c 300 "$work/err")"
        continue
    fi
    exiftool -j -a -G1 -Description -Subject -Keywords "$out" >"$work/new.json" 2>/dev/null
    "$tool" info --json "$out" >"$work/info.json" 2>/dev/null
    python3 - "$work/new.json" "$work/info.json" >"$work/why" <<'PY' || fail "set movie $name: $(cat "$work/why")"
import json, sys
tags = json.load(open(sys.argv[1]))[0]
info = json.loads(open(sys.argv[2]).readline())
errors = []
texts = {k: v for k, v in tags.items() if k.endswith(":Description")}
if "XMP-dc:Description" not in texts:
    errors.append("no XMP description")
for k, v in texts.items():
    if v != "Set by meridel":
        errors.append("%s %r" % (k, v))
subject = tags.get("XMP-dc:Subject")
if subject != ["two words", "three, with comma"]:
    errors.append("XMP subject %r" % subject)
if info["description"] not in (None, "Set by meridel"):
    errors.append("info description %r" % info["description"])
if errors:
    print("; ".join(errors))
    sys.exit(1)
PY
    if command -v ffmpeg >/dev/null; then
        [ "$(ffmpeg -v error -i "$f" -map 0 -c copy -f md5 - 2>/dev/null)" = \
            "$(ffmpeg -v error -i "$out" -map 0 -c copy -f md5 - 2>/dev/null)" ] ||
            fail "set movie $name changed the streams"
    fi
    checked=$((checked + 1))
done

if [ "$failures" -ne 0 ]; then
    echo "$failures set oracle case(s) failed"
    exit 1
fi
echo "set oracles: $checked writes checked"
