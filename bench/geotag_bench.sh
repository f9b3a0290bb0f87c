#!/usr/bin/env bash
# `meridel geotag` against `exiftool -geotag`, in the same run, on the same files and track:
# GEOTAG_FILES (default 10000) hard links to the corpus photos that have a capture time, in
# folders of a temporary tree, tagged against a GEOTAG_POINTS-point (default 100000) GPX track
# and written with -o to a temporary tree. The track holds a run of one-second points around each
# photo's capture time, so that every photo falls inside it; capture times are read as UTC on
# both sides (--tz +00:00, TZ=UTC for exiftool). exiftool runs once over every file (one
# process); meridel with -j 1 and with its default worker count.
#   bench/geotag_bench.sh BUILD_DIR [CORPUS_DIR]
set -eu
build="${1:?usage: geotag_bench.sh BUILD_DIR [CORPUS_DIR]}"
corpus="${2:-$(dirname "$0")/../../shared/corpus}"
tool="$(cd "$build" && pwd)/tools/meridel"
count="${GEOTAG_FILES:-10000}"
points="${GEOTAG_POINTS:-100000}"
command -v exiftool >/dev/null || { echo "exiftool is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/in"
# A copy of the photos, so that the links share a file system with the tree.
for f in "$corpus"/*.jpg "$corpus"/*.tif "$corpus"/*.tiff "$corpus"/*.dng; do
    [ -f "$f" ] && cp "$f" "$work/corpus/"
done

/usr/bin/python3 - "$tool" "$work" "$count" "$points" <<'EOF'
import datetime, json, os, subprocess, sys
tool, work, count, points = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
corpus = os.path.join(work, "corpus")
lines = subprocess.run([tool, "info", "--json", "--quiet", corpus], capture_output=True,
                       text=True).stdout.splitlines()
photos = {}
for line in lines:
    r = json.loads(line)
    t = r.get("capture_time")
    if not r.get("ok") or not t or t.startswith("0000"):
        continue
    try:
        photos[r["file"]] = datetime.datetime.fromisoformat(t[:19])
    except ValueError:
        continue
names = sorted(photos)
if not names:
    sys.exit("no corpus photo with a capture time")
# Links: copyNNNN/NAME, each folder holding every photo once.
for i in range(count):
    src = names[i % len(names)]
    folder = os.path.join(work, "in", f"copy{i // len(names):04d}")
    os.makedirs(folder, exist_ok=True)
    os.link(src, os.path.join(folder, os.path.basename(src)))
times = sorted(set(photos.values()))
per = max(2, points // len(times))
with open(os.path.join(work, "track.gpx"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench" '
            'xmlns="http://www.topografix.com/GPX/1/1">\n<trk><trkseg>\n')
    written = 0
    for k, t in enumerate(times):
        n = per if k < len(times) - 1 else points - written
        for j in range(n):
            at = t + datetime.timedelta(seconds=j - n // 2)
            lat = 10 + k * 0.5 + j * 1e-5
            lon = 20 + k * 0.5 + j * 1e-5
            f.write(f'<trkpt lat="{lat:.6f}" lon="{lon:.6f}"><ele>{j % 300}</ele>'
                    f'<time>{at.strftime("%Y-%m-%dT%H:%M:%SZ")}</time></trkpt>\n')
        written += n
    f.write("</trkseg></trk>\n</gpx>\n")
with open(os.path.join(work, "args.txt"), "w") as f:
    for folder in sorted(os.listdir(os.path.join(work, "in"))):
        for name in sorted(os.listdir(os.path.join(work, "in", folder))):
            f.write(f"{folder}/{name}\n")
print(f"{count} photos (links to {len(names)} corpus photos with a capture time), "
      f"a track of {points} points")
EOF

tagged() { find "$1" -type f | wc -l; }
# "ELAPSED CPU" seconds of a command (CPU: user and system, its workers included).
timed() {
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>>"$work/errors" || true
    tail -n 1 "$work/time" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }'
}
cd "$work/in"
read -r t_one c_one < <(timed "$tool" geotag --gpx ../track.gpx --tz +00:00 --max-gap 1h \
    --quiet -j 1 -o ../out-meridel-1 .)
read -r t_all c_all < <(timed "$tool" geotag --gpx ../track.gpx --tz +00:00 --max-gap 1h \
    --quiet -o ../out-meridel-all .)
read -r t_ex c_ex < <(TZ=UTC timed exiftool -q -q -m -geotag ../track.gpx \
    -api GeoMaxIntSecs=3600 -o ../out-exiftool/%d -@ ../args.txt)
cd "$work"

row() {
    printf '%-36s %8.2f s %8.1f files/s %8.2f s CPU %6s written\n' "$1" "$2" \
        "$(echo "$count / $2" | bc -l)" "$3" "$4"
}
row "meridel geotag -j 1" "$t_one" "$c_one" "$(tagged out-meridel-1)"
row "meridel geotag (default workers)" "$t_all" "$c_all" "$(tagged out-meridel-all)"
row "exiftool -geotag (one process)" "$t_ex" "$c_ex" "$(tagged out-exiftool)"
ratio() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }
echo "exiftool / meridel -j 1: $(ratio "$t_ex" "$t_one") elapsed (goal: at least 20)," \
    "$(ratio "$c_ex" "$c_one") CPU"
echo "exiftool / meridel (default workers): $(ratio "$t_ex" "$t_all") elapsed"
