#!/usr/bin/env bash
# Times with ImageMagick (and netpbm's ppmtopgm) the operations that image_bench times on a
# 6000 x 4000 picture, in megapixels per second: ImageMagick on one thread, as image_bench runs,
# and again on every core ("all threads:" rows), since it spreads its work over threads.
# ImageMagick reads the picture from its memory-mapped cache format, and the time of reading it
# and discarding the result (a plain "convert in.mpc null:") is subtracted; ppmtopgm's figure
# includes reading and writing PPM/PGM through memory-backed files. ImageMagick keeps 16-bit quanta
# whatever the file depth, so the 8/16-bit depth conversions and alpha dropping have no
# counterpart there, and its Triangle downscale averages over the whole footprint: the figures
# compare speed, not identical work.
set -euo pipefail
. "$(dirname "$0")/common.sh"
work=${TMPDIR:-/dev/shm}/mv_peer_image.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-5}

rgb8=$(mv_source_picture "$work")
convert "$rgb8" "$work/rgb8.mpc"
convert "$rgb8" -colorspace Gray "$work/gray8.mpc"
convert "$rgb8" -resize 50% "$work/half.mpc"
convert "$rgb8" -alpha set "$work/rgba8.mpc"

report() {  # label prefix, name, output megapixels, input, operation
    local base op
    base=$(mv_best_ns "$runs" "convert $4 null:")
    op=$(mv_best_ns "$runs" "convert $4 $5 null:")
    awk -v n="$1$2" -v m="$3" -v o="$op" -v b="$base" \
        'BEGIN { o /= 1e9; b /= 1e9; d = o - b; if (d <= 0.0005) d = 0.0005;
                 printf "%-45s %9.1f Mpx/s  (%.3f s less %.3f s read)\n", n, m / d, o, b }'
}

for threads in $(mv_thread_counts); do
    export MAGICK_THREAD_LIMIT=$threads
    label=""
    [ "$threads" -gt 1 ] && label="all threads: "
    echo "ImageMagick $(convert -version | head -1 | awk '{print $3}'), $threads thread(s), best of $runs"
    report "$label" "rgb8_to_gray8 (-colorspace Gray)" 24 "$work/rgb8.mpc" "-colorspace Gray"
    report "$label" "gray8_to_rgb8 (-type TrueColor)" 24 "$work/gray8.mpc" "-type TrueColor"
    report "$label" "rgba8 down to 256x171 (Triangle)" 0.043776 "$work/rgba8.mpc" "-filter Triangle -resize 256x171!"
    report "$label" "rgb8 down to 256x171 (Triangle)" 0.043776 "$work/rgb8.mpc" "-filter Triangle -resize 256x171!"
    report "$label" "rgb8 up x2 (Triangle)" 24 "$work/half.mpc" "-filter Triangle -resize 6000x4000!"
done
t=$(mv_best_ns "$runs" "ppmtopgm $rgb8 > $work/out.pgm")
awk -v t="$t" 'BEGIN { t /= 1e9; printf "%-45s %9.1f Mpx/s  (%.3f s with file I/O)\n", "ppmtopgm (rgb8 to gray8)", 24 / t, t }'
