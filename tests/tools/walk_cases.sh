#!/usr/bin/env bash
# Every file a walk meets accounted for (done, failed, skipped; --strict; --ext), -q, info --csv
# and -p against --json, the capture-time and rating tables, names that are not UTF-8, names
# that start with a dash.
#   walk_cases.sh MERIDEL EXAMPLES_DIR CHECKER
set -u
tool="$1"
samples="$2/files"
checker="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "$0")/case_support.sh"

# --- the walk: one line per file, counts equal the lines, exit code by what was met ---
mixed="$work/mixed"
mkdir -p "$mixed/sub"
cp "$samples/photo.jpg" "$mixed/"
cp "$samples/movie.mp4" "$mixed/sub/"
: >"$mixed/empty.jpg"
python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(4096)))' >"$mixed/random.jpg"
echo "shopping list" >"$mixed/notes.txt"
printf 'FUJIFILMCCD-RAW 0201FF383501' >"$mixed/camera.raf"
head -c 40 "$samples/movie.mp4" >"$mixed/sub/cut.mp4"

# file -> what its line must say, for every command's JSON Lines.
expected='{"camera.raf": "skipped:RAF raw not supported", "empty.jpg": "failed", "notes.txt": "skipped:TXT not supported",
"photo.jpg": "done", "random.jpg": "failed", "sub/cut.mp4": "failed", "sub/movie.mp4": "done"}'
check_lines() {  # check_lines WHAT [CHANGES]: $out holds one JSON line per file, $err the summary
    local changes="${2:-}"
    printf '%s\n' "$out" | EXPECTED="$expected" CHANGES="$changes" ROOT="$mixed/" SUMMARY="$err" python3 -c '
import json, os, re, sys
want = json.loads(os.environ["EXPECTED"])
want.update(json.loads(os.environ["CHANGES"] or "{}"))
got = {}
for line in sys.stdin.read().splitlines():
    j = json.loads(line)
    name = j["file"][len(os.environ["ROOT"]):]
    if name in got:
        sys.exit(f"{name}: two lines")
    got[name] = "skipped:" + j["skipped"] if "skipped" in j else ("done" if j["ok"] else "failed")
if got != want:
    sys.exit(f"lines {got}\n expected {want}")
m = re.search(r"(\d+) read, (\d+) written, (\d+) skipped, (\d+) failed", os.environ["SUMMARY"])
counts = [int(m.group(i)) for i in (1, 3, 4)] if m else None
kinds = [sum(v.startswith(k) for v in want.values()) for k in ("done", "skipped", "failed")]
if counts != kinds:
    sys.exit(f"summary {m and m.group(0)} does not count the lines {kinds}")
' || fail "$1: the lines do not account for every file"
}
if run 1 info --json -j 3 "$mixed"; then
    check_lines "info --json"
    printf '%s\n' "$out" | python3 "$checker" >/dev/null ||
        fail "info --json over a mixed folder: a line breaks the schema"
fi
# The policy serves no MP4 format: check-format fails the good movie too.
run 1 check-format --json "$mixed" && check_lines "check-format --json" '{"sub/movie.mp4": "failed"}'
run 1 set --json --rating 2 -o "$work/set-out" "$mixed" && check_lines "set --json -o DIR"
run 1 strip --json --dry-run "$mixed" && check_lines "strip --json --dry-run"
# Text output names every file once: the reports on stdout, the rest on stderr.
if run 1 info -j 2 "$mixed"; then
    for f in photo.jpg sub/movie.mp4 empty.jpg random.jpg sub/cut.mp4; do
        [ "$(printf '%s\n%s\n' "$out" "$err" | grep -cF "$mixed/$f")" -ge 1 ] ||
            fail "info text: $f has no line"
    done
    contains "$err" "$mixed/camera.raf: skipped: RAF raw not supported" "info text: the skipped raw"
    contains "$err" "$mixed/notes.txt: skipped: TXT not supported" "info text: the skipped text"
fi
# Skipped files alone fail nothing, unless --strict.
only="$work/only"
mkdir -p "$only"
cp "$samples/photo.jpg" "$mixed/notes.txt" "$mixed/camera.raf" "$only/"
run 0 info -q "$only"
run 1 info -q --strict "$only" && contains "$err" "camera.raf: skipped: RAF raw not supported" "--strict"
run 1 set --strict --rating 1 -n -q "$only"
# A file named by itself is read whatever its name: it fails rather than being skipped.
run 1 info "$mixed/camera.raf" && contains "$err" "camera.raf" "a named unsupported file"

# --ext: the folder's files with those extensions only, any case, repeatable.
cp "$samples/photo.jpg" "$only/UPPER.JPG"
for args in "--ext jpg" "--ext=.JPG" "--ext txt,jpg --ext raf"; do
    # shellcheck disable=SC2086
    run 0 info --json -q $args "$only" || continue
    names=$(printf '%s\n' "$out" | python3 -c 'import json,sys; print(" ".join(sorted(json.loads(l)["file"].rsplit("/",1)[1] for l in sys.stdin)))')
    case "$args" in
        *txt*) want="UPPER.JPG camera.raf notes.txt photo.jpg" ;;
        *) want="UPPER.JPG photo.jpg" ;;
    esac
    [ "$names" = "$want" ] || fail "info $args: met '$names', expected '$want'"
