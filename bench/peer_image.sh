#!/usr/bin/env bash
# Times with ImageMagick (and netpbm's ppmtopgm) the operations that image_bench times on a
# 6000 x 4000 picture, single-threaded, in megapixels per second. ImageMagick reads the picture
# from its memory-mapped cache format, and the time of reading it and discarding the result
# (a plain "convert in.mpc null:") is subtracted; ppmtopgm's figure includes reading and writing
# PPM/PGM through memory-backed files. ImageMagick keeps 16-bit quanta whatever the file depth,
# so the 8/16-bit depth conversions and alpha dropping have no counterpart there, and its
# Triangle downscale averages over the whole footprint: the figures compare speed, not identical work.
set -euo pipefail
work=${TMPDIR:-/dev/shm}/mv_peer_image.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-5}
export MAGICK_THREAD_LIMIT=1

convert -size 6000x4000 gradient:'#406080'-'#e0c090' \
    \( -size 6000x4000 xc:gray50 +noise Uniform \) -compose overlay -composite -depth 8 "$work/rgb8.ppm"
convert "$work/rgb8.ppm" "$work/rgb8.mpc"
convert "$work/rgb8.ppm" -colorspace Gray "$work/gray8.mpc"
convert "$work/rgb8.ppm" -resize 50% "$work/half.mpc"
convert "$work/rgb8.ppm" -alpha set "$work/rgba8.mpc"

best() {  # best wall time in seconds of $runs runs of a shell command
    local best=
    for _ in $(seq "$runs"); do
        local t0 t1 ns
        t0=$(date +%s%N)
        bash -c "$1" >/dev/null 2>&1
        t1=$(date +%s%N)
        ns=$((t1 - t0))
        if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

report() {  # name, output megapixels, input, operation
    local base op
    base=$(best "convert $3 null:")
    op=$(best "convert $3 $4 null:")
    awk -v n="$1" -v m="$2" -v o="$op" -v b="$base" \
        'BEGIN { d = o - b; if (d <= 0.0005) d = 0.0005; printf "%-32s %9.1f Mpx/s  (%.3f s less %.3f s read)\n", n, m / d, o, b }'
}

echo "ImageMagick $(convert -version | head -1 | awk '{print $3}'), 1 thread, best of $runs"
report "rgb8_to_gray8 (-colorspace Gray)" 24 "$work/rgb8.mpc" "-colorspace Gray"
report "gray8_to_rgb8 (-type TrueColor)" 24 "$work/gray8.mpc" "-type TrueColor"
report "rgba8 down to 256x171 (Triangle)" 0.043776 "$work/rgba8.mpc" "-filter Triangle -resize 256x171!"
report "rgb8 down to 256x171 (Triangle)" 0.043776 "$work/rgb8.mpc" "-filter Triangle -resize 256x171!"
report "rgb8 up x2 (Triangle)" 24 "$work/half.mpc" "-filter Triangle -resize 6000x4000!"
t=$(best "ppmtopgm $work/rgb8.ppm > $work/out.pgm")
awk -v t="$t" 'BEGIN { printf "%-32s %9.1f Mpx/s  (%.3f s with file I/O)\n", "ppmtopgm (rgb8 to gray8)", 24 / t, t }'
