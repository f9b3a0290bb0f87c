#!/usr/bin/env bash
# meridel geotag on copies of a sample photo with capture times placed along the GPX fixtures,
# against exiftool -geotag on other copies of the same files: the same positions within 1 m, and
# the files before, after or in a gap of the track left byte for byte unchanged by both. Then the
# command's refusals: no zone, bad tracks and options, and a dry run that writes nothing.
#   geotag_cases.sh MERIDEL EXAMPLES_DIR
set -u
tool="$1"
examples="$2"
night="$examples/gpx/night-1.1.gpx"
day="$examples/gpx/day-1.0.gpx"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "$0")/case_support.sh"

if ! command -v exiftool >/dev/null; then
    echo "exiftool is missing"
    exit 1
fi

# photo NAME CLOCK [OFFSET]: a copy of the sample with that DateTimeOriginal and OffsetTimeOriginal
# (none when OFFSET is empty), in pristine/.
mkdir -p "$work/pristine"
photo() {
    local file="$work/pristine/$1.jpg"
    cp "$examples/files/photo.jpg" "$file"
    exiftool -q -overwrite_original -OffsetTime= -OffsetTimeOriginal= -OffsetTimeDigitized= \
        "-DateTimeOriginal=$2" ${3:+"-OffsetTimeOriginal=$3"} "$file" || fail "exiftool on $1"
}
# Night track, Paris time (summer time ends at 03:00 local, 01:00 UTC). Names say what to expect.
photo placed-local-midnight "2023:10:29 00:10:30"    # 22:10:30Z, across local midnight
photo placed-utc-midnight "2023:10:29 01:59:40"      # 23:59:40Z
photo placed-twice-hour "2023:10:29 02:15:00"        # occurs twice: the first, 00:15:00Z
photo placed-file-offset "2023:10:29 02:55:15" +01:00  # winter time from the file: 01:55:15Z
photo gap "2023:10:29 01:40:00"                      # 23:40Z, in the 20-minute gap
photo between-segments "2023:10:29 02:25:00" +01:00  # 01:25Z, between the two segments
photo before "2023:10:28 23:30:00"                   # 21:30Z
photo after "2023:10:29 03:30:00"                    # 02:30Z
# Day track, with a camera clock 2 min 10 s slow.
photo day-placed "2023:07:14 12:15:07" +02:00        # 10:17:17Z on the track
photo day-after "2023:07:14 12:59:00" +02:00         # 11:01:10Z

nightFiles=(placed-local-midnight placed-utc-midnight placed-twice-hour placed-file-offset gap
            between-segments before after)
