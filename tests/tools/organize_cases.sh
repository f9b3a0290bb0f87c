#!/usr/bin/env bash
# meridel organize on a small tree of sample and corpus copies: two photos of one second (a
# collision), sidecars of both forms, a live pair, a movie dated by its header only, a file
# without a date, a camera model that tries to climb out of the destination. A dry run changes
# nothing; a move puts each file at its expected path; a second run finds every file in place;
# --undo puts every file back byte for byte and removes the folders the run made; --copy with
# --fallback mtime and a move to another file system do the same.
#   organize_cases.sh MERIDEL EXAMPLES_DIR CORPUS_DIR
set -u
tool="$1"
samples="$2/files"
corpus="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${far:-}" ] && rm -rf "$far"' EXIT
# shellcheck source=case_support.sh
source "$(dirname "$0")/case_support.sh"
# Movie header times are UTC: read them on a UTC clock so that the names below hold anywhere.
export TZ=UTC

# --- the tree, and a pristine copy to compare with ---
tree="$work/tree"
mkdir -p "$tree/a" "$tree/b" "$tree/live"
cp "$samples/photo.jpg" "$tree/a/photo.jpg"           # 2021-06-15 14:30:45, model SC-1
echo '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>' >"$tree/a/photo.jpg.xmp"
cp "$samples/photo.jpg" "$tree/b/photo.jpg"           # the same second: a collision
cp "$samples/photo.jpg" "$tree/live/IMG_7.jpg"        # a live pair, and NAME.xmp
cp "$samples/movie.mov" "$tree/live/IMG_7.mov"
echo '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>' >"$tree/live/IMG_7.xmp"
cp "$samples/movie.mp4" "$tree/b/clip.mp4"             # the movie header's time only
cp "$samples/plain.jpg" "$tree/b/plain.jpg"            # no date
touch -d '2019-03-04 05:06:07' "$tree/b/plain.jpg"
echo "a sidecar without its file" >"$tree/b/lonely.xmp"
corpus_photo=""
if [ -f "$corpus/jpeg-canon-eos-40d-thumbnail.jpg" ]; then  # 2008-05-30 15:56:01
    cp "$corpus/jpeg-canon-eos-40d-thumbnail.jpg" "$tree/a/IMG_0040.JPG"
    corpus_photo=yes
fi
hostile=""
if command -v exiftool >/dev/null; then
    cp "$samples/photo.jpg" "$tree/b/hostile.jpg"
    exiftool -q -overwrite_original '-Model=../../escape' '-DateTimeOriginal=2020:01:02 03:04:05' \
        "$tree/b/hostile.jpg" || fail "exiftool on hostile.jpg"
    hostile=yes
fi
cp -a "$tree" "$work/pristine"

# same_tree WHAT: the tree is the pristine one, name for name and byte for byte.
same_tree() {
    diff -r "$work/pristine" "$tree" >/dev/null || fail "$1: the tree differs from the original"
}
# listing DIR: its files, below it, sorted (the journal left out).
listing() { (cd "$1" && find . -type f ! -name '.meridel-organize-*' | sed 's|^\./||' | sort); }

pattern="$work/out/%Y/%m/%Y%m%d-%H%M%S.%e"

# --- a dry run prints the plan and changes nothing ---
if run 0 organize "$tree" --to "$pattern" --dry-run; then
    contains "$out" "$tree/a/photo.jpg -> $work/out/2021/06/20210615-143045.jpg" "dry run"
    contains "$err" "plain.jpg: left: no capture time" "dry run"
fi
same_tree "dry run"
[ -e "$work/out" ] && fail "dry run: made the destination"

# --- the move ---
expected="2021/06/20210615-123045.mp4
2021/06/20210615-143045-1.jpg
2021/06/20210615-143045-2.jpg
2021/06/20210615-143045-2.mov
2021/06/20210615-143045-2.xmp
2021/06/20210615-143045.jpg
2021/06/20210615-143045.jpg.xmp"
[ -n "$corpus_photo" ] && expected="$expected
2008/05/20080530-155601.JPG"
[ -n "$hostile" ] && expected="$expected
2020/01/20200102-030405.jpg"
expected=$(printf '%s\n' "$expected" | sort)
if run 0 organize "$tree" --to "$pattern"; then
    journal=$(printf '%s\n' "$err" | sed -n 's/^meridel: journal: //p')
    [ -f "$journal" ] || fail "move: no journal at '$journal'"
    [ "$(listing "$work/out")" = "$expected" ] ||
        fail "move: destinations $(listing "$work/out" | tr '\n' ' ')"
    cmp -s "$work/pristine/live/IMG_7.mov" "$work/out/2021/06/20210615-143045-2.mov" ||
        fail "move: the pair's movie is not the original's bytes"
    # Left where they were: the file without a date and the sidecar without its file.
    [ "$(listing "$tree" | tr '\n' ' ')" = "b/lonely.xmp b/plain.jpg " ] ||
        fail "move: left in the tree: $(listing "$tree" | tr '\n' ' ')"
    # Each line of the journal was a complete record of its step.
    python3 - "$journal" <<'EOF' || fail "move: the journal's lines"
