#!/usr/bin/env bash
# `meridel set` with every form it writes (position, capture time, keywords, description, rating)
# and `meridel strip` (its leak scan included) over the corpus stills with -j 1 and -o into a
# fresh folder, against exiftool making the same change over the same files in one process, in
# the same run (COPIES folders of them). Best of REPEAT (default 3) of each, elapsed and CPU (user and system) seconds.
# Neither side flushes a new output to the disk (meridel's save protocol flushes only where a
# result replaces a file); on a busy machine the elapsed and CPU figures still differ.
#   bench/edit_bench.sh BUILD_DIR [CORPUS_DIR]
# The leak scan's share of a strip: build/release/bench/strip_scan_bench.
set -eu
build="${1:?usage: edit_bench.sh BUILD_DIR [CORPUS_DIR]}"
corpus="${2:-$(dirname "$0")/../../shared/corpus}"
tool="$(cd "$build" && pwd)/tools/meridel"
repeat="${REPEAT:-3}"
command -v exiftool >/dev/null || { echo "exiftool is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# COPIES (default 5) folders of the stills, so that exiftool's start-up weighs little.
for k in $(seq "${COPIES:-5}"); do
    mkdir -p "$work/in/copy$k"
    for f in "$corpus"/*; do
        case "${f,,}" in
            *.jpg | *.tif | *.tiff | *.dng | *.cr2 | *.nef | *.arw) cp "$f" "$work/in/copy$k/" ;;
        esac
    done
done
n=$(find "$work/in" -type f | wc -l)
[ "$n" -gt 0 ] || { echo "no stills in $corpus"; exit 1; }
cd "$work"

# The same change on each side: the capture time (and the sub-seconds it replaces), the GPS
# position in EXIF, the description and keywords in XMP and IPTC, the rating.
meridel_set=(set -q -j 1 --gps 48.8584,2.2945 --capture-time 2021-05-04T10:11:12
    --keywords alpha,beta --description "A bench description" --rating 4)
exiftool_set=(-DateTimeOriginal="2021:05:04 10:11:12" -CreateDate="2021:05:04 10:11:12"
    -SubSecTimeOriginal= -SubSecTimeDigitized= -GPSLatitude=48.8584 -GPSLatitudeRef=N
    -GPSLongitude=2.2945 -GPSLongitudeRef=E -GPSMapDatum=WGS-84
    -XMP-dc:Description="A bench description" -XMP-dc:Subject=alpha -XMP-dc:Subject=beta
    -IPTC:Keywords=alpha -IPTC:Keywords=beta -XMP-xmp:Rating=4)
# What strip removes by default: location, identity and description, every copy.
exiftool_strip=(-GPS:all= '-XMP:GPS*=' -IPTC:City= -IPTC:Sub-location= -IPTC:Province-State=
    -IPTC:Country-PrimaryLocationCode= -IPTC:Country-PrimaryLocationName= -XMP-photoshop:City=
    -XMP-photoshop:State= -XMP-photoshop:Country= -XMP-iptcCore:Location=
    -XMP-iptcCore:CountryCode= -XMP-iptcExt:LocationCreated= -XMP-iptcExt:LocationShown=
    -Artist= -XPAuthor= -OwnerName= -SerialNumber= -LensSerialNumber= -MakerNotes:all=
    -IPTC:By-line= -XMP-aux:SerialNumber= -XMP-aux:LensSerialNumber= -XMP-aux:OwnerName=
    -XMP-tiff:Artist= -XMP-dc:Creator= -ImageDescription= -UserComment= -XPTitle=
    -XPComment= -XPKeywords= -XPSubject= -IPTC:Keywords= -IPTC:Caption-Abstract=
    -XMP-dc:Subject= -XMP-dc:Description= -XMP-lr:HierarchicalSubject= -Comment=)

# "ELAPSED CPU" seconds of the best (by elapsed) of REPEAT runs; each run writes a fresh folder.
best() {
    local out=$1 best_t="" best_c="" t c
    shift
    for _ in $(seq "$repeat"); do
        rm -rf "$out"
        /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>>errors.txt || true
        read -r t c < <(tail -n 1 time.txt | awk '{ printf "%s %.2f\n", $1, $2 + $3 }')
        if [ -z "$best_t" ] || [ "$(echo "$t < $best_t" | bc -l)" -eq 1 ]; then
            best_t=$t
            best_c=$c
        fi
    done
    echo "$best_t $best_c"
}
written() { find "$1" -type f 2>/dev/null | wc -l; }

read -r ms_t ms_c < <(best out-ms "$tool" "${meridel_set[@]}" -o out-ms in)
ms_n=$(written out-ms)
read -r es_t es_c < <(best out-es exiftool -q -q -m "${exiftool_set[@]}" -o out-es/%d -r in)
es_n=$(written out-es)
read -r mt_t mt_c < <(best out-mt "$tool" strip -q -j 1 -o out-mt in)
mt_n=$(written out-mt)
read -r et_t et_c < <(best out-et exiftool -q -q -m "${exiftool_strip[@]}" -o out-et/%d -r in)
et_n=$(written out-et)

echo "$n files ($((n / ${COPIES:-5})) corpus stills, ${COPIES:-5} copies), best of $repeat"
row() { printf '%-34s %8.2f s %8.2f s CPU %5s written\n' "$1" "$2" "$3" "$4"; }
ratio() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }
row "meridel set -j 1 (every form)" "$ms_t" "$ms_c" "$ms_n"
row "exiftool, the same change" "$es_t" "$es_c" "$es_n"
row "meridel strip -j 1 (with its scan)" "$mt_t" "$mt_c" "$mt_n"
row "exiftool, the same removal" "$et_t" "$et_c" "$et_n"
echo "set: exiftool / meridel $(ratio "$es_t" "$ms_t") elapsed, $(ratio "$es_c" "$ms_c") CPU (goal: at least 3)"
echo "strip: exiftool / meridel $(ratio "$et_t" "$mt_t") elapsed, $(ratio "$et_c" "$mt_c") CPU (goal: at least 3)"
