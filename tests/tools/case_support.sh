# What the tool's case and oracle scripts share; source it after setting $tool (the meridel
# binary) and $work (a scratch folder).
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run EXPECTED_EXIT ARGS...: runs the tool, keeps stdout in $out and stderr in $err.
run() {
    local expected="$1"
    shift
    "$tool" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    out=$(cat "$work/stdout")
    err=$(cat "$work/stderr")
    if [ "$status" -ne "$expected" ]; then
        fail "meridel $*: exit $status, expected $expected"
        printf '%s\n' "$err" | head -n 5
        return 1
    fi
    return 0
}

contains() {  # contains TEXT NEEDLE WHAT
    printf '%s\n' "$1" | grep -qF -- "$2" || fail "$3: lacks '$2'"
}