dayFiles=(day-placed day-after)
mkdir -p "$work/meridel" "$work/exiftool"
cp "$work"/pristine/*.jpg "$work/meridel/"
cp "$work"/pristine/*.jpg "$work/exiftool/"

paths() {  # paths DIR NAME...
    local dir="$1"
    shift
    for n in "$@"; do printf '%s\n' "$dir/$n.jpg"; done
}

# Meridel, in place on its copies (without -q, which would keep the unchanged files unreported).
mapfile -t files < <(paths "$work/meridel" "${nightFiles[@]}")
"$tool" geotag --gpx "$night" --tz Europe/Paris --in-place "${files[@]}" >"$work/night.out" \
    2>"$work/night.err" || fail "geotag night: exit $? $(cat "$work/night.err")"
mapfile -t files < <(paths "$work/meridel" "${dayFiles[@]}")
"$tool" geotag --gpx "$day" --gpx "$night" --offset +00:02:10 --in-place "${files[@]}" \
    >"$work/day.out" 2>"$work/day.err" || fail "geotag day: exit $? $(cat "$work/day.err")"

# exiftool reads waypoints and route points as fixes too; it gets the tracks without them.
grep -v -e '<wpt' -e '<rte' "$night" >"$work/night-tracks.gpx"
# exiftool: the capture time with the zone it has in Paris (or in the file), no interpolation over
# more than 300 s and no extrapolation beyond the track's ends.
exif() {  # exif TRACK ZONE SYNC NAME...
    local track="$1" zone="$2" sync="$3"
    shift 3
    mapfile -t files < <(paths "$work/exiftool" "$@")
    exiftool -q -q -overwrite_original -api GeoMaxIntSecs=300 -api GeoMaxExtSecs=0 \
        -geotag "$track" "-geotime<\${DateTimeOriginal}$zone" ${sync:+"-geosync=$sync"} \
        "${files[@]}" 2>/dev/null
}
exif "$work/night-tracks.gpx" +02:00 "" placed-local-midnight placed-utc-midnight placed-twice-hour gap before
exif "$work/night-tracks.gpx" +01:00 "" placed-file-offset between-segments after
exif "$day" +02:00 +00:02:10 day-placed day-after

position() {  # position FILE: "LAT LON" as exiftool reads them
    exiftool -n -p '$GPSLatitude $GPSLongitude' "$1" 2>/dev/null
}
for name in "${nightFiles[@]}" "${dayFiles[@]}"; do
    m="$work/meridel/$name.jpg"
    e="$work/exiftool/$name.jpg"
    case "$name" in
        placed-* | day-placed)
            cmp -s "$m" "$work/pristine/$name.jpg" && fail "$name: meridel left it unchanged"
            cmp -s "$e" "$work/pristine/$name.jpg" && fail "$name: exiftool left it unchanged"
            read -r mlat mlon <<<"$(position "$m")"
            read -r elat elon <<<"$(position "$e")"
            metres=$(/usr/bin/python3 -c "
import math, sys
a, b, c, d = map(float, sys.argv[1:])
x = math.radians(d - b) * math.cos(math.radians((a + c) / 2))
print('%.3f' % (6371008.8 * math.hypot(math.radians(c - a), x)))" "$mlat" "$mlon" "$elat" "$elon")
            [ -n "$metres" ] && /usr/bin/python3 -c "import sys; sys.exit(float(sys.argv[1]) >= 1)" \
                "$metres" || fail "$name: meridel $mlat,$mlon against exiftool $elat,$elon"
            ;;
        *)
            cmp -s "$m" "$work/pristine/$name.jpg" || fail "$name: meridel changed it"
            cmp -s "$e" "$work/pristine/$name.jpg" || fail "$name: exiftool changed it"
            ;;
    esac
done
# Each file left is reported with the reason.
for expect in "gap.jpg: unchanged: in a gap of the track" \
    "between-segments.jpg: unchanged: between two track segments" \
    "before.jpg: unchanged: before the track" "after.jpg: unchanged: after the track"; do
    grep -qF "$expect" "$work/night.out" || fail "night output lacks '$expect'"
done
# Two tracks: after the first ends and before the second starts.
grep -qF "day-after.jpg: unchanged: between two track segments" "$work/day.out" ||
    fail "day output lacks the file between the two tracks"
# A larger --max-gap places the file in the gap, never the one between segments.
cp "$work/pristine/gap.jpg" "$work/pristine/between-segments.jpg" "$work/"
"$tool" geotag -q --gpx "$night" --tz Europe/Paris --max-gap 30m --in-place "$work/gap.jpg" \
    "$work/between-segments.jpg" >"$work/wide.out" 2>&1 || fail "geotag --max-gap 30m: exit $?"
cmp -s "$work/gap.jpg" "$work/pristine/gap.jpg" && fail "--max-gap 30m: gap file not placed"
cmp -s "$work/between-segments.jpg" "$work/pristine/between-segments.jpg" ||
    fail "--max-gap 30m: file between segments placed"

# The refusals: exit 2 for usage, 1 for files that cannot be placed; none writes anything.
cp -r "$work/pristine" "$work/check"
before=$(cd "$work/check" && ls -lA --time-style=full-iso && md5sum ./*)
expect_exit() {  # expect_exit CODE NEEDLE ARGS...
    local code="$1" needle="$2"
    shift 2
    "$tool" geotag "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq "$code" ] || fail "geotag $*: exit $status, expected $code"
    grep -qF -- "$needle" "$work/out" "$work/err" || fail "geotag $*: lacks '$needle'"
}
printf '<gpx><trk><trkseg><trkpt lat="1" lon="2"><time>x' >"$work/broken.gpx"
printf '<gpx><wpt lat="1" lon="2"><time>2023-01-01T00:00:00Z</time></wpt></gpx>' >"$work/empty.gpx"
expect_exit 1 "has no zone" --gpx "$night" --in-place "$work/check/gap.jpg"
expect_exit 2 "broken.gpx: line 1" --gpx "$night" --gpx "$work/broken.gpx" --dry-run "$work/check"
expect_exit 2 "no track points" --gpx "$work/empty.gpx" --dry-run "$work/check"
expect_exit 2 "missing.gpx: cannot read" --gpx "$work/missing.gpx" --dry-run "$work/check"
expect_exit 2 "--offset" --gpx "$night" --offset 5x --dry-run "$work/check"
expect_exit 2 "--max-gap" --gpx "$night" --max-gap soon --dry-run "$work/check"
expect_exit 2 "--tz: 'Mars/Olympus'" --gpx "$night" --tz Mars/Olympus --dry-run "$work/check"
expect_exit 2 "refusing to write" --gpx "$night" --tz +02:00 "$work/check"
expect_exit 2 "--gpx" --tz +02:00 --dry-run "$work/check"
# A dry run lists every file with its match.
expect_exit 0 "placed-twice-hour.jpg: would change" --gpx "$night" --tz Europe/Paris --dry-run \
    "$work/check"
grep -qF "track: 48.867500, 2.394500, 97.5 m at 2023-10-29T00:15:00Z" "$work/out" ||
    fail "dry run lacks the match of placed-twice-hour.jpg"
grep -qF "gap.jpg: unchanged: in a gap" "$work/out" || fail "dry run lacks the gap file"
expect_exit 0 '"kind":"gap"' --json --gpx "$night" --tz Europe/Paris --dry-run "$work/check/gap.jpg"
after=$(cd "$work/check" && ls -lA --time-style=full-iso && md5sum ./*)
[ "$before" = "$after" ] || fail "a refusal or dry run changed the files"

"$tool" help geotag | grep -qF -- "--max-gap" || fail "meridel help geotag lacks --max-gap"

if [ "$failures" -ne 0 ]; then
    echo "$failures geotag case(s) failed"
    exit 1
fi
echo "geotag cases passed"
