#!/usr/bin/env bash
# Edits of one file as its owner expects them: two editors at once lose nothing, an in-place
# edit keeps the file's owner, mode, extended attributes and access list, hard links are not
# split behind the user's back, long names work, and the careful refusals (an existing -o, a
# write-protected file, a damaged JPEG, a lock held too long) leave every file as it was.
# ROUNDS sets the number of race rounds (default 50).
. "$(dirname "$0")/common.sh"

photo="$EXAMPLES/files/photo.jpg"
rounds=${ROUNDS:-50}
work="$SCRATCH/files"
mkdir -p "$work"

# One value of the tool's info line: rating, keywords (joined by commas) or gps ("none").
field() {  # field FILE NAME
    "$TOOL" info --json "$1" 2>/dev/null | python3 -c '
import json, sys
line = json.loads(sys.stdin.readline())
value = line[sys.argv[1]]
if isinstance(value, list):
    value = ",".join(value)
print("none" if value is None else value)' "$2"
}

expect_refusal() {  # expect_refusal LABEL TEXT FILE COMMAND...: fails naming TEXT, FILE as it was
    local label=$1 text=$2 file=$3
    shift 3
    local before
    before=$(digest "$file")
    if "$@" >/dev/null 2>"$SCRATCH/err"; then
        fail "$label: succeeded"
    elif ! grep -q -- "$text" "$SCRATCH/err"; then
        fail "$label: message lacks '$text': $(cat "$SCRATCH/err")"
    fi
    [ "$(digest "$file")" = "$before" ] || fail "$label: the file changed"
}