done

# --- -q: nothing but errors; JSON lines and reports are what was asked for ---
run 0 set -q --rating 3 -o "$work/quiet" "$only"
[ -z "$out$err" ] || fail "set -q printed more than errors: $out$err"
run 1 set -q --rating 3 -n "$mixed"
[ -z "$out" ] || fail "set -q -n printed its change lists"
[ "$(printf '%s\n' "$err" | grep -c .)" -eq 3 ] || fail "set -q: expected the 3 failures alone: $err"
run 0 set -q --json --rating 3 -n "$only/photo.jpg" && contains "$out" '"ok":true' "set -q --json"

# --- change lists: names people know, the path with -v, fields with --json ---
if run 0 set -n --gps 10.5,-20.25 --keywords a,b "$samples/photo.jpg"; then
    contains "$out" "changed GPSLatitude: " "change list: the EXIF name"
    contains "$out" "changed XMP dc:subject: " "change list: the XMP name"
    printf '%s\n' "$out" | grep -qF "/app1/" && fail "change list shows paths without -v: $out"
fi
run 0 set -n -v --gps 10.5,-20.25 "$samples/photo.jpg" &&
    contains "$out" "GPSLatitude [/app1/ifd/gps/{uint=0x0002}]" "-v adds the path"
run 0 strip -n "$samples/photo.jpg" && contains "$out" "removed IPTC Keywords" "IPTC name"
if run 0 set -n --json --rating 1 "$samples/photo.jpg"; then
    printf '%s\n' "$out" | python3 -c '
import json, sys
c = json.loads(sys.stdin.read())["changes"]
want = {"change": "changed", "property": "XMP xmp:Rating", "path": "/app1/xmp/xmp:Rating",
        "before": "string \"4\"", "after": "string \"1\"", "note": None}
sys.exit(0 if want in c else f"no {want} in {c}")' || fail "set --json: the change's fields"
fi

# --- info --csv read back with the csv module equals the JSON lines; -p every field ---
table="$work/table"
mkdir -p "$table"
cp "$samples/photo.jpg" "$samples/movie.mov" "$samples/plain.jpg" "$mixed/notes.txt" "$table/"
"$tool" set -q --in-place --description 'He said "hi", then
left' "$table/plain.jpg" || fail "set a description with quotes, a comma and a line break"
run 0 info --json -q "$table" && json_out="$out"
run 0 info --csv -q "$table" && csv_out="$out"
cat >"$work/flatten.py" <<'EOF'
import csv, io, json, sys

def columns():
    top = ["file", "ok", "error", "skipped", "format", "format_name", "gps", "capture_time",
           "capture_time_offset", "capture_time_utc", "capture_time_utc_source", "movie_times",
           "orientation", "rotation", "width", "height", "thumbnail", "rating", "keywords",
           "description", "regions", "make", "model", "serial", "owner", "exposure"]
    groups = {"gps": ["latitude", "longitude", "altitude", "time_utc", "direction"],
              "thumbnail": ["width", "height"],
              "exposure": ["time", "f_number", "iso", "focal_length", "bias", "flash"]}
    out = []
    for key in top:
        out += [key + "." + m for m in groups[key]] if key in groups else [key]
    return out + ["file_bytes"]

def cell(report, name):
    value = report
    for key in name.split("."):
        value = value.get(key) if isinstance(value, dict) else None
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)
EOF
if [ -n "${json_out:-}" ] && [ -n "${csv_out:-}" ]; then
    JSON="$json_out" CSV="$csv_out" PYTHONPATH="$work" python3 -c '
import csv, io, json, os
from flatten import columns, cell
rows = list(csv.reader(io.StringIO(os.environ["CSV"], newline="")))
reports = [json.loads(l) for l in os.environ["JSON"].splitlines()]
assert rows[0] == columns(), f"header {rows[0]}"
assert len(rows) == len(reports) + 1, f"{len(rows) - 1} rows for {len(reports)} files"
for row, report in zip(rows[1:], reports):
    assert row == [cell(report, c) for c in columns()], f"row {row}\n for {report}"
assert any("\"hi\", then\nleft" in r for r in rows[1:] for r in r), "the quoted cell"
' || fail "info --csv does not read back as the JSON lines"
    # -p: every column as a placeholder, one line per file read, in the JSON's values.
    format=$(PYTHONPATH="$work" python3 -c 'from flatten import columns; print("\x1f".join("${%s}" % c for c in columns()), end="")')
    if run 0 info -q -p "$format|\${records.gps-block.valid}|\$\$" "$table/photo.jpg" "$table/movie.mov"; then
        LINES="$out" JSON="$json_out" PYTHONPATH="$work" python3 -c '
