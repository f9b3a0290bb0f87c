#!/usr/bin/env bash
# `set --shift` moves every copy of the capture time from its own value: on copies of samples and
# corpus files, the EXIF dates equal what `exiftool '-AllDates+=...'` gives (ModifyDate only with
# --shift-modify), every XMP and IPTC copy is its old value moved, and the GPS time stays. A bad
# shift, or a shift with --capture-time, is a usage error; a dry run lists each date's change.
# Movies: every movie, track and media header time moves as exiftool's QuickTime:Time:All.
#   shift_oracles.sh MERIDEL SAMPLES_DIR [CORPUS_DIR]      (exit 77: an oracle is missing)
set -u
oracles=(exiftool python3)
# shellcheck source=oracle_start.sh
source "$(dirname "$0")/oracle_start.sh"

inputs=("$samples/photo.jpg" "$samples/photo.tif" "$samples/photo.dng")
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in jpeg-mwg-reconcile-exif-iptc-xmp-synthetic.jpg \
        jpeg-photoshop-xmp-iptc-keywords-description.jpg xmp-digikam-gps-keywords.xmp; do
        [ -e "$corpus/$f" ] && inputs+=("$corpus/$f")
    done
fi

# check.py SECONDS MODIFY TAGS: exiftool -j -a -G1 of the original, meridel's and exiftool's file.
cat >"$work/check.py" <<'PY'
import datetime, json, re, sys
seconds, modify = int(sys.argv[1]), sys.argv[2] == "1"
old, new, ref = json.load(open(sys.argv[3]))
shift = datetime.timedelta(seconds=seconds)
form = re.compile(r"(\d{4})[:-](\d\d)[:-](\d\d)(?:[ T](\d\d):(\d\d)(?::(\d\d))?)?")
def moment(text):
    m = form.match(str(text))
    if not m:
        return None
    f = [int(x) if x else 0 for x in m.groups()]
    return datetime.datetime(*f), m.group(4) is not None
def moved(text):
    t, timed = moment(text)
    return t + shift if timed else t + datetime.timedelta(days=int(seconds / 86400))
errors = []
capture = ["DateTimeOriginal", "CreateDate", "DateCreated"]
for key, value in old.items():
    group, _, name = key.partition(":")
    if group in ("Composite", "System", "File", "ICC-header") or group.startswith("IPTC"):
        continue
    if not moment(value):
        continue
    got = moment(new.get(key, ""))
    if name in capture or (modify and name == "ModifyDate"):
        want = moved(value)
        if not got or got[0] != want:
            errors.append("%s %r -> %r, expected %s" % (key, value, new.get(key), want))
        if group in ("IFD0", "ExifIFD"):
            theirs = moment(ref.get(key, ""))
            if not theirs or not got or theirs[0] != got[0]:
                errors.append("%s: meridel %r, exiftool %r" % (key, new.get(key), ref.get(key)))
    elif new.get(key) != value:  # GPS time, MetadataDate, ModifyDate without --shift-modify
        errors.append("%s changed: %r -> %r" % (key, value, new.get(key)))
for date, time in (("DateCreated", "TimeCreated"), ("DigitalCreationDate", "DigitalCreationTime")):
    if "IPTC:" + date not in old:
        continue
    want = moment(old["IPTC:" + date] + " " + old.get("IPTC:" + time, "00:00:00"))[0] + shift
    got = moment(new.get("IPTC:" + date, "") + " " + new.get("IPTC:" + time, ""))
    if not got or got[0] != want:
        errors.append("IPTC %s %r %r, expected %s" % (date, new.get("IPTC:" + date),
                                                      new.get("IPTC:" + time), want))
    zone = str(old.get("IPTC:" + time, ""))[8:]
    if not str(new.get("IPTC:" + time, "")).endswith(zone):
        errors.append("IPTC %s lost its zone %r" % (time, zone))
if errors:
    print("; ".join(errors))
    sys.exit(1)
PY

