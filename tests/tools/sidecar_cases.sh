#!/usr/bin/env bash
# Edits that go to XMP sidecars: set --sidecar on every raw format of the corpus and on the
# read-only ones (the original's bytes unchanged, exiftool reading the values in the sidecar,
# info naming the sidecar as their source), both name forms, an existing sidecar edited keeping
# the rest, the precedence of a sidecar over the file, strip of a file with its sidecars, strip
# and copy-metadata with sidecars, walks, dry runs and refusals.
#   sidecar_cases.sh MERIDEL CORPUS CORPUS_FORMATS CHECK_INFO_JSON
set -u
tool="$1"
corpus="$2"
formats="$3"
check_json="$4"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "$0")/case_support.sh"

if ! command -v exiftool >/dev/null || [ ! -d "$corpus" ] || [ ! -d "$formats" ]; then
    echo "exiftool or the corpus is missing"
    exit 77
fi

# fields JSON EXPR...: values of the JSON text, one line each, each EXPR in Python over r
# ("r['gps']['latitude']"); an EXPR that fails gives "<missing>".
fields() {
    python3 -c '
import json, sys
r = json.loads(sys.argv[1])
for expr in sys.argv[2:]:
    try:
        print(eval(expr))
    except (KeyError, TypeError, IndexError):
        print("<missing>")' "$@"
}
field() {
    fields "$1" "$2"
}
# same WHAT GOT WANT
same() {
    [ "$2" = "$3" ] || fail "$1: '$2', expected '$3'"
}
# near WHAT GOT WANT: numbers within 1e-6.
near() {
    awk -v a="$2" -v b="$3" 'BEGIN { d = a - b; exit !(a ~ /^-?[0-9.]+$/ && d < 1e-6 && d > -1e-6) }' ||
        fail "$1: '$2', expected about '$3'"
}
# unchanged WHAT FILE COPY: the file's bytes are the copy's.
unchanged() {
    cmp -s "$2" "$3" || fail "$1: $2 changed"
}
# Temporary files a save leaves beside its target would show in a listing of the folder.
no_temporaries() {
    local left
    left=$(find "$1" -name '*.tmp*' -o -name '.*meridel*' | head -n 3)
    [ -z "$left" ] || fail "$2: temporaries left: $left"
}

mkdir -p "$work/orig"
cp "$corpus"/{cr2-canon-350d-stripped.cr2,nef-nikon-d70-stripped.nef,arw-sony-a7iii-stripped.arw} \
    "$corpus"/{rw2-panasonic-dmc-lx3-stripped.rw2,dng-nikon-z9-bodyserial-calibration.dng} \
    "$corpus"/{mov-xmp-keywords-description.mov,jpeg-canon-eos-500d-xmp-rating3.jpg} \
    "$corpus"/{jpeg-nikon-d70s-gps-bodyserial-lens.jpg,jpeg-nikon-d750-xmp-keywords.jpg} \
    "$corpus"/xmp-digikam-gps-keywords.xmp \
    "$formats"/{cr3-canon-stand-in.cr3,heif-canon-eos-r5.hif} "$work/orig/"