# --- two editors at once: each round ends with both edits, or one refused with its message ---
# Round i sets rating (i % 2 + 1) and keywords "roundI" on its own copy; the copies are checked
# together at the end (one info line each).
mkdir -p "$work/race"
: >"$work/race.tsv"
for ((i = 1; i <= rounds; i++)); do
    file="$work/race/race$i.jpg"
    cp "$photo" "$file"
    "$TOOL" set --quiet --rating $((i % 2 + 1)) --in-place "$file" >/dev/null 2>"$work/a.err" &
    a=$!
    "$TOOL" set --quiet --keywords "round$i" --in-place "$file" >/dev/null 2>"$work/b.err" &
    b=$!
    wait "$a"
    ra=$?
    wait "$b"
    rb=$?
    for r in "$ra:a" "$rb:b"; do
        if [ "${r%%:*}" -ne 0 ] && ! grep -q "race$i.jpg" "$work/${r#*:}.err"; then
            fail "round $i: an editor failed without naming the file: $(cat "$work/${r#*:}.err")"
        fi
    done
    printf '%s\t%s\t%s\n' "$file" "$ra" "$rb" >>"$work/race.tsv"
done
"$TOOL" info --json "$work/race" 2>/dev/null >"$work/race.jsonl"
python3 - "$work/race.tsv" "$work/race.jsonl" <<'CHECK' || fail "race: an edit reported written was lost"
import json, re, sys
lines = {}
for text in open(sys.argv[2]):
    line = json.loads(text)
    lines[line["file"]] = line
lost = 0
rounds = [row.rstrip("\n").split("\t") for row in open(sys.argv[1])]
for path, ra, rb in rounds:
    i = int(re.search(r"race(\d+)\.jpg$", path).group(1))
    line = lines[path]
    if ra == "0" and line["rating"] != i % 2 + 1:
        lost += 1
        print(f"round {i}: rating {line['rating']}", file=sys.stderr)
    if rb == "0" and line["keywords"] != [f"round{i}"]:
        lost += 1
        print(f"round {i}: keywords {line['keywords']}", file=sys.stderr)
sys.exit(1 if lost or len(rounds) != len(lines) else 0)
CHECK
[ -z "$(temporaries "$work")" ] || fail "race: temporaries left"

# --- identity: owner, group, mode, an extended attribute and an access-list entry survive ----
cp "$photo" "$work/own.jpg"
chmod 640 "$work/own.jpg"
if [ "$(id -u)" -eq 0 ]; then
    chown 4321:4322 "$work/own.jpg"
fi
want_owner=$(stat -c '%u:%g %a' "$work/own.jpg")
xattrs=0
if setfattr -n user.meridel.note -v kept "$work/own.jpg" 2>/dev/null; then xattrs=1; fi
acl=0
if setfacl -m u:4323:r "$work/own.jpg" 2>/dev/null; then acl=1; fi
want_owner=$(stat -c '%u:%g %a' "$work/own.jpg")  # the access list's mask is the group's bits
inode=$(stat -c %i "$work/own.jpg")
"$TOOL" set --quiet --rating 2 --in-place "$work/own.jpg" >/dev/null || fail "identity: the edit failed"
[ "$(stat -c %i "$work/own.jpg")" != "$inode" ] || fail "identity: not replaced by a new file"
[ "$(field "$work/own.jpg" rating)" = "2.0" ] || fail "identity: the edit is missing"
[ "$(stat -c '%u:%g %a' "$work/own.jpg")" = "$want_owner" ] ||
    fail "identity: owner or mode $(stat -c '%u:%g %a' "$work/own.jpg"), expected $want_owner"
if [ "$xattrs" -eq 1 ]; then
    [ "$(getfattr --only-values -n user.meridel.note "$work/own.jpg" 2>/dev/null)" = kept ] ||
        fail "identity: the extended attribute was dropped"
fi
if [ "$acl" -eq 1 ]; then
    getfacl -p "$work/own.jpg" 2>/dev/null | grep -q '^user:4323:r--' ||
        fail "identity: the access-list entry was dropped"
fi

# A process that may not give the file its owner refuses before writing (root only: it runs the
# tool as another user on a file that user may write but does not own).
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=4321 --regid=4321 --clear-groups true 2>/dev/null; then
    mkdir -p "$work/shared"
    chmod o+x "$SCRATCH" "$work"
    chmod 777 "$work/shared"
    cp "$photo" "$work/shared/theirs.jpg"
    chown 4400:4400 "$work/shared/theirs.jpg"
    chmod 666 "$work/shared/theirs.jpg"
    expect_refusal "owner" "owned by 4400:4400" "$work/shared/theirs.jpg" \
        setpriv --reuid=4321 --regid=4321 --clear-groups \
        "$TOOL" set --quiet --rating 1 --in-place "$work/shared/theirs.jpg"
    [ "$(stat -c %u "$work/shared/theirs.jpg")" = 4400 ] || fail "owner: the file changed hands"
    [ -z "$(temporaries "$work/shared")" ] || fail "owner: temporaries left"
fi

# --- hard links: refused by default; --in-place=overwrite writes into the file itself --------
cp "$photo" "$work/linked.jpg"
ln "$work/linked.jpg" "$work/link2.jpg"
expect_refusal "hard link" "has 2 hard links" "$work/linked.jpg" \
    "$TOOL" strip --quiet --in-place "$work/linked.jpg"
"$TOOL" strip --quiet --in-place=overwrite "$work/linked.jpg" >/dev/null || fail "overwrite: failed"
[ "$(stat -c %h "$work/linked.jpg")" = 2 ] || fail "overwrite: the links were split"
[ "$(field "$work/link2.jpg" gps)" = none ] || fail "overwrite: the other link keeps the position"
[ -z "$(temporaries "$work")" ] || fail "overwrite: temporaries left"

# --- a name of 255 bytes, the longest a folder entry holds ---------------------------------
long="$work/$(printf 'n%.0s' $(seq 251)).jpg"
cp "$photo" "$long"
"$TOOL" set --quiet --rating 1 --in-place "$long" >/dev/null || fail "255-byte name: the edit failed"
[ "$(field "$long" rating)" = "1.0" ] || fail "255-byte name: the edit is missing"
[ -z "$(temporaries "$work")" ] || fail "255-byte name: temporaries left"

# --- careful defaults: an existing -o, a write-protected file -------------------------------
cp "$photo" "$work/other.jpg"
expect_refusal "-o existing" "already exists" "$work/other.jpg" \
    "$TOOL" set --quiet --rating 1 "$photo" -o "$work/other.jpg"
"$TOOL" set --quiet --rating 1 "$photo" -o "$work/other.jpg" --overwrite >/dev/null ||
    fail "--overwrite: failed"
[ "$(field "$work/other.jpg" rating)" = "1.0" ] || fail "--overwrite: not replaced"

cp "$photo" "$work/locked.jpg"
chmod 444 "$work/locked.jpg"
expect_refusal "write-protected" "write-protected" "$work/locked.jpg" \
    "$TOOL" set --quiet --rating 1 --in-place "$work/locked.jpg"
"$TOOL" set --quiet --rating 1 --in-place --force "$work/locked.jpg" >/dev/null || fail "--force: failed"
[ "$(stat -c %a "$work/locked.jpg")" = 444 ] || fail "--force: the mode changed"

# --- a JPEG with no frame: read, but refused for writing as damaged -------------------------
echo '/9j/4AAQSkZJRgABAalhQVJUIAA=' | base64 -d >"$work/noframe.jpg"
"$TOOL" info --quiet "$work/noframe.jpg" >/dev/null || fail "no frame: not read"
expect_refusal "no frame" "damaged" "$work/noframe.jpg" \
    "$TOOL" strip --quiet "$work/noframe.jpg" -o "$work/noframe-out.jpg"
[ ! -e "$work/noframe-out.jpg" ] || fail "no frame: an output was written"

# --- a lock held by another program: waited for up to --lock-timeout, then refused ----------
cp "$photo" "$work/held.jpg"
python3 - "$work/held.jpg" "$work/held.ready" <<'HOLD' &
import fcntl, pathlib, sys, time
with open(sys.argv[1], "r+b") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    pathlib.Path(sys.argv[2]).touch()
    time.sleep(3)
HOLD
holder=$!
for _ in $(seq 100); do [ -e "$work/held.ready" ] && break; sleep 0.05; done
expect_refusal "lock timeout" "another program is editing" "$work/held.jpg" \
    "$TOOL" set --quiet --rating 1 --in-place --lock-timeout 0.3 "$work/held.jpg"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
[ -z "$(temporaries "$work")" ] || fail "temporaries left: $(temporaries "$work")"

finish
