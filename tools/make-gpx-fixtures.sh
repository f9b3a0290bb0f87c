#!/usr/bin/env bash
# Writes the GPS track fixtures under examples/gpx/:
#   night-1.1.gpx  GPX 1.1, 2023-10-28T22:00Z to 2023-10-29T02:00Z, one point a minute: crosses
#                  midnight (UTC and Paris time) and the end of summer time in Paris (01:00Z);
#                  a 20-minute gap (23:30Z to 23:50Z) inside the first segment, a second segment
#                  from 01:30Z after a 10-minute break, points written out of time order, and a
#                  waypoint and a route with times inside the gap (not track points).
#   day-1.0.gpx    GPX 1.0, 2023-07-14T10:00Z to 11:00Z, one point each 30 s, with elevation.
# Positions move on a straight line in latitude and longitude, so each point's place follows from
# its time. Run from anywhere; the output is deterministic.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/examples/gpx"
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'PY'
import datetime, sys
out = sys.argv[1]

def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")

def point(tag, t, k, ele=True):
    lat = 48.80 + k * 0.0005
    lon = 2.30 + k * 0.0007
    e = f"<ele>{30 + k * 0.5:.1f}</ele>" if ele else ""
    return f'<{tag} lat="{lat:.6f}" lon="{lon:.6f}">{e}<time>{stamp(t)}</time></{tag}>'

start = datetime.datetime(2023, 10, 28, 22, 0, tzinfo=datetime.timezone.utc)
minute = datetime.timedelta(minutes=1)
seg1 = [k for k in range(0, 201) if not (90 < k < 110)]   # 22:00Z..01:20Z, gap 23:30Z..23:50Z
seg2 = list(range(210, 241))                               # 01:30Z..02:00Z
# Out of order: each run of five points written backwards.
def shuffled(ks):
    return [k for i in range(0, len(ks), 5) for k in reversed(ks[i:i + 5])]
with open(f"{out}/night-1.1.gpx", "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    f.write('<gpx version="1.1" creator="make-gpx-fixtures" '
            'xmlns="http://www.topografix.com/GPX/1/1">\n')
    f.write("  " + point("wpt", start + 100 * minute, 100) + "\n")
    f.write("  <rte>" + point("rtept", start + 95 * minute, 95) + "</rte>\n")
    f.write("  <trk><name>night</name>\n")
    for seg in (seg1, seg2):
        f.write("    <trkseg>\n")
        for k in shuffled(seg):
            f.write("      " + point("trkpt", start + k * minute, k) + "\n")
        f.write("    </trkseg>\n")
    f.write("  </trk>\n</gpx>\n")

day = datetime.datetime(2023, 7, 14, 10, 0, tzinfo=datetime.timezone.utc)
half = datetime.timedelta(seconds=30)
with open(f"{out}/day-1.0.gpx", "w") as f:
    f.write('<?xml version="1.0"?>\n')
    f.write('<gpx version="1.0" creator="make-gpx-fixtures" '
            'xmlns="http://www.topografix.com/GPX/1/0">\n<trk><trkseg>\n')
    for k in range(0, 121):
        f.write(point("trkpt", day + k * half, k) + "\n")
    f.write("</trkseg></trk>\n</gpx>\n")
PY
echo "wrote $out"
