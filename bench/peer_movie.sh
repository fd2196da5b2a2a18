#!/usr/bin/env bash
# Times the outside tools on the same 2048x2048 cube face that movie_bench compresses: cjpeg at
# quality 75 (what codec quality 768 gives JPEG) and ffmpeg's Cinepak encoder at the quantiser
# and strip count codec quality 768 gives it. Both read a PPM in memory-backed storage; the
# ffmpeg figure includes its start and the movie it writes.
# Usage: peer_movie.sh [path/to/movie_bench]  (with the bench given, it is run on the same face
# afterwards, for the side-by-side figures).
set -euo pipefail
. "$(dirname "$0")/common.sh"
work=${MV_BENCH_DIR:-/dev/shm}/mv_peer_movie.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

# A photo-like face: smooth gradients with fine texture.
convert -size 2048x2048 gradient:'#406080'-'#e0c090' \
    \( -size 2048x2048 xc:gray50 +noise Uniform \) -compose overlay -composite -depth 8 "$work/face.ppm"

row() {  # name, faces, command
    local ns
    ns=$(mv_best_ns "$runs" "$3")
    awk -v n="$1" -v f="$2" -v ns="$ns" \
        'BEGIN { ms = ns / 1e6; printf "%-47s %8d ms  %7.1f Mpx/s\n", n, ms, f * 4.194304 / (ms / 1000) }'
}

echo "Peer tools, 2048x2048 RGB, best of $runs"
row "cjpeg -quality 75 (jpeg face)" 1 "cjpeg -quality 75 -outfile $work/out.jpg $work/face.ppm"
# ffmpeg's Cinepak encoder works on one thread.
row "ffmpeg cinepak -q:v 8 (cinepak face)" 1 "ffmpeg -v error -threads 1 -y -i $work/face.ppm \
    -c:v cinepak -q:v 8 -min_strips 3 -max_strips 3 -f mov $work/out.mov"
# A whole movie of the six faces of a cube (qtvr_bench makes its VR movie of them), the same face
# six times as JPEG frames at a comparable quality. ffmpeg spreads this over threads: timed on one
# thread and on every core.
for threads in $(mv_thread_counts); do
    label=""
    [ "$threads" -gt 1 ] && label="all threads: "
    row "${label}ffmpeg mjpeg -q:v 4 mov (6 faces)" 6 "ffmpeg -v error -threads $threads -y -loop 1 \
        -i $work/face.ppm -frames:v 6 -c:v mjpeg -q:v 4 -threads $threads -f mov $work/cube.mov"
done

if [ $# -ge 1 ]; then
    echo
    echo "movie_bench on the same face:"
    MV_BENCH_IMAGE="$work/face.ppm" "$1" --benchmark_min_time=2
fi
