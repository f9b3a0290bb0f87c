#!/usr/bin/env bash
# Kills the tool (SIGKILL, through the writer's test-only MERIDEL_FAULT_KILL_AFTER) at many points
# of `set --in-place` and `strip --in-place` of a JPEG, a TIFF and a movie. Every time the original
# must be either unchanged or fully replaced by the complete output, and the next run must leave no
# temporary file behind. POINTS (default 12) sets how many kill points per file and command; CI runs POINTS=4,
# the long form is POINTS=200.
. "$(dirname "$0")/common.sh"
points=${POINTS:-12}

run_case() {
    local sample=$1 label=$2
    shift 2
    local original="$EXAMPLES/files/$sample"
    [ -f "$original" ] || { fail "$original missing"; return; }
    local dir="$SCRATCH/$label"
    mkdir -p "$dir"
    local ext=${sample##*.}
    # The complete result, made once without interruption.
    cp "$original" "$dir/expected.$ext"
    if ! "$TOOL" "$@" --quiet --in-place "$dir/expected.$ext" >/dev/null 2>"$dir/err"; then
        fail "$label: uninterrupted run failed: $(cat "$dir/err")"
        return
    fi
    local before after size
    before=$(digest "$original")
    after=$(digest "$dir/expected.$ext")
    [ "$before" != "$after" ] || { fail "$label: the command changed nothing"; return; }
    size=$(stat -c %s "$dir/expected.$ext")
    local i n target="$dir/work.$ext"
    for i in $(seq 1 "$points"); do
        # Spread the kill points over the whole output, the first and last bytes included.
        n=$(( i == 1 ? 1 : (i == points ? size - 1 : size * (i - 1) / (points - 1)) ))
        cp "$original" "$target"
        # In a subshell, so that the shell's report of the kill goes nowhere.
        (MERIDEL_FAULT_KILL_AFTER=$n "$TOOL" "$@" --quiet --in-place "$target" >/dev/null 2>&1)
        local rc=$?
        [ "$rc" -eq 137 ] || fail "$label: kill point $n: exit $rc, expected the kill (137)"
        local now
        now=$(digest "$target")
        [ "$now" = "$before" ] || [ "$now" = "$after" ] ||
            fail "$label: kill point $n left a file that is neither the original nor the result"
        # The next run completes the work and removes what the killed one left.
        "$TOOL" "$@" --quiet --in-place "$target" >/dev/null 2>"$dir/err" ||
            fail "$label: run after kill point $n failed: $(cat "$dir/err")"
        [ "$(digest "$target")" = "$after" ] || fail "$label: run after kill point $n differs"
        [ -z "$(temporaries "$dir")" ] ||
            fail "$label: temporaries left after kill point $n: $(temporaries "$dir")"
    done
}

run_case photo.jpg jpeg-set set --rating 4 --description "Killed and kept"
run_case photo.jpg jpeg-strip strip
run_case photo.tif tiff-set set --rating 4
run_case photo.tif tiff-strip strip
run_case movie.mov movie-set set --rating 1
run_case movie.mov movie-strip strip
finish