checked=0
# The shift, its seconds, exiftool's amount (the sign goes into its += or -=), and whether
# ModifyDate moves too.
for spec in "+1:30|5400|1:30|0" "+1:30|5400|1:30|1" "-2 23:45|-258300|2 23:45|1"; do
    IFS='|' read -r shift_text seconds amount modify <<<"$spec"
    if [ "${shift_text:0:1}" = "-" ]; then op="-="; else op="+="; fi
    for f in "${inputs[@]}"; do
        name=$(basename "$f")
        ext="${name##*.}"
        mine="$work/mine.$ext"
        theirs="$work/theirs.$ext"
        rm -f "$mine" "$theirs"
        flags=(--shift "$shift_text")
        if [ "$modify" = 1 ]; then
            flags+=(--shift-modify)
            oracle=("-AllDates$op$amount")
        else
            oracle=("-DateTimeOriginal$op$amount" "-CreateDate$op$amount")
        fi
        if ! "$tool" set -q "$f" "${flags[@]}" -o "$mine" >/dev/null 2>"$work/err"; then
            fail "set ${flags[*]} $name: $(head -c 300 "$work/err")"
            continue
        fi
        exiftool -q -q "${oracle[@]}" -o "$theirs" "$f" >/dev/null 2>&1
        exiftool -j -a -G1 "$f" "$mine" "$theirs" >"$work/tags.json" 2>/dev/null
        python3 "$work/check.py" "$seconds" "$modify" "$work/tags.json" >"$work/why" ||
            fail "set ${flags[*]} $name: $(cat "$work/why")"
        checked=$((checked + 1))
    done
done

# Movies: the movie, track and media header creation times (with --shift-modify their
# modification times) each move from their own value as exiftool's '-QuickTime:Time:All+=...'
# moves them; a zero time stays; the streams are untouched. movie.mov gets track and media times
# of its own first, apart from the movie header's.
movies=("$samples/movie.mp4")
if [ -e "$samples/movie.mov" ]; then
    exiftool -q -q -api QuickTimeUTC '-TrackCreateDate=2021:06:15 12:30:40Z' \
        '-MediaCreateDate=2021:06:15 12:30:41Z' '-TrackModifyDate=2021:06:15 12:30:50Z' \
        '-MediaModifyDate=2021:06:15 12:30:51Z' -o "$work/tracks.mov" "$samples/movie.mov"
    [ -e "$work/tracks.mov" ] && movies+=("$work/tracks.mov")
fi
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for f in "$corpus"/mov-* "$corpus"/mp4-* "$corpus"/3gp-*; do
        [ -e "$f" ] && movies+=("$f")
    done
fi
# movie_check.py SECONDS MODIFY TAGS: exiftool -j -a -G1 -api QuickTimeUTC of each original,
# meridel's and exiftool's movie in turn.
cat >"$work/movie_check.py" <<'PY'
import datetime, json, re, sys
seconds, modify = int(sys.argv[1]), sys.argv[2] == "1"
tags = json.load(open(sys.argv[3]))
form = re.compile(r"(\d{4}):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d)")
def moment(text):
    m = form.match(str(text))
    return datetime.datetime(*map(int, m.groups())) if m and m.group(1) != "0000" else None
failed = False
for old, new, ref in zip(tags[0::3], tags[1::3], tags[2::3]):
    errors = []
    headers = 0
    for key, value in old.items():
        group, _, name = key.partition(":")
        if group != "QuickTime" and not re.fullmatch(r"Track\d+", group):
            continue
        if name not in ("CreateDate", "ModifyDate", "TrackCreateDate", "TrackModifyDate",
                        "MediaCreateDate", "MediaModifyDate"):
            continue
        headers += 1
        t = moment(value)
        moves = t and t.year > 1904 and ("Create" in name or modify)
        want = t + datetime.timedelta(seconds=seconds) if moves else t
        if moment(new.get(key)) != want:
            errors.append("%s %r -> %r, expected %s" % (key, value, new.get(key), want))
        if new.get(key) != ref.get(key):
            errors.append("%s: meridel %r, exiftool %r" % (key, new.get(key), ref.get(key)))
    if headers < 3:
        errors.append("exiftool read only %d header times" % headers)
    if errors:
        failed = True
        print("%s: %s" % (old.get("SourceFile"), "; ".join(errors)))
