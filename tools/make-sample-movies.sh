#!/usr/bin/env bash
# Makes the small sample movies under examples/files/ with ffmpeg's test pattern: a few frames
# of 32x32 video (and a short tone), in the layouts the movie host writes differently:
#   movie-tail.mov        QuickTime, media data before moov (edits stay in place)
#   movie-faststart.mp4   MP4, moov before the media data (edits shift the chunk offsets)
#   movie-reserved.mp4    MP4, moov in reserved space followed by a free box (edits absorbed)
#   movie-small.3gp       3GP, moov before the media data
# The fuzz seeds of fuzz/corpus/box_reader and fuzz/corpus/movie_roundtrip are made from these.
set -euo pipefail
cd "$(dirname "$0")/.."
out=examples/files
mkdir -p "$out"
src=(-f lavfi -i "testsrc=size=32x32:rate=4" -f lavfi -i "sine=frequency=440:sample_rate=8000"
     -t 0.75 -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact)
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff "${src[@]}" -c:v mpeg4 -q:v 20 -c:a aac -b:a 8k -f mov "$out/movie-tail.mov"
ff "${src[@]}" -c:v mpeg4 -q:v 20 -c:a aac -b:a 8k -movflags +faststart "$out/movie-faststart.mp4"
ff "${src[@]}" -c:v mpeg4 -q:v 20 -c:a aac -b:a 8k -moov_size 4096 "$out/movie-reserved.mp4"
ff "${src[@]}" -c:v h263 -s 128x96 -c:a aac -b:a 8k -ac 1 -movflags +faststart -f 3gp "$out/movie-small.3gp"
mkdir -p fuzz/corpus/box_reader fuzz/corpus/movie_roundtrip
cp "$out"/movie-* fuzz/corpus/box_reader/
# A round-trip seed is the edit selector byte followed by the movie.
for f in "$out"/movie-*; do
    printf '\000' | cat - "$f" > "fuzz/corpus/movie_roundtrip/0-$(basename "$f")"
done
for i in 1 2 3 4 5 8; do
    printf "\\00$i" | cat - "$out/movie-tail.mov" > "fuzz/corpus/movie_roundtrip/$i-movie-tail.mov"
done
ls -l "$out"/movie-*
