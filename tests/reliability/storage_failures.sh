#!/usr/bin/env bash
# Failing storage: a full file system, a read-only folder, an output that is a folder, a path
# through a symbolic link and injected write and rename failures. Each gives a clear error naming
# the file and loses nothing. The file system cases mount a small tmpfs in a private mount
# namespace (unshare -m, as root); where that is not allowed they say so and use the injected
# failure instead.
. "$(dirname "$0")/common.sh"

photo="$EXAMPLES/files/photo.jpg"
movie="$EXAMPLES/files/movie.mov"
original=$(digest "$photo")

expect_failure() {  # label, expected text in stderr, command...
    local label=$1 text=$2
    shift 2
    local err="$SCRATCH/err"
    if "$@" >/dev/null 2>"$err"; then
        fail "$label: succeeded"
        return
    fi
    grep -q -- "$text" "$err" || fail "$label: message lacks '$text': $(cat "$err")"
}

# Injected failures: a write that finds the disk full, a rename that fails.
mkdir -p "$SCRATCH/inject"
for sample in "$photo" "$movie"; do
    name=$(basename "$sample")
    cp "$sample" "$SCRATCH/inject/$name"
    before=$(digest "$SCRATCH/inject/$name")
    MERIDEL_FAULT_WRITE_AFTER=100 expect_failure "$name full disk (injected)" "$name" \
        "$TOOL" set --quiet --rating 1 --in-place "$SCRATCH/inject/$name"
    MERIDEL_FAULT_RENAME=1 expect_failure "$name rename (injected)" "$name" \
        "$TOOL" set --quiet --rating 1 --in-place "$SCRATCH/inject/$name"
    [ "$(digest "$SCRATCH/inject/$name")" = "$before" ] || fail "$name changed by a failed write"
done
[ -z "$(temporaries "$SCRATCH/inject")" ] || fail "temporaries left: $(temporaries "$SCRATCH/inject")"

# A real full file system and a read-only folder, in a private mount namespace.
if unshare -m true 2>/dev/null; then
    cat > "$SCRATCH/mounted.sh" <<'INNER'
set -u
tool=$1 photo=$2 dir=$3
mkdir -p "$dir/full" "$dir/ro"
mount -t tmpfs -o size=$(( $(stat -c %s "$photo") / 1024 + 4 ))k tmpfs "$dir/full" || exit 3
cp "$photo" "$dir/full/photo.jpg"
# Fill what is left, so the temporary output cannot be written whole.
dd if=/dev/zero of="$dir/full/filler" bs=1k 2>/dev/null
before=$(sha256sum "$dir/full/photo.jpg" | cut -d' ' -f1)
if "$tool" set --quiet --rating 1 --in-place "$dir/full/photo.jpg" 2>"$dir/full-err"; then
    echo "full: succeeded"; exit 1
fi
grep -q "photo.jpg" "$dir/full-err" || { echo "full: message: $(cat "$dir/full-err")"; exit 1; }
[ "$(sha256sum "$dir/full/photo.jpg" | cut -d' ' -f1)" = "$before" ] || { echo "full: changed"; exit 1; }
[ -z "$(find "$dir/full" -name '.*.meridel-*.tmp')" ] || { echo "full: temporaries left"; exit 1; }
cp "$photo" "$dir/ro/photo.jpg"
mount --bind "$dir/ro" "$dir/ro" && mount -o remount,bind,ro "$dir/ro" || exit 3
if "$tool" set --quiet --rating 1 --in-place "$dir/ro/photo.jpg" 2>"$dir/ro-err"; then
    echo "read-only: succeeded"; exit 1
fi
grep -q "photo.jpg" "$dir/ro-err" || { echo "read-only: message: $(cat "$dir/ro-err")"; exit 1; }
[ "$(sha256sum "$dir/ro/photo.jpg" | cut -d' ' -f1)" = "$before" ] || { echo "read-only: changed"; exit 1; }
exit 0
INNER
    unshare -m sh "$SCRATCH/mounted.sh" "$TOOL" "$photo" "$SCRATCH/mnt" >"$SCRATCH/mnt-out" 2>&1
    rc=$?
    if [ "$rc" -eq 3 ]; then
        echo "note: mounting is not allowed here; the full disk is covered by the injected failure"
    elif [ "$rc" -ne 0 ]; then
        fail "mounted file systems: $(cat "$SCRATCH/mnt-out")"
    fi
else
    echo "note: no private mount namespace here; the full disk is covered by the injected failure"
fi

# An output that is a folder where the file should go (-o FOLDER writes FOLDER/NAME), and an
# output folder that does not exist.
mkdir -p "$SCRATCH/outdir/photo.jpg"
expect_failure "output is a folder" "is a folder" \
    "$TOOL" set --quiet --rating 1 -o "$SCRATCH/outdir" "$photo"
expect_failure "output folder missing" "missing" \
    "$TOOL" set --quiet --rating 1 -o "$SCRATCH/missing/photo.jpg" "$photo"
[ "$(digest "$photo")" = "$original" ] || fail "the example photo changed"

# A symbolic link: followed for reading; in place replaces the target and keeps the link.
mkdir -p "$SCRATCH/link"
cp "$photo" "$SCRATCH/link/target.jpg"
ln -s target.jpg "$SCRATCH/link/link.jpg"
"$TOOL" set --quiet --rating 5 --in-place "$SCRATCH/link/link.jpg" 2>"$SCRATCH/err" ||
    fail "through a link: $(cat "$SCRATCH/err")"
[ -L "$SCRATCH/link/link.jpg" ] || fail "the link was replaced by a file"
[ "$(digest "$SCRATCH/link/target.jpg")" != "$original" ] || fail "the link's target was not written"
"$TOOL" info --json "$SCRATCH/link/link.jpg" | grep -q '"rating":5' || fail "rating not read back through the link"
finish
