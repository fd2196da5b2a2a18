#!/usr/bin/env bash
# Times with ImageMagick the operations that image_bench times: pixel-type conversion and
# bilinear resampling of a 6000 x 4000 picture, single-threaded, in megapixels per second.
# The picture is held in ImageMagick's memory-mapped cache format, and the time of reading it
# and discarding the result (a plain "convert in.mpc null:") is subtracted from every figure.
# ImageMagick works in 16-bit quanta whatever the depth, and its Triangle downscale averages
# over the whole footprint, so the figures compare speed, not identical work.
set -euo pipefail
work=${TMPDIR:-/dev/shm}/mv_peer_image.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-5}
export MAGICK_THREAD_LIMIT=1

convert -size 6000x4000 gradient:navy-orange -fx 'u*0.7+0.3*sin(i*j/900)' -depth 8 "$work/rgb8.mpc"
convert "$work/rgb8.mpc" -colorspace Gray -depth 8 "$work/gray8.mpc"
convert -size 3000x2000 gradient:navy-orange -depth 8 "$work/half.mpc"
convert "$work/rgb8.mpc" -depth 16 "$work/rgb16.mpc"
convert "$work/rgb8.mpc" -alpha set -depth 8 "$work/rgba8.mpc"

seconds() {  # best wall time of $runs runs of the given command
    local best=
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s.%N)
        best=$(echo "$t1 - $t0" | bc -l | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
    done
    echo "$best"
}

report() {  # name, output megapixels, input file, operation...
    local name=$1 mpx=$2 input=$3
    shift 3
    local base op
    base=$(seconds convert "$input" null:)
    op=$(seconds convert "$input" "$@" null:)
    awk -v n="$name" -v m="$mpx" -v o="$op" -v b="$base" \
        'BEGIN { d = o - b; if (d <= 0) d = 1e-9; printf "%-28s %9.1f Mpx/s  (%.3f s, read %.3f s)\n", n, m / d, o, b }'
}

echo "ImageMagick $(convert -version | head -1 | awk '{print $3}'), 1 thread, best of $runs"
report convert_rgb8_to_gray8 24 "$work/rgb8.mpc" -colorspace Gray
report convert_gray8_to_rgb8 24 "$work/gray8.mpc" -colorspace sRGB -type TrueColor
report convert_rgb16_to_rgb8 24 "$work/rgb16.mpc" -depth 8
report convert_rgba8_to_rgb8 24 "$work/rgba8.mpc" -alpha off
report convert_rgb8_to_rgb16 24 "$work/rgb8.mpc" -depth 16
report resample_rgb8_down_thumbnail 0.043776 "$work/rgb8.mpc" -filter Triangle -resize '256x171!'
report resample_rgba8_down_thumbnail 0.043776 "$work/rgba8.mpc" -filter Triangle -resize '256x171!'
report resample_rgb8_up_x2 24 "$work/half.mpc" -filter Triangle -resize '6000x4000!'
