#!/bin/sh
# The meridel tool's commands on the example fixtures: exit code and a line of the output.
#   tool_cases.sh MERIDEL EXAMPLES_DIR
tool="$1"
ex="$2"
failures=0

check() {
    expected_exit="$1"
    expected_text="$2"
    shift 2
    output=$("$tool" "$@" 2>&1)
    status=$?
    if [ "$status" -ne "$expected_exit" ]; then
        echo "FAIL: meridel $*: exit $status, expected $expected_exit"
        failures=$((failures + 1))
    elif ! printf '%s\n' "$output" | grep -qF -- "$expected_text"; then
        echo "FAIL: meridel $*: output lacks '$expected_text'"
        printf '%s\n' "$output" | head -n 20
        failures=$((failures + 1))
    fi
}

jpeg="$ex/geometry-jpeg-camera.json"
check 0 "01 00 00 00 04 00 00 00 a0 00 78 00" encode 0x80000006 "$jpeg"
check 0 "~ /app1/[1]ifd/image/sof/width: uint16 160 -> uint16 64" \
    decode 0x80000006 "$jpeg" "01000000 04000000 4000 3000"
check 0 '"result":"0x00000000 Ok"' encode --json 0x80000006 "$jpeg"
check 1 "0x8020E000 NothingToDo" encode 0x80000019 "$ex/tiff-nikon-d1x-description.json"
check 1 "0x80000005 FormatNotHandled" check-format "$ex/mov-iphone6-location.json"
check 0 "result: 0x00000000 Ok" check-format "$jpeg"
check 0 "0x80000034" ops
check 0 "01 00 00 00 04 00 00 00 a0 00 78 00" encode thumbnail-size "$jpeg"
check 2 "usage" encode not-a-number "$jpeg"
check 2 "unknown command" frobnicate
check 2 "neither hex text nor a readable file" decode 0x80000006 "$jpeg" "zz-not-hex"
check 2 "cannot read" examples /nonexistent-folder

# A fixture that does not load is one failed file: exit 1, its line and column named.
bad=$(mktemp --suffix=.json)
printf '{\n  "format": 0x205,\n}\n' > "$bad"
check 1 "$bad:2:" check-format "$bad"
rm -f "$bad"

if [ "$failures" -ne 0 ]; then
    echo "$failures tool case(s) failed"
    exit 1
fi
echo "all tool cases passed"