import json, os
from flatten import columns, cell
reports = {json.loads(l)["file"]: json.loads(l) for l in os.environ["JSON"].splitlines()}
lines = os.environ["LINES"].split("\n")
assert len(lines) == 2, lines
for line in lines:
    fields, record, dollar = line.split("|")
    values = fields.split("\x1f")
    report = reports[values[0]]
    assert values == [cell(report, c) for c in columns()], f"{values}\n for {report}"
    assert dollar == "$"
    assert record == cell(report, "records.gps-block.valid")
' || fail "info -p: a placeholder's value differs from the JSON's"
    fi
fi
run 2 info -p '${no_such_field}' "$samples/photo.jpg" && contains "$err" "no_such_field" "-p unknown"
run 2 info -p '${file' "$samples/photo.jpg"
run 2 info --csv --json "$samples/photo.jpg"

# --- dates: a real moment of the calendar, or exit 2 ---
while read -r expected time; do
    run "$expected" set -n -q --capture-time "$time" "$samples/photo.jpg" ||
        echo "  (capture time $time)"
done <<'EOF'
0 2024-02-29T10:00:00
0 2000-02-29T00:00:00
2 2023-02-29T10:00:00
2 1900-02-29T10:00:00
2 2021-02-30T10:00:00
2 2021-04-31T10:00:00
0 2021-12-31T23:59:59
2 2021-06-15T24:00:00
2 2021-06-15T10:60:00
2 2021-06-15T10:00:60
2 2021-00-10T10:00:00
2 2021-06-00T10:00:00
2 2021-6-15T10:00:00
2 2021-06-15 10:00:00
2 +021-06-15T10:00:00
EOF
run 2 set -n --capture-time 2021-02-30T10:00:00 "$samples/photo.jpg" &&
    contains "$err" "has 28 days" "the date's refusal says why"

# --- ratings: the fraction kept where the store is a real number ---
while read -r file rating stored; do
    out_file="$work/rated-$rating-$file"
    "$tool" set -q --rating "$rating" -o "$out_file" "$samples/$file" || { fail "set --rating $rating $file"; continue; }
    run 0 info -q -p '${rating}' "$out_file" && [ "$out" = "$stored" ] ||
        fail "--rating $rating on $file reads back as '$out', expected $stored"
done <<'EOF'
photo.jpg 3.5 3.5
plain.jpg 2.25 2.25
photo.tif 3.5 3.5
photo.jpg 2 2.0
movie.mov 3.5 3.5
movie.mp4 3.5 4.0
EOF
[ "$(exiftool -s3 -XMP:Rating "$work/rated-3.5-photo.jpg")" = "3.5" ] ||
    fail "exiftool does not read the XMP rating 3.5"

# --- names: bytes that are not UTF-8, a leading dash ---
names="$work/names"
mkdir -p "$names"
odd="$names/$(printf 'caf\xe9.jpg')"
cp "$samples/photo.jpg" "$odd"
if run 0 info --json -q "$names"; then
    printf '%s\n' "$out" | python3 "$checker" >/dev/null || fail "a non-UTF-8 name breaks the schema"
    printf '%s\n' "$out" | ODD="$odd" python3 -c '
import base64, json, os, sys
j = json.loads(sys.stdin.readline())
assert base64.b64decode(j["file_bytes"]) == os.fsencode(os.environ["ODD"]), j
assert j["file"].endswith("caf\ufffd.jpg") and j["ok"], j' || fail "info --json: the name's bytes"
fi
run 0 check-format --json -q "$odd" && contains "$out" '"file_bytes":' "check-format: the name's bytes"
# A failure's message names the file too: still one JSON line, in the schema.
empty_odd="$work/$(printf 'empty\xff.jpg')"
: >"$empty_odd"
if run 1 info --json -q "$empty_odd"; then
    printf '%s\n' "$out" | python3 "$checker" >/dev/null || fail "a failed non-UTF-8 name breaks the schema"
    contains "$out" '"ok":false' "a failed non-UTF-8 name"
fi
run 0 set -n --json -q --rating 1 "$odd" && contains "$out" '"file_bytes":' "set: the name's bytes"
# A real write, in place and to a non-UTF-8 output: the file is changed, so its line must come.
for target in --in-place "-o $names/$(printf 'out\xe9.jpg')"; do
    # shellcheck disable=SC2086
    if run 0 set --json -q --rating 2 $target "$odd"; then
        printf '%s\n' "$out" | python3 -c '
import json, sys
j = json.loads(sys.stdin.readline())
assert j["ok"] and j["written"] and "\ufffd" in j["output"], j' || fail "set $target --json: no line for a non-UTF-8 name"
    fi
done
cp "$samples/photo.jpg" "$names/-dash.jpg"
(cd "$names" && "$tool" info -q -p '${file}' -- -dash.jpg) | grep -qxF -- "-dash.jpg" ||
    fail "a leading dash after --"
cd "$names" && run 2 info -dash.jpg && contains "$err" "info -- -dash.jpg" "a dash name's error"
cd / || exit 1

if [ "$failures" -ne 0 ]; then
    echo "$failures walk case(s) failed"
    exit 1
fi
echo "all walk cases passed"
