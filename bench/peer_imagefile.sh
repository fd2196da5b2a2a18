#!/usr/bin/env bash
# Times the outside tools on the same 24-megapixel picture that imagefile_bench loads and saves:
# djpeg/cjpeg (quality 85, baseline) for JPEG, tiffcp (none and LZW) for TIFF, and
# pngtopam/pnmtopng (level 6) for PNG. Decoders write to /dev/null and encoders read a PPM in
# memory-backed storage, so the figures are decode or encode work plus netpbm file handling.
# tiffcp decodes and re-encodes in one run; its figure is a copy, not a load or save alone.
# Usage: peer_imagefile.sh [path/to/imagefile_bench]  (with the bench given, it is run on the
# same picture afterwards, for the side-by-side figures).
set -euo pipefail
work=${MV_BENCH_DIR:-/dev/shm}/mv_peer_imagefile.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

# A photo-like picture: smooth gradients with fine texture.
convert -size 6000x4000 gradient:'#406080'-'#e0c090' \
    \( -size 6000x4000 xc:gray50 +noise Uniform \) -compose overlay -composite -depth 8 "$work/source.ppm"
cjpeg -quality 85 -outfile "$work/ref.jpg" "$work/source.ppm"
convert "$work/source.ppm" -compress none "$work/ref_none.tif"
tiffcp -c lzw "$work/ref_none.tif" "$work/ref_lzw.tif"
pnmtopng -compression 6 "$work/source.ppm" > "$work/ref.png"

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
    awk -v n="$1" -v ms="$ms" 'BEGIN { printf "%-34s %8d ms  %7.1f Mpx/s\n", n, ms, 24 / (ms / 1000) }'
}

echo "Peer tools, 6000x4000 RGB, best of $runs"
row "djpeg (load jpeg q85)" "djpeg -outfile /dev/null $work/ref.jpg"
row "cjpeg -quality 85 (save jpeg)" "cjpeg -quality 85 -outfile $work/out.jpg $work/source.ppm"
row "tiffcp none->none (copy)" "tiffcp -c none $work/ref_none.tif $work/out.tif"
row "tiffcp lzw->none (load lzw)" "tiffcp -c none $work/ref_lzw.tif $work/out.tif"
row "tiffcp none->lzw (save lzw)" "tiffcp -c lzw $work/ref_none.tif $work/out.tif"
row "pngtopam (load png)" "pngtopam $work/ref.png > /dev/null"
row "pnmtopng -compression 6 (save png)" "pnmtopng -compression 6 $work/source.ppm > $work/out.png"
ls -l "$work"/ref.jpg "$work"/ref_lzw.tif "$work"/ref.png | awk '{ printf "  %s %d bytes\n", $9, $5 }'

if [ $# -ge 1 ]; then
    echo
    echo "imagefile_bench on the same picture:"
    MV_BENCH_IMAGE="$work/source.ppm" MV_BENCH_DIR="$work" "$1" --benchmark_min_time=2
fi