chmod u+w "$work"/orig/*

# --- The round trip on each raw format, the read-only ones and a movie -------------------------
mkdir -p "$work/trip"
for name in cr2-canon-350d-stripped.cr2 nef-nikon-d70-stripped.nef arw-sony-a7iii-stripped.arw \
    rw2-panasonic-dmc-lx3-stripped.rw2 dng-nikon-z9-bodyserial-calibration.dng \
    cr3-canon-stand-in.cr3 heif-canon-eos-r5.hif mov-xmp-keywords-description.mov; do
    file="$work/trip/$name"
    sidecar="${file%.*}.xmp"
    cp "$work/orig/$name" "$file"
    run 0 set --sidecar --gps 48.8584,2.2945,35 --rating 4 "$file" || continue
    contains "$out" "written to $sidecar" "$name: set --sidecar"
    unchanged "$name" "$file" "$work/orig/$name"
    [ -f "$sidecar" ] || { fail "$name: no sidecar $sidecar"; continue; }
    # exiftool reads the values in the sidecar.
    read -r lat lon alt rating < <(exiftool -n -s3 -f -XMP-exif:GPSLatitude -XMP-exif:GPSLongitude \
        -XMP-exif:GPSAltitude -XMP-xmp:Rating "$sidecar" | tr '\n' ' ')
    near "$name: exiftool latitude" "$lat" 48.8584
    near "$name: exiftool longitude" "$lon" 2.2945
    near "$name: exiftool altitude" "$alt" 35
    same "$name: exiftool rating" "$rating" 4
    # info shows the sidecar's values and names it as their source.
    run 0 info --json "$file" || continue
    printf '%s\n' "$out" >>"$work/merged.jsonl"
    mapfile -t got < <(fields "$out" "r['gps']['latitude']" "r['rating']" "r['sources']['gps']" \
        "r['sources']['rating']")
    near "$name: info latitude" "${got[0]}" 48.8584
    near "$name: info rating" "${got[1]}" 4
    same "$name: source of gps" "${got[2]}" "$sidecar"
    same "$name: source of rating" "${got[3]}" "$sidecar"
    # A second edit changes the existing sidecar and keeps what it held.
    run 0 set --sidecar --description "second edit" "$file" || continue
    run 0 info --json "$file" || continue
    mapfile -t got < <(fields "$out" "r['rating']" "r['description']")
    same "$name: rating kept" "${got[0]}" 4.0
    same "$name: description" "${got[1]}" "second edit"
    unchanged "$name: after the second edit" "$file" "$work/orig/$name"
done
python3 "$check_json" <"$work/merged.jsonl" >/dev/null || fail "merged reports' schema"
no_temporaries "$work/trip" "round trip"

# --- Names: the form present wins, else NAME.xmp; --sidecar-name picks either --------------------
mkdir -p "$work/names"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/names/a.cr2"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/names/b.cr2"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/names/c.cr2"
cp "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/names/c.cr2.xmp"
chmod 640 "$work/names/a.cr2"
run 0 set --sidecar --sidecar-name NAME.EXT.xmp --rating 2 "$work/names/a.cr2"
[ -f "$work/names/a.cr2.xmp" ] && [ ! -e "$work/names/a.xmp" ] || fail "NAME.EXT.xmp form not used"
# A new sidecar takes the file's permissions, not the temporary file's private ones.
same "new sidecar's mode" "$(stat -c %a "$work/names/a.cr2.xmp")" 640
run 0 set --sidecar --sidecar-name NAME.xmp --rating 2 "$work/names/b.cr2"
[ -f "$work/names/b.xmp" ] && [ ! -e "$work/names/b.cr2.xmp" ] || fail "NAME.xmp form not used"
# c.cr2.xmp is there: it is edited, its keywords and position stay, no c.xmp is made.
run 0 set --sidecar --rating 5 "$work/names/c.cr2"
[ ! -e "$work/names/c.xmp" ] || fail "a second sidecar was made beside c.cr2.xmp"
same "existing sidecar's keywords kept" \
    "$(exiftool -s3 -sep , -XMP-dc:Subject "$work/names/c.cr2.xmp")" "test3,test,test2"
same "existing sidecar's rating" "$(exiftool -s3 -XMP-xmp:Rating "$work/names/c.cr2.xmp")" 5
run 2 set --sidecar --sidecar-name IMG.xmp --rating 1 "$work/names/a.cr2"
run 2 set --sidecar-name NAME.xmp --rating 1 --in-place "$work/names/a.cr2"

# --- Precedence: the sidecar's values win for what it holds, the rest is the file's --------------
mkdir -p "$work/prec"
jpeg="$work/prec/p.jpg"
cp "$work/orig/jpeg-canon-eos-500d-xmp-rating3.jpg" "$jpeg"
run 0 info --json "$jpeg"
mapfile -t file < <(fields "$out" "r['rating']" "'sources' in r" "r['model']" "r['width']")
same "file alone: rating" "${file[0]}" 3.0
same "file alone: no sources" "${file[1]}" False
run 0 set --sidecar --rating 1 --keywords one,two "$jpeg"
run 0 info --json "$jpeg"
mapfile -t got < <(fields "$out" "r['rating']" "','.join(r['keywords'])" "r['model']" \
    "r['width']" "r['sources']['model']" "r['sources']['keywords']")
same "merged: rating from the sidecar" "${got[0]}" 1.0
same "merged: keywords from the sidecar" "${got[1]}" "one,two"
same "merged: model from the file" "${got[2]}" "${file[2]}"
same "merged: width from the file" "${got[3]}" "${file[3]}"
same "merged: source of model" "${got[4]}" file
same "merged: source of keywords" "${got[5]}" "$work/prec/p.xmp"
run 0 info --json --no-sidecar "$jpeg"
same "--no-sidecar: the file's rating, no sources" "$(fields "$out" "r['rating']" "'sources' in r" |
    tr '\n' ' ')" "3.0 False "
# A sidecar that cannot be read leaves the file's values and says why.
printf 'not xmp' >"$work/prec/q.xmp"
cp "$work/orig/jpeg-canon-eos-500d-xmp-rating3.jpg" "$work/prec/q.jpg"
run 0 info --json "$work/prec/q.jpg"
same "unreadable sidecar: the file's rating, the error named" \
    "$(fields "$out" "r['rating']" "'error' in r['sources']" | tr '\n' ' ')" "3.0 True "

# --- Relative edits start from the file's values when the sidecar has none ----------------------
mkdir -p "$work/rel"
cp "$work/orig/jpeg-nikon-d750-xmp-keywords.jpg" "$work/rel/k.jpg"
run 0 info --json --no-sidecar "$work/rel/k.jpg"
want=$(field "$out" "','.join(r['keywords'] + ['extra'])")
run 0 set --sidecar --add-keyword extra "$work/rel/k.jpg"
same "add-keyword on the file's keywords" \
    "$(exiftool -s3 -sep , -XMP-dc:Subject "$work/rel/k.xmp")" "$want"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/rel/s.cr2"
run 0 set --sidecar --shift +1:30 "$work/rel/s.cr2"
run 0 info --json "$work/rel/s.cr2"
same "shift of the file's capture time, from the sidecar" \
    "$(fields "$out" "r['capture_time']" "r['sources']['capture_time']" | tr '\n' ' ')" \
    "2005-08-03T20:29:18 $work/rel/s.xmp "

# --- Dry run and refusals -------------------------------------------------------------------------
mkdir -p "$work/dry"
cp "$work/orig/cr3-canon-stand-in.cr3" "$work/dry/r.cr3"
run 0 set --sidecar --dry-run --rating 3 "$work/dry/r.cr3"
contains "$out" "would change" "dry run"
contains "$out" "xmp:Rating" "dry run's change list"
[ ! -e "$work/dry/r.xmp" ] || fail "a dry run made a sidecar"
run 2 set --sidecar -o "$work/dry/out.cr3" --rating 3 "$work/dry/r.cr3"
run 2 set --sidecar --in-place --rating 3 "$work/dry/r.cr3"
run 1 set --in-place --rating 3 "$work/dry/r.cr3"
contains "$err" "use --sidecar" "read-only format's refusal"
unchanged "refusals" "$work/dry/r.cr3" "$work/orig/cr3-canon-stand-in.cr3"

# --- strip: the sidecars beside go with the file --------------------------------------------------
mkdir -p "$work/strip/out"
for n in p q r; do
    cp "$work/orig/jpeg-nikon-d70s-gps-bodyserial-lens.jpg" "$work/strip/$n.jpg"
done
cp "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/strip/p.xmp"
cp "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/strip/q.jpg.xmp"
cp "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/strip/r.xmp"
# -o: each stripped sidecar beside the output in its own form; the originals stay.
run 0 strip --json -o "$work/strip/out" "$work/strip/p.jpg" "$work/strip/q.jpg"
for s in p.xmp q.jpg.xmp; do
    [ -f "$work/strip/out/$s" ] || { fail "strip -o: no $s beside the output"; continue; }
    same "strip -o: GPS left in $s" "$(exiftool -s3 -XMP-exif:GPSLatitude "$work/strip/out/$s")" ""
    unchanged "strip -o" "$work/strip/$s" "$work/orig/xmp-digikam-gps-keywords.xmp"
done
same "strip -o: sidecar lines" "$(printf '%s\n' "$out" | head -n 1 |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["sidecars"][0]["written"])')" True
# In place: the sidecar is replaced in place, keeping its mode.
chmod 640 "$work/strip/p.xmp"
run 0 strip --in-place "$work/strip/p.jpg"
contains "$out" "sidecar $work/strip/p.xmp: written" "strip --in-place"
same "strip --in-place: GPS left" "$(exiftool -s3 -XMP-exif:GPSLatitude "$work/strip/p.xmp")" ""
same "strip --in-place: mode" "$(stat -c %a "$work/strip/p.xmp")" 640
# --sidecar: the sidecar alone.
run 0 strip --sidecar "$work/strip/r.jpg"
unchanged "strip --sidecar" "$work/strip/r.jpg" "$work/orig/jpeg-nikon-d70s-gps-bodyserial-lens.jpg"
same "strip --sidecar: GPS left" "$(exiftool -s3 -XMP-exif:GPSLatitude "$work/strip/r.xmp")" ""
no_temporaries "$work/strip" "strip"

# --- A walk edits each file's sidecar once ------------------------------------------------------
mkdir -p "$work/walk"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/walk/w.cr2"
cp "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/walk/w.xmp"
cp "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/walk/alone.xmp"
run 0 set --sidecar --json --rating 2 "$work/walk"
same "walk: lines" "$(printf '%s\n' "$out" | wc -l)" 2
contains "$out" "\"sidecar\":\"$work/walk/w.xmp\"" "walk: w.cr2's sidecar"
contains "$out" "\"sidecar\":\"$work/walk/alone.xmp\"" "walk: a sidecar given alone"
unchanged "walk" "$work/walk/w.cr2" "$work/orig/cr2-canon-350d-stripped.cr2"

# --- geotag --sidecar: the position from the track into the sidecar -----------------------------
mkdir -p "$work/geo"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/geo/g.cr2"
cat >"$work/geo/t.gpx" <<'GPX'
<?xml version="1.0"?>
<gpx version="1.1" creator="cases" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="10.0" lon="20.0"><ele>5</ele><time>2005-08-03T18:59:00Z</time></trkpt>
<trkpt lat="10.1" lon="20.1"><ele>7</ele><time>2005-08-03T19:00:00Z</time></trkpt>
</trkseg></trk></gpx>
GPX
run 0 geotag --gpx "$work/geo/t.gpx" --tz +00:00 --sidecar "$work/geo/g.cr2"
unchanged "geotag --sidecar" "$work/geo/g.cr2" "$work/orig/cr2-canon-350d-stripped.cr2"
near "geotag --sidecar: latitude" "$(exiftool -n -s3 -XMP-exif:GPSLatitude "$work/geo/g.xmp")" 10.03

# --- copy-metadata: a sidecar as source, a sidecar as destination --------------------------------
mkdir -p "$work/copy"
cp "$work/orig/jpeg-canon-eos-500d-xmp-rating3.jpg" "$work/copy/d.jpg"
cp "$work/orig/cr2-canon-350d-stripped.cr2" "$work/copy/r.cr2"
run 0 copy-metadata "$work/orig/xmp-digikam-gps-keywords.xmp" "$work/copy/d.jpg" \
    -o "$work/copy/d2.jpg"
same "copy from a sidecar: keywords" "$(exiftool -s3 -sep , -XMP-dc:Subject "$work/copy/d2.jpg")" \
    "test3,test,test2"
run 0 copy-metadata --sidecar "$work/copy/d2.jpg" "$work/copy/r.cr2"
unchanged "copy into a sidecar" "$work/copy/r.cr2" "$work/orig/cr2-canon-350d-stripped.cr2"
same "copy into a sidecar: keywords" "$(exiftool -s3 -sep , -XMP-dc:Subject "$work/copy/r.xmp")" \
    "test3,test,test2"

"$tool" help set | grep -qF -- "--sidecar-name" || fail "meridel help set lacks --sidecar-name"
"$tool" help info | grep -qF -- "--no-sidecar" || fail "meridel help info lacks --no-sidecar"

if [ "$failures" -ne 0 ]; then
    echo "$failures sidecar case(s) failed"
    exit 1
fi
echo "sidecar cases passed"
