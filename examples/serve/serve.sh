#!/bin/sh
# Drives `meridel serve` from a plain shell: one service process, requests written on its input
# through a FIFO, each response read as it comes. Any language that can write and read lines can
# do the same.
#   examples/serve/serve.sh [MERIDEL] FILE...
set -eu
meridel=${MERIDEL:-meridel}
[ $# -gt 0 ] || { echo "usage: MERIDEL=path/to/meridel $0 FILE..." >&2; exit 2; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/requests"
"$meridel" serve -j 2 --timeout 10s <"$dir/requests" >"$dir/responses" &
service=$!
exec 3>"$dir/requests"  # held open: the service runs until this end is closed

id=0
for file in "$@"; do
    id=$((id + 1))
    # JSON needs quotes and backslashes escaped in the path.
    path=$(printf '%s' "$file" | sed 's/\\/\\\\/g; s/"/\\"/g')
    printf '{"id": %d, "cmd": "info", "path": "%s"}\n' "$id" "$path" >&3
done
printf '{"id": "strip-1", "cmd": "strip", "path": "%s", "dry_run": true}\n' "$path" >&3
printf '{"id": "bad-1", "cmd": "info"}\n' >&3  # no path: an error response, the service goes on

exec 3>&-          # end of input: the service answers what is in flight and exits 0
wait "$service"
# One line per request, as each finished; pick fields with any JSON tool, here with sed.
sed 's/^{"id":\([^,]*\),.*"ok":\([a-z]*\).*/request \1: ok \2/' "$dir/responses"
