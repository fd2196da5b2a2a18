#!/usr/bin/env bash
# Times the outside tools on the same 2048x2048 cube face that movie_bench compresses: cjpeg at
# quality 75 (what codec quality 768 gives JPEG) and ffmpeg's Cinepak encoder at the quantiser
# and strip count codec quality 768 gives it. Both read a PPM in memory-backed storage; the
# ffmpeg figure includes its start and the movie it writes.
# Usage: peer_movie.sh [path/to/movie_bench]  (with the bench given, it is run on the same face
# afterwards, for the side-by-side figures).
set -euo pipefail
work=${MV_BENCH_DIR:-/dev/shm}/mv_peer_movie.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

# A photo-like face: smooth gradients with fine texture.
convert -size 2048x2048 gradient:'#406080'-'#e0c090' \
    \( -size 2048x2048 xc:gray50 +noise Uniform \) -compose overlay -composite -depth 8 "$work/face.ppm"

best() {  # best wall time in ms of $runs runs of a shell command
    local best=
    for _ in $(seq "$runs"); do
        local t0 t1 ms
        t0=$(date +%s%N)
        bash -c "$1" >/dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

row() {  # name, command
    local ms
    ms=$(best "$2")
    awk -v n="$1" -v ms="$ms" 'BEGIN { printf "%-34s %8d ms  %7.1f Mpx/s\n", n, ms, 4.194304 / (ms / 1000) }'
}

echo "Peer tools, 2048x2048 RGB, best of $runs"
row "cjpeg -quality 75 (jpeg face)" "cjpeg -quality 75 -outfile $work/out.jpg $work/face.ppm"
row "ffmpeg cinepak -q:v 8 (cinepak face)" \
    "ffmpeg -v error -y -i $work/face.ppm -c:v cinepak -q:v 8 -min_strips 3 -max_strips 3 -f mov $work/out.mov"
# A whole movie of the six faces of a cube (qtvr_bench makes its VR movie of them), the same face
# six times as JPEG frames at a comparable quality.
ms=$(best "ffmpeg -v error -y -loop 1 -i $work/face.ppm -frames:v 6 -c:v mjpeg -q:v 4 -f mov $work/cube.mov")
awk -v ms="$ms" 'BEGIN { printf "%-34s %8d ms  %7.1f Mpx/s\n", "ffmpeg mjpeg -q:v 4 mov (6 faces)", ms, 6 * 4.194304 / (ms / 1000) }'

if [ $# -ge 1 ]; then
    echo
    echo "movie_bench on the same face:"
    MV_BENCH_IMAGE="$work/face.ppm" "$1" --benchmark_min_time=2
fi