sys.exit(1 if failed else 0)
PY
md5() { ffmpeg -nostdin -v error -i "$1" -map 0 -c copy -f md5 - 2>/dev/null; }
# Without --shift-modify on the samples and the smallest corpus movie; with it on every movie.
for spec in "+1:30|5400|1:30|0" "-2 23:45|-258300|2 23:45|1"; do
    IFS='|' read -r shift_text seconds amount modify <<<"$spec"
    if [ "${shift_text:0:1}" = "-" ]; then op="-="; else op="+="; fi
    flags=(--shift "$shift_text")
    if [ "$modify" = 1 ]; then
        flags+=(--shift-modify)
        oracle=("-QuickTime:Time:All$op$amount")
        these=("${movies[@]}")
    else
        oracle=("-QuickTime:CreateDate$op$amount" "-TrackCreateDate$op$amount"
            "-MediaCreateDate$op$amount")
        these=()
        for f in "${movies[@]}"; do
            case "$f" in "$samples"/* | "$work"/* | */mov-pentax-*) these+=("$f") ;; esac
        done
    fi
    rm -rf "$work/mine" "$work/theirs"
    mkdir -p "$work/mine" "$work/theirs"
    listed=()
    written=()
    for f in "${these[@]}"; do
        name=$(basename "$f")
        if "$tool" set -q "$f" "${flags[@]}" -o "$work/mine/$name" >/dev/null 2>"$work/err"; then
            listed+=("$f" "$work/mine/$name" "$work/theirs/$name")
            written+=("$f")
        else
            fail "set ${flags[*]} $name: $(head -c 300 "$work/err")"
        fi
        if [ "$modify" = 1 ] && command -v ffmpeg >/dev/null; then
            [ "$(md5 "$f")" = "$(md5 "$work/mine/$name")" ] ||
                fail "set ${flags[*]} $name: the streams changed"
        fi
    done
    [ "${#written[@]}" -gt 0 ] || continue
    exiftool -q -q "${oracle[@]}" -o "$work/theirs/%f.%e" "${written[@]}" >/dev/null 2>&1
    exiftool -j -a -G1 -api QuickTimeUTC "${listed[@]}" >"$work/tags.json" 2>/dev/null
    python3 "$work/movie_check.py" "$seconds" "$modify" "$work/tags.json" >"$work/why" ||
        fail "set ${flags[*]} on movies: $(head -c 2000 "$work/why")"
    checked=$((checked + ${#written[@]}))
done
# The dry run names each header and its time before and after.
if [ -e "$work/tracks.mov" ] && run 0 set "$work/tracks.mov" --shift +1:00 --shift-modify --dry-run; then
    for box in /moov/mvhd/CreationTime /moov/trak/tkhd/CreationTime \
        "/moov/[1]trak/mdia/mdhd/ModificationTime"; do
        contains "$out" "$box" "dry run: $box"
    done
    contains "$out" "3706605040 -> uint32 3706608640" "dry run: the track header's times"
fi

# Usage errors, and the dry run's list of each date before and after.
photo="$samples/photo.jpg"
for bad in "+1" "1h" "+1:60" "+1:00:00:00" "+2  03:00"; do
    if run 2 set "$photo" --shift "$bad" --dry-run; then
        contains "$err" "--shift" "bad shift '$bad'"
    fi
done
if run 2 set "$photo" --shift +1:00 --capture-time 2022-01-02T03:04:05 --dry-run; then
    contains "$err" "together" "--shift with --capture-time"
fi
if run 0 set "$photo" --shift -0:30:15 --dry-run; then
    contains "$out" "2021:06:15 14:30:45" "dry run: the old DateTimeOriginal"
    contains "$out" "2021:06:15 14:00:30" "dry run: the shifted DateTimeOriginal"
    printf '%s\n' "$out" | grep -q "2021:06:16 09:00:00" &&
        fail "dry run without --shift-modify lists ModifyDate"
fi
# Nothing to shift is a failure, not a silent success.
if run 1 set "$samples/plain.jpg" --shift +1:00 -o "$work/plain.jpg"; then
    contains "$err" "no capture time" "a file without dates"
    [ ! -e "$work/plain.jpg" ] || fail "a file without dates was written"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures shift oracle case(s) failed"
    exit 1
fi
echo "shift oracles: $checked files checked"