import json, os, sys
moves = [json.loads(l) for l in open(sys.argv[1])]
for m in moves:
    assert m["op"] in ("mkdir", "move"), m
    if m["op"] == "move":
        assert os.path.isabs(m["from"]) and os.path.isabs(m["to"]), m
        assert m["size"] == os.path.getsize(m["to"]) and len(m["sha256"]) == 64, m
EOF

    # Organised already: every file in place, no journal.
    if run 0 organize "$work/out" --to "$pattern"; then
        [ "$(printf '%s\n' "$out" | grep -c ': in place$')" = "$(printf '%s\n' "$expected" | wc -l)" ] ||
            fail "second run: not every file in place: $out"
        contains "$err" "0 files moved" "second run"
        printf '%s\n' "$err" | grep -q 'skipped' && fail "second run: the journal was not ignored"
    fi

    run 0 organize --undo "$journal"
    same_tree "undo"
    [ "$(find "$work/out" -mindepth 1 ! -name '.meridel-organize-*' | wc -l)" = 0 ] ||
        fail "undo: left in the destination: $(find "$work/out" -mindepth 1 | tr '\n' ' ')"
    # A second undo has nothing to do and harms nothing.
    run 0 organize --undo "$journal"
    same_tree "second undo"
fi

# --- --copy with --fallback mtime and ${model}; --json lines ---
rm -rf "$work/out"
if run 0 organize "$tree" --to "$work/out/\${model}/%Y-%m-%d/%f%c.%e" --copy --fallback mtime --json; then
    same_tree "copy"
    cmp -s "$tree/b/plain.jpg" "$work/out/unknown/2019-03-04/plain.jpg" ||
        fail "copy: the undated file is not at its modification date"
    cmp -s "$tree/b/photo.jpg" "$work/out/SC-1/2021-06-15/photo-1.jpg" ||
        fail "copy: the second photo of the name is not at its counter"
    [ "$(stat -c %Y "$work/out/unknown/2019-03-04/plain.jpg")" = "$(stat -c %Y "$tree/b/plain.jpg")" ] ||
        fail "copy: the modification time did not travel"
    printf '%s\n' "$out" | python3 -c '
import json, sys
lines = [json.loads(l) for l in sys.stdin]
done = [l for l in lines if l.get("done")]
assert done and all(l["action"] == "copy" and l["journal"] for l in done), lines
assert any(l.get("role") == "pair" for l in done) and any(l.get("role") == "sidecar" for l in done)
assert any(l.get("left") and l["file"].endswith("lonely.xmp") for l in lines)
' || fail "copy --json: the lines"
    if [ -n "$hostile" ]; then
        [ -f "$work/out/.._.._escape/2020-01-02/hostile.jpg" ] ||
            fail "copy: the climbing model did not stay one folder name"
        [ -e "$work/escape" ] && fail "copy: a file escaped the destination"
    fi
    journal=$(printf '%s\n' "$err" | sed -n 's/^meridel: journal: //p')
    run 0 organize --undo "$journal"
    same_tree "undo of a copy"
    [ "$(find "$work/out" -type f ! -name '.meridel-organize-*' | wc -l)" = 0 ] ||
        fail "undo of a copy: copies left"
fi

# --- a file that cannot be placed fails alone; undo still puts back every other ---
rm -rf "$work/out"
mkdir -p "$work/out"
echo "not a folder" >"$work/out/2021"  # where the 2021 files would go
if run 1 organize "$tree" --to "$pattern"; then
    contains "$err" "$work/out/2021: not a folder" "blocked folder"
    [ "$(cat "$work/out/2021")" = "not a folder" ] || fail "blocked folder: the file in the way changed"
    [ -f "$tree/a/photo.jpg" ] || fail "blocked folder: a file that failed left its place"
    [ -n "$corpus_photo" ] && { [ -f "$work/out/2008/05/20080530-155601.JPG" ] ||
        fail "blocked folder: the file that could move did not"; }
    journal=$(printf '%s\n' "$err" | sed -n 's/^meridel: journal: //p')
    run 0 organize --undo "$journal"
    same_tree "undo after a failure"
fi
rm -f "$work/out/2021"

# --- another file system: copied, verified, removed; and back ---
far=""
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$work")" ]; then
    far=$(mktemp -d /dev/shm/organize-cases.XXXXXX)
    if run 0 organize "$tree/a" --to "$far/%Y/%f.%e" --journal "$work/far.jsonl"; then
        cmp -s "$work/pristine/a/photo.jpg" "$far/2021/photo.jpg" ||
            fail "across file systems: the copy differs"
        [ -e "$tree/a/photo.jpg" ] && fail "across file systems: the original stayed"
        run 0 organize --undo "$work/far.jsonl"
        same_tree "undo across file systems"
        [ -e "$far/2021" ] && fail "undo across file systems: the folder made stayed"
    fi
fi

# --- usage errors ---
run 2 organize "$tree" --to "$work/out/%Q/%f"
run 2 organize "$tree" --to "$work/out/\${nosuch}/%f"
run 2 organize "$tree" --to "$work/out/%Y/" 
run 2 organize "$tree" --to "$pattern" --fallback ctime
run 2 organize "$tree"
run 2 organize --undo "$work/no-such-journal.jsonl"
same_tree "usage errors"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "organize cases passed"
