#!/usr/bin/env bash
# Time zones: `set --tz +02:00` writes the EXIF offsets that `exiftool -OffsetTime*=+02:00` writes
# (beside the dates the file has) and gives every XMP date and IPTC time the offset, the clock
# kept; a named zone gives each date the offset in force at its reading (Python's zoneinfo as
# the oracle). `info` gives capture_time_utc as exiftool's DateTimeOriginal and offsets imply,
# or inferred from its GPS date and time; movie header times written and read as local, every
# track and media header given the movie header's creation time as exiftool gives it.
#   zone_oracles.sh MERIDEL SAMPLES_DIR [CORPUS_DIR]      (exit 77: an oracle is missing)
set -u
oracles=(exiftool python3)
# shellcheck source=oracle_start.sh
source "$(dirname "$0")/oracle_start.sh"

inputs=("$samples/photo.jpg" "$samples/photo.tif" "$samples/photo.dng")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in jpeg-canon-eos-7d-xmp-rating-description-adobergb-icc.jpg \
        jpeg-phone-nokia-lumia800-gps-xmp-rating-keywords.jpg \
        jpeg-photoshop-xmp-iptc-keywords-description.jpg \
        jpeg-mwg-reconcile-exif-iptc-xmp-synthetic.jpg tiff-nikon-d1x-iptc-xmp-description.tiff \
        jpeg-phone-google-pixel8pro-gps-stripped.jpg xmp-digikam-gps-keywords.xmp; do
        [ -e "$corpus/$f" ] && inputs+=("$corpus/$f")
    done
fi

