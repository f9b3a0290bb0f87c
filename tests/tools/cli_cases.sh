#!/usr/bin/env bash
# The file commands of meridel on the project's sample files and fixtures: the JSON schema, exit
# codes, --dry-run, -o against --in-place, the refusal to write without either, and bad input
# (each failure names the file, leaves every original as it was and no temporary file behind).
#   cli_cases.sh MERIDEL EXAMPLES_DIR CHECKER [CORPUS_DIR]
set -u
tool="$1"
examples="$2"
checker="$3"
corpus="${4:-}"
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "$0")/case_support.sh"

fingerprint() {  # every file under a folder with its checksum, temporaries included
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}

no_temporaries() {  # no_temporaries DIR WHAT
    if find "$1" -name '.*.meridel-*' | grep -q .; then
        fail "$2: a temporary file was left behind"
    fi
}

samples="$examples/files"
in="$work/in"
mkdir -p "$in"
cp "$samples"/*.jpg "$samples"/*.tif "$samples"/*.mov "$samples"/*.mp4 "$in"/
cp "$examples"/descriptive-jpeg-xmp.json "$in"/fixture.json

# --- info --json: the schema, input order with parallel workers, a failed file in its place ---
files=("$in/photo.jpg" "$in/missing.jpg" "$in/movie.mov" "$in/photo.tif" "$in/movie.mp4"
       "$in/plain.jpg" "$in/fixture.json")
if run 1 info --json -j 4 -q "${files[@]}"; then
    printf '%s\n' "$out" | python3 "$checker" --files "${files[@]}" >"$work/check" ||
        { fail "info --json does not match the schema"; cat "$work/check"; }
    contains "$err" "$in/missing.jpg" "the missing file is named on stderr"
    line=$(printf '%s\n' "$out" | grep -F '"file":"'"$in"'/missing.jpg"')
    contains "$line" '"ok":false' "the missing file's JSON line"
fi
# A worker that dies on a file fails that file only, in its place; the batch goes on.
if MERIDEL_FAULT_WORKER_CRASH=plain.jpg run 1 info --json -j 3 -q "$in/photo.jpg" "$in/plain.jpg" \
    "$in/movie.mov" "$in/photo.tif"; then
    [ "$(printf '%s\n' "$out" | python3 -c 'import json,sys
print(" ".join("%s:%s" % (json.loads(l)["file"].rsplit("/", 1)[-1], json.loads(l)["ok"]) for l in sys.stdin))')" = \
        "photo.jpg:True plain.jpg:False movie.mov:True photo.tif:True" ] ||
        fail "a crashed worker: the other files, in order, were not all read: $out"
    contains "$err" "$in/plain.jpg: the worker reading it stopped (signal 6" "a crashed worker's file"
fi
# Values the sample files were made with (tools/make-samples.sh).
if run 0 info --json -q "$in/photo.jpg"; then
    printf '%s\n' "$out" | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
g = r["gps"]
checks = [abs(g["latitude"] - 48.85837) < 1e-5, abs(g["longitude"] - 2.294481) < 1e-5,
          abs(g["altitude"] - 35.5) < 1e-3, r["orientation"] == 6, r["rotation"] == 90,
          r["width"] == 32 and r["height"] == 24, r["thumbnail"] == {"width": 8, "height": 6},
          r["rating"] == 4, r["keywords"] == ["alpha", "beta", "gamma delta"],
          r["exposure"]["iso"] == 200, abs(r["exposure"]["time"] - 1 / 250) < 1e-9,
          r["regions"][0]["name"] == "Ann", "gps-block" in r["records"]]
sys.exit(0 if all(checks) else 1)' || fail "info --json photo.jpg: values differ from the sample's: $out"
fi
# A whole folder: walked recursively; a file of a type Meridel does not read has its own line.
mkdir -p "$work/tree/a/b"
cp "$samples/photo.jpg" "$work/tree/a/b/"
cp "$samples/movie.mp4" "$work/tree/"
echo "not a photo" >"$work/tree/a/notes.txt"
if run 0 info --json "$work/tree"; then
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "info over a folder: expected 3 lines"
    contains "$out" '"ok":false,"skipped":"TXT not supported"' "info over a folder: the text file"
    contains "$err" "2 read, 0 written, 1 skipped, 0 failed" "info over a folder: summary"
fi
run 0 info --json -q --no-recurse "$work/tree" &&
    { [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "--no-recurse walked into a sub-folder"; }
run 0 info --all "$in/plain.jpg" && contains "$out" "position:" "info --all shows absent fields"
run 0 info "$in/photo.jpg" && contains "$out" "48°51'" "info text: degrees"

# --- usage errors: exit 2, nothing written ---
before=$(fingerprint "$in")
usage_cases=(
    "set $in/photo.jpg --rating 3"                         # neither -o nor --in-place
    "strip $in/photo.jpg"
    "reconcile $in/photo.jpg"
    "copy-metadata $in/photo.jpg $in/photo.tif"
    "set $in/photo.jpg --rating 3 -o $work/x.jpg --in-place"  # both
    "set $in/photo.jpg -o $work/x.jpg"                     # nothing to set
    "set $in/photo.jpg --gps 91,0 -o $work/x.jpg"          # out of range
    "set $in/photo.jpg --gps north -o $work/x.jpg"
    "set $in/photo.jpg --rating 7 -o $work/x.jpg"
    "set $in/photo.jpg --orientation 9 -o $work/x.jpg"
    "set $in/photo.jpg --capture-time 2020-13-01T00:00:00 -o $work/x.jpg"
    "strip $in/photo.jpg --only faces -o $work/x.jpg"
    "set $in/photo.jpg --rating 3 -o $in/photo.jpg"        # the output is the input
    "set $in/photo.jpg $work/tree/a/b/photo.jpg --rating 3 -o $work/x"  # one output for two
    "info"
    "info --frobnicate $in/photo.jpg"
    "frobnicate"
)
for c in "${usage_cases[@]}"; do
    # shellcheck disable=SC2086
    run 2 $c && [ -n "$err" ] || fail "meridel $c: no message"
done
[ "$(fingerprint "$in")" = "$before" ] || fail "a refused command changed a file"
[ ! -e "$work/x.jpg" ] && [ ! -e "$work/x" ] || fail "a refused command wrote its output"
run 0 help set && contains "$out" "--capture-time" "help set"
run 0 --version && contains "$out" "Exiv2" "--version names the libraries"

# --- --dry-run: the changes listed, nothing written ---
before=$(fingerprint "$in")
if run 0 set --dry-run "$in/photo.jpg" --rating 1 --description "Dry"; then
    contains "$out" "xmp:Rating" "set --dry-run lists the rating"
fi
run 0 strip --dry-run --json "$in" && contains "$out" '"dry_run":true' "strip --dry-run --json"
run 0 set --dry-run -o "$work/dry" "$in" --rating 2
[ "$(fingerprint "$in")" = "$before" ] || fail "--dry-run changed a file"
[ ! -e "$work/dry" ] && [ ! -e "$work/x.jpg" ] || fail "--dry-run wrote an output"
no_temporaries "$in" "--dry-run"

# --- -o leaves the source as it was; --in-place replaces it; -o DIR keeps relative paths ---
before=$(fingerprint "$in")
if run 0 set "$in/photo.jpg" --rating 1 -o "$work/one.jpg"; then
    run 0 info --json -q "$work/one.jpg" && contains "$out" '"rating":1.0' "-o output has the rating"
fi
[ "$(fingerprint "$in")" = "$before" ] || fail "set -o changed the source"
mkdir -p "$work/outdir"
run 0 set "$in/photo.jpg" --rating 2 -o "$work/outdir" && [ -f "$work/outdir/photo.jpg" ] ||
    fail "set -o EXISTING_FOLDER: the output is not inside it"
if run 0 set "$work/tree" --rating 3 -o "$work/copies" --json -q; then
    [ -f "$work/copies/a/b/photo.jpg" ] && [ -f "$work/copies/movie.mp4" ] ||
        fail "-o DIR does not keep the relative paths"
fi
cp "$in/photo.jpg" "$work/inplace.jpg"
mtime=$(stat -c %Y "$work/inplace.jpg")
touch -d '2001-02-03 04:05:06' "$work/inplace.jpg"
run 0 set "$work/inplace.jpg" --rating 5 --in-place --keep-time &&
    run 0 info --json -q "$work/inplace.jpg" && contains "$out" '"rating":5.0' "--in-place"
[ "$(stat -c %Y "$work/inplace.jpg")" = "$(date -d '2001-02-03 04:05:06' +%s)" ] ||
    fail "--keep-time did not keep the modification time"
: "$mtime"
no_temporaries "$work" "writes"
# A fixture is written back as a fixture.
if run 0 set "$in/fixture.json" --rating 2 -o "$work/fixture-out.json"; then
    run 0 info --json -q "$work/fixture-out.json" && contains "$out" '"rating":2.0' "fixture output"
fi

# --- bad input: one clear message naming the file; originals untouched; no temporary ---
bad="$work/bad"
mkdir -p "$bad"
cp "$samples/photo.jpg" "$bad/good.jpg"
echo "just text" >"$bad/notes.jpg"
head -c 300 "$samples/photo.jpg" >"$bad/truncated.jpg"
head -c 40 "$samples/movie.mp4" >"$bad/truncated.mp4"
before=$(fingerprint "$bad")
for f in "$bad/notes.jpg" "$bad/truncated.mp4" "$bad/absent.jpg"; do
    run 1 info "$f" && contains "$err" "$f" "info on a bad file names it"
    run 1 strip "$f" -o "$work/strip-out.jpg" && contains "$err" "$f" "strip on a bad file names it"
done
[ ! -e "$work/strip-out.jpg" ] || fail "strip of a bad file wrote an output"
# A truncated photo fails (ok false, exit 1) with a warning that names it.
run 1 info "$bad/truncated.jpg" && contains "$err" "$bad/truncated.jpg: warning: " "truncated photo"
run 1 info --json -q "$bad/truncated.jpg" && contains "$out" '"ok":false,"error":"truncated: ' \
    "truncated photo answered ok:false"
# One bad file never stops the batch: the good one is still read.
run 1 info --json -q "$bad" && contains "$out" '"file":"'"$bad"'/good.jpg","ok":true' "batch goes on"
# An output that cannot be written.
run 1 set "$bad/good.jpg" --rating 1 -o /proc/meridel-cannot/out.jpg &&
    contains "$err" "good.jpg" "an unwritable output names the file"
# A full disk, simulated: every write past 100 bytes fails.
MERIDEL_FAULT_WRITE_AFTER=100 run 1 set "$bad/good.jpg" --rating 1 --in-place &&
    contains "$err" "good.jpg" "a full disk names the file"
MERIDEL_FAULT_WRITE_AFTER=100 run 1 set "$bad/good.jpg" --rating 1 -o "$bad/full.jpg"
[ ! -e "$bad/full.jpg" ] || fail "a failed write left its output"
[ "$(fingerprint "$bad")" = "$before" ] || fail "bad input changed an original"
no_temporaries "$bad" "bad input"
# A folder without access: root reads every folder, so the tool runs as nobody for this case.
mkdir -p "$work/locked/inner"
cp "$samples/plain.jpg" "$work/locked/inner/"
cp "$samples/plain.jpg" "$work/locked/"
chmod 0755 "$work" "$work/locked"
chmod 0000 "$work/locked/inner"
if command -v setpriv >/dev/null && [ "$(id -u)" -eq 0 ]; then
    tool_copy="$work/meridel"
    cp "$tool" "$tool_copy" && chmod 0755 "$tool_copy"
    setpriv --reuid=65534 --regid=65534 --clear-groups "$tool_copy" info -q "$work/locked" \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 1 ] || fail "a folder without access: exit $status, expected 1"
    grep -qF "$work/locked/inner" "$work/stderr" || fail "a folder without access is not named"
    grep -qF "plain.jpg" "$work/stdout" || fail "a folder without access stopped the batch"
elif [ "$(id -u)" -ne 0 ]; then
    run 1 info -q "$work/locked" && contains "$err" "$work/locked/inner" "folder without access"
else
    echo "SKIP: folder without access (running as root without setpriv)"
fi
chmod 0755 "$work/locked/inner"

# --- error codes: each kind of failure has its error_code in the JSON line and its exit code ---
codes="$work/codes"
mkdir -p "$codes/out"
cp "$samples/photo.jpg" "$codes/photo.jpg"
printf 'just some text\n' >"$codes/notes.jpg"
printf '\0\0\0\024ftypisom\0\0\002\0isom\0\0\0\002moov' >"$codes/bad.mp4"
cp "$samples/photo.jpg" "$codes/linked.jpg" && ln "$codes/linked.jpg" "$codes/link2.jpg"
printf 'mine' >"$codes/out/taken.jpg"
cp "$samples/photo.jpg" "$codes/locked.jpg" && chmod 0444 "$codes/locked.jpg"
# exit  error_code  arguments (strip --json ...)
while IFS='|' read -r want code args; do
    # shellcheck disable=SC2086
    if run "$want" strip --json -q $args; then
        line=$(printf '%s\n' "$out" | head -n 1)
        contains "$line" "\"error_code\":\"$code\"" "strip $args"
    fi
done <<EOF_CASES
1|not_found|-o $codes/out/a.jpg $codes/missing.jpg
1|unsupported_format|-o $codes/out/b.jpg $codes/notes.jpg
1|damaged|-o $codes/out/c.mp4 $codes/bad.mp4
1|would_lose_data|--in-place $codes/linked.jpg
1|exists|-o $codes/out/taken.jpg $codes/photo.jpg
1|not_found|-o $codes/nowhere/d.jpg $codes/photo.jpg
EOF_CASES
run 1 strip --json -q --in-place "$codes/locked.jpg" &&
    contains "$out" '"error_code":"permission"' "a write-protected file in place"
MERIDEL_FAULT_WRITE_AFTER=100 run 1 strip --json -q -o "$codes/out/e.jpg" "$codes/photo.jpg" &&
    contains "$out" '"error_code":"no_space"' "a full disk"
# Another program holds the file's edit lock (a record lock) past --lock-timeout.
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+b"); fcntl.lockf(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(5)' \
    "$codes/photo.jpg" >"$work/holder" &
holder=$!
for _ in $(seq 50); do grep -q held "$work/holder" && break; sleep 0.1; done
run 1 strip --json -q --in-place --lock-timeout 0.1 "$codes/photo.jpg" &&
    contains "$out" '"error_code":"locked"' "a file another program is editing"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
run 0 strip --json -q -o "$codes/out/f.jpg" "$codes/photo.jpg" &&
    contains "$out" '"error_code":null' "a written file"
run 0 check-format --json -q "$codes/photo.jpg" && contains "$out" '"error_code":null' "check-format"
run 1 check-format --json -q "$codes/notes.jpg" &&
    contains "$out" '"error_code":"unsupported_format"' "check-format of a text"
run 2 strip --json -q "$codes/photo.jpg"  # neither -o nor --in-place: usage, no line
[ -z "$out" ] || fail "a usage error printed a JSON line: $out"
[ "$(md5sum <"$codes/photo.jpg")" = "$(md5sum <"$samples/photo.jpg")" ] ||
    fail "error codes: the original changed"
no_temporaries "$codes" "error codes"

# --- the corpus: every file reads, and the JSON holds for all of them ---
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    # The corpus holds two truncated JPEGs: the batch fails for them alone.
    run 1 info --json -q "$corpus" && { printf '%s\n' "$out" | python3 "$checker" >"$work/check" ||
        { fail "info --json over the corpus does not match the schema"; cat "$work/check"; }; }
    # A movie's description in its 3GPP box, which the policy does not decode.
    if [ -e "$corpus/mp4-loci-flir.mp4" ] && run 0 info --json -q "$corpus/mp4-loci-flir.mp4"; then
        contains "$out" '"description":"palette:Arctic;mediaType:video;emissivity:0.95;"' \
            "info of the movie's 3GPP description"
    fi
else
    echo "SKIP: corpus checks (no corpus at '$corpus')"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures cli case(s) failed"
    exit 1
fi
echo "all cli cases passed"