# check.py ZONE TAGS: exiftool -j -a -G1 of each original, meridel's and exiftool's file, in turn.
cat >"$work/check.py" <<'PY'
import datetime, json, re, sys, zoneinfo
zone, tags = sys.argv[1], json.load(open(sys.argv[2]))
form = re.compile(r"(\d{4}):(\d\d):(\d\d) (\d\d):(\d\d)(?::(\d\d))?(\.\d+)?(Z|[+-]\d\d:\d\d)?$")
def offset_at(text):
    m = form.match(str(text))
    local = datetime.datetime(*[int(x) if x else 0 for x in m.groups()[:6]])
    if re.fullmatch(r"[+-]\d\d:\d\d", zone):
        return zone
    delta = local.replace(tzinfo=zoneinfo.ZoneInfo(zone)).utcoffset()
    minutes = int(delta.total_seconds()) // 60
    return "%s%02d:%02d" % ("-" if minutes < 0 else "+", abs(minutes) // 60, abs(minutes) % 60)
def problems(old, new, ref):
    errors = []
    for date, tag in (("IFD0:ModifyDate", "OffsetTime"), ("ExifIFD:DateTimeOriginal",
                      "OffsetTimeOriginal"), ("ExifIFD:CreateDate", "OffsetTimeDigitized")):
        key = "ExifIFD:" + tag
        if old.get(date) and form.match(str(old[date])):
            want = offset_at(old[date])
            if new.get(key) != want:
                errors.append("%s %r, expected %r" % (key, new.get(key), want))
            if zone == "+02:00" and new.get(key) != ref.get(key):
                errors.append("%s: meridel %r, exiftool %r" % (key, new.get(key), ref.get(key)))
        elif key in new and new.get(key) != old.get(key):
            errors.append("%s written without its date" % key)
    for key, value in old.items():
        group, _, name = key.partition(":")
        m = form.match(str(value))
        if not group.startswith("XMP-") or not m:
            continue
        if name in ("DateTimeOriginal", "DateTimeDigitized", "CreateDate", "ModifyDate",
                    "DateCreated"):
            clock = str(value)[:len(str(value)) - len(m.group(8) or "")]
            want = clock + offset_at(value)
            if new.get(key) != want:
                errors.append("%s %r -> %r, expected %r" % (key, value, new.get(key), want))
        elif new.get(key) != value:
            errors.append("%s changed: %r -> %r" % (key, value, new.get(key)))
    for date, time in (("DateCreated", "TimeCreated"), ("DigitalCreationDate", "DigitalCreationTime")):
        if "IPTC:" + time not in old:
            continue
        clock = str(old["IPTC:" + time])[:8]
        want = clock + offset_at(old["IPTC:" + date] + " " + clock)
        if new.get("IPTC:" + time) != want:
            errors.append("IPTC %s %r, expected %r" % (time, new.get("IPTC:" + time), want))
    return errors
failed = False
for at in range(0, len(tags), 3):
    old, new, ref = tags[at:at + 3]
    errors = problems(old, new, ref)
    if errors:
        print("%s: %s" % (old["SourceFile"], "; ".join(errors)))
        failed = True
sys.exit(1 if failed else 0)
PY

checked=0
for zone in "+02:00" "Europe/Paris" "America/New_York"; do
    rm -rf "$work/mine" "$work/theirs"
    mkdir -p "$work/mine" "$work/theirs"
    listed=()
    for f in "${inputs[@]}"; do
        name=$(basename "$f")
        if ! "$tool" set -q "$f" --tz "$zone" -o "$work/mine/$name" >/dev/null 2>"$work/err"; then
            fail "set --tz $zone $name: $(head -c 300 "$work/err")"
            continue
        fi
        listed+=("$f" "$work/mine/$name" "$work/theirs/$name")
        checked=$((checked + 1))
    done
    # exiftool's own write is the reference for the fixed offset; the zoneinfo check for all.
    if [ "$zone" = "+02:00" ]; then
        exiftool -q -q "-OffsetTime*=$zone" -o "$work/theirs/" "${inputs[@]}" >/dev/null 2>&1
    fi
    for f in "${inputs[@]}"; do
        [ -e "$work/theirs/$(basename "$f")" ] || cp "$f" "$work/theirs/"
    done
    exiftool -j -a -G1 "${listed[@]}" >"$work/tags.json" 2>/dev/null
    python3 "$work/check.py" "$zone" "$work/tags.json" >"$work/why" ||
        fail "set --tz $zone: $(cat "$work/why")"
done

# --tz after --shift labels the moved dates: a winter date moved into summer gets +02:00.
if run 0 set -q "$samples/photo.jpg" --shift "+200 00:00" --tz Europe/Paris -o "$work/shifted.jpg"; then
    got=$(exiftool -s -s -s -ExifIFD:DateTimeOriginal -ExifIFD:OffsetTimeOriginal "$work/shifted.jpg" | tr '\n' ' ')
    orig=$(exiftool -s -s -s -ExifIFD:DateTimeOriginal "$samples/photo.jpg")
    want=$(python3 -c 'import datetime, sys, zoneinfo
t = datetime.datetime.strptime(sys.argv[1], "%Y:%m:%d %H:%M:%S") + datetime.timedelta(days=200)
o = int(t.replace(tzinfo=zoneinfo.ZoneInfo("Europe/Paris")).utcoffset().total_seconds()) // 60
print(t.strftime("%Y:%m:%d %H:%M:%S"), "%+03d:%02d" % (o // 60, o % 60))' "$orig")
    [ "$got" = "$want " ] || fail "--shift then --tz: $got, expected $want"
fi
# Bad zones are usage errors; a file without dates is a failure, never "written".
for bad in "Mars/Olympus_Mons" "+25:00" "2:00"; do
    if run 2 set "$samples/photo.jpg" --tz "$bad" --dry-run; then
        contains "$err" "tz" "bad zone '$bad'"
    fi
done
if run 1 set "$samples/plain.jpg" --tz +02:00 -o "$work/plain.jpg"; then
    contains "$err" "no dates" "a file without dates"
    [ ! -e "$work/plain.jpg" ] || fail "a file without dates was written"
fi

# info: capture_time_utc against exiftool's readings. utc.py TAGS REPORTS: the UTC time from
# DateTimeOriginal and OffsetTimeOriginal, else an XMP date of the same reading with an offset,
# else the GPS date and time against the clock rounded to 15 minutes (marked inferred).
cat >"$work/utc.py" <<'PY'
import datetime, json, re, sys
tags = {t["SourceFile"]: t for t in json.load(open(sys.argv[1]))}
reports = [json.loads(line) for line in open(sys.argv[2])]
clock = re.compile(r"(\d{4}):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d)(?:\.\d+)?(Z|[+-]\d\d:\d\d)?$")
def parse(text):
    m = clock.match(str(text))
    if not m:
        return None, None
    z = m.group(7)
    offset = None
    if z:
        offset = 0 if z == "Z" else (1 if z[0] == "+" else -1) * (int(z[1:3]) * 60 + int(z[4:6]))
    return datetime.datetime(*map(int, m.groups()[:6])), offset
errors, counted = [], {"offset": 0, "gps-inferred": 0}
for r in reports:
    t = tags[r["file"]]
    local, _ = parse(t.get("ExifIFD:DateTimeOriginal", ""))
    if local is None:
        continue
    want, source = None, None
    if re.fullmatch(r"[+-]\d\d:\d\d", str(t.get("ExifIFD:OffsetTimeOriginal", ""))):
        _, offset = parse("2000:01:01 00:00:00" + t["ExifIFD:OffsetTimeOriginal"])
        want, source = local - datetime.timedelta(minutes=offset), "offset"
    else:
        for key in ("XMP-exif:DateTimeOriginal", "XMP-photoshop:DateCreated", "XMP-xmp:CreateDate"):
            reading, offset = parse(t.get(key, ""))
            if reading == local and offset is not None:
                want, source = local - datetime.timedelta(minutes=offset), "offset"
                break
    fix = "%s %s" % (t.get("GPS:GPSDateStamp", ""), str(t.get("GPS:GPSTimeStamp", "")).split(".")[0])
    if want is None and clock.match(fix):
        difference = (local - parse(fix)[0]).total_seconds()
        quarters = int((abs(difference) + 450) // 900) * (1 if difference >= 0 else -1)
        if -48 <= quarters <= 56:
            want = local - datetime.timedelta(minutes=15 * quarters)
            source = "gps-inferred"
    got = r.get("capture_time_utc")
    expected = want.strftime("%Y-%m-%dT%H:%M:%SZ") if want else None
    if got != expected or r.get("capture_time_utc_source") != source:
        errors.append("%s: %r (%r), expected %r (%r)" % (r["file"], got,
                      r.get("capture_time_utc_source"), expected, source))
    if source:
        counted[source] += 1
if not counted["offset"] or (len(reports) > 3 and not counted["gps-inferred"]):
    errors.append("no file checked for each source: %r" % counted)
if errors:
    print("\n".join(errors))
    sys.exit(1)
PY
stills=("$samples/photo.jpg" "$samples/photo.tif")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in "$corpus"/*.jpg "$corpus"/*.dng "$corpus"/*.tif*; do stills+=("$f"); done
fi
"$tool" info -q --json "${stills[@]}" >"$work/reports.jsonl" 2>/dev/null
exiftool -j -a -G1 "${stills[@]}" >"$work/stills.json" 2>/dev/null
python3 "$work/utc.py" "$work/stills.json" "$work/reports.jsonl" >"$work/why" ||
    fail "info capture_time_utc: $(cat "$work/why")"
# The Pixel photo taken at 20:53:51 UTC: its local clock is never shown under a UTC label.
pixel="$corpus/jpeg-phone-google-pixel8pro-gps-stripped.jpg"
if [ -e "$pixel" ] && run 0 info --json "$pixel"; then
    contains "$out" '"capture_time_utc":"2023-10-06T20:53:51Z"' "Pixel 8 Pro UTC time"
    contains "$out" '"local clock":"2023-10-06 22:53:51 local"' "Pixel 8 Pro local clock"
    printf '%s' "$out" | grep -q "22:53:51[^\"]*UTC\|22:53:51Z" && fail "the local clock shown as UTC"
fi

# Movies: a capture time written as the local clock is the header's reading (exiftool reads the
# header as it stands); written as UTC with a zone it is the reading less the offset. Read back
# as local, info gives the UTC time only with --tz, and says so without it.
movie="$samples/movie.mp4"
if run 0 set -q "$movie" --movie-times local --capture-time 2022-03-04T05:06:07 -o "$work/local.mp4"; then
    got=$(exiftool -s -s -s -QuickTime:CreateDate "$work/local.mp4")
    [ "$got" = "2022:03:04 05:06:07" ] || fail "local movie header: $got"
    if run 0 info --json --movie-times local --tz Europe/Paris "$work/local.mp4"; then
        contains "$out" '"capture_time":"2022-03-04T05:06:07"' "local header read as local"
        contains "$out" '"capture_time_utc":"2022-03-04T04:06:07Z"' "local header with --tz"
        contains "$out" '"movie_times":"local"' "movie_times field"
    fi
    if run 0 info --json --movie-times local "$work/local.mp4"; then
        contains "$out" '"capture_time_utc":null' "local header without a zone"
        contains "$err" "give --tz" "local header without a zone"
    fi
    if run 0 info --json "$work/local.mp4"; then
        contains "$out" '"capture_time_utc":"2022-03-04T05:06:07Z"' "the header read as UTC"
    fi
fi
if run 0 set -q "$movie" --tz +02:00 --capture-time 2022-03-04T05:06:07 -o "$work/utc.mp4"; then
    got=$(exiftool -s -s -s -QuickTime:CreateDate "$work/utc.mp4")
    [ "$got" = "2022:03:04 03:06:07" ] || fail "UTC movie header: $got"
fi
if run 1 set "$movie" --capture-time 2022-03-04T05:06:07 -o "$work/nozone.mp4"; then
    contains "$err" "--tz" "a UTC header without a zone"
    [ ! -e "$work/nozone.mp4" ] || fail "a movie without a zone was written"
fi
if run 0 set -q "$work/local.mp4" --shift -1:00 -o "$work/shifted.mp4"; then
    got=$(exiftool -s -s -s -QuickTime:CreateDate "$work/shifted.mp4")
    [ "$got" = "2022:03:04 04:06:07" ] || fail "shifted movie header: $got"
fi

# Every track and media header gets the movie header's creation time, as exiftool writes
# CreateDate, TrackCreateDate and MediaCreateDate on a copy (as UTC with the zone, or the local
# clock as it stands); modification times stay. On the samples and the corpus movies.
movies=("$samples/movie.mov" "$samples/movie.mp4")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in "$corpus"/mov-* "$corpus"/mp4-* "$corpus"/3gp-*; do
        [ -e "$f" ] && movies+=("$f")
    done
fi
cat >"$work/movie_check.py" <<'PY'
import json, re, sys
tags = json.load(open(sys.argv[1]))
failed = False
for old, new, ref in zip(tags[0::3], tags[1::3], tags[2::3]):
    errors = []
    created = new.get("QuickTime:CreateDate")
    tracks = 0
    for key in sorted(set(old) | set(new)):
        group, _, name = key.partition(":")
        if group != "QuickTime" and not re.fullmatch(r"Track\d+", group):
            continue
        if not name.endswith(("CreateDate", "ModifyDate")):
            continue
        if new.get(key) != ref.get(key):
            errors.append("%s: meridel %r, exiftool %r" % (key, new.get(key), ref.get(key)))
        if name.endswith("ModifyDate") and new.get(key) != old.get(key):
            errors.append("%s changed: %r -> %r" % (key, old.get(key), new.get(key)))
        if name in ("TrackCreateDate", "MediaCreateDate"):
            tracks += 1
            if new.get(key) != created:
                errors.append("%s %r, CreateDate %r" % (key, new.get(key), created))
    if tracks < 2:
        errors.append("exiftool read %d track and media creation times" % tracks)
    if errors:
        failed = True
        print("%s: %s" % (old.get("SourceFile"), "; ".join(errors)))
sys.exit(1 if failed else 0)
PY
for convention in utc local; do
    if [ "$convention" = utc ]; then
        flags=(--tz +02:00)
        when="2022:03:04 05:06:07+02:00"
        api=(-api QuickTimeUTC)
    else
        flags=(--movie-times local)
        when="2022:03:04 05:06:07"
        api=()
    fi
    rm -rf "$work/mine" "$work/theirs"
    mkdir -p "$work/mine" "$work/theirs"
    listed=()
    written=()
    for f in "${movies[@]}"; do
        name=$(basename "$f")
        if "$tool" set -q "$f" "${flags[@]}" --capture-time 2022-03-04T05:06:07 \
            -o "$work/mine/$name" >/dev/null 2>"$work/err"; then
            listed+=("$f" "$work/mine/$name" "$work/theirs/$name")
            written+=("$f")
        else
            fail "set ${flags[*]} --capture-time $name: $(head -c 300 "$work/err")"
        fi
    done
    [ "${#written[@]}" -gt 0 ] || continue
    exiftool -q -q "${api[@]}" "-QuickTime:CreateDate=$when" "-TrackCreateDate=$when" \
        "-MediaCreateDate=$when" -o "$work/theirs/%f.%e" "${written[@]}" >/dev/null 2>&1
    exiftool -j -a -G1 -api QuickTimeUTC "${listed[@]}" >"$work/tags.json" 2>/dev/null
    python3 "$work/movie_check.py" "$work/tags.json" >"$work/why" ||
        fail "set ${flags[*]} --capture-time on movies: $(head -c 2000 "$work/why")"
done
# A shift then a zone label: the headers move together, the key's offset is the zone's.
iphone="$corpus/mov-apple-iphone6-location-iso6709.mov"
if [ -n "$corpus" ] && [ -e "$iphone" ] &&
    run 0 set -q "$iphone" --shift +1:00 --tz Europe/Paris -o "$work/moved.mov"; then
    got=$(exiftool -s -s -s -api QuickTimeUTC -QuickTime:CreateDate -Keys:CreationDate \
        "$work/moved.mov" | tr '\n' ' ')
    want="2019:07:24 09:25:57+00:00 2019:07:24 12:25:40+02:00 "
    [ "$got" = "$want" ] || fail "iPhone movie --shift then --tz: $got, expected $want"
    tracks=$(exiftool -a -s -s -s -api QuickTimeUTC -TrackCreateDate -MediaCreateDate \
        "$work/moved.mov" | sort | uniq -c | tr -s ' ')
    [ "$tracks" = " 8 2019:07:24 09:25:57+00:00" ] ||
        fail "iPhone movie --shift then --tz: track and media times $tracks"
fi

# geotag places a movie at its UTC moment: a creation-date key's local reading less its offset is
# the header's UTC time, never the reading taken as UTC.
gpx="$(dirname "$0")/../../examples/gpx/day-1.0.gpx"
if [ -e "$samples/movie.mov" ] && [ -e "$gpx" ] &&
    run 0 info --json "$samples/movie.mov"; then
    want=$(printf '%s' "$out" | python3 -c 'import json, sys; print(json.load(sys.stdin)["capture_time_utc"])')
    header=$(exiftool -s -s -s -d '%Y-%m-%dT%H:%M:%SZ' -QuickTime:CreateDate "$samples/movie.mov")
    [ "$want" = "$header" ] || fail "movie.mov: info's UTC time $want, the header's $header"
    "$tool" geotag --gpx "$gpx" --dry-run --json "$samples/movie.mov" >"$work/geotag" 2>/dev/null
    grep -qF "\"capture_utc\":\"$want\"" "$work/geotag" ||
        fail "geotag of movie.mov: $(head -c 300 "$work/geotag"), expected capture_utc $want"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures zone oracle case(s) failed"
    exit 1
fi
echo "zone oracles: $checked files labelled"
