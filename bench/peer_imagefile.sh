#!/usr/bin/env bash
# Times the outside tools on the picture imagefile_bench loads and saves (scripts/bench makes it
# once and hands it to both through MV_BENCH_IMAGE; run alone, this script makes the same one):
# djpeg/cjpeg (quality 85, baseline) for JPEG, tiffcp (none and LZW) for TIFF, and
# pngtopam/pnmtopng (level 6) for PNG. These tools run on one thread. Decoders write to /dev/null
# and encoders read a PPM in memory-backed storage, so the figures are decode or encode work plus
# netpbm file handling. tiffcp decodes and re-encodes in one run; its figure is a copy, not a
# load or save alone.
# Usage: peer_imagefile.sh [path/to/imagefile_bench]  (with the bench given, it is run on the
# same picture afterwards, for the side-by-side figures).
set -euo pipefail
. "$(dirname "$0")/common.sh"
work=${MV_BENCH_DIR:-/dev/shm}/mv_peer_imagefile.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

source=$(mv_source_picture "$work")
cjpeg -quality 85 -outfile "$work/ref.jpg" "$source"
convert "$source" -compress none "$work/ref_none.tif"
tiffcp -c lzw "$work/ref_none.tif" "$work/ref_lzw.tif"
pnmtopng -compression 6 "$source" > "$work/ref.png"

row() {  # name, command
    local ns
    ns=$(mv_best_ns "$runs" "$2")
    awk -v n="$1" -v ns="$ns" 'BEGIN { ms = ns / 1e6; printf "%-34s %8d ms  %7.1f Mpx/s\n", n, ms, 24 / (ms / 1000) }'
}

echo "Peer tools, 6000x4000 RGB ($(md5sum < "$source" | cut -c1-8)), best of $runs"
row "djpeg (load jpeg q85)" "djpeg -outfile /dev/null $work/ref.jpg"
row "cjpeg -quality 85 (save jpeg)" "cjpeg -quality 85 -outfile $work/out.jpg $source"
row "tiffcp none->none (copy)" "tiffcp -c none $work/ref_none.tif $work/out.tif"
row "tiffcp lzw->none (load lzw)" "tiffcp -c none $work/ref_lzw.tif $work/out.tif"
row "tiffcp none->lzw (save lzw)" "tiffcp -c lzw $work/ref_none.tif $work/out.tif"
row "pngtopam (load png)" "pngtopam $work/ref.png > /dev/null"
row "pnmtopng -compression 6 (save png)" "pnmtopng -compression 6 $source > $work/out.png"
ls -l "$work"/ref.jpg "$work"/ref_lzw.tif "$work"/ref.png | awk '{ printf "  %s %d bytes\n", $9, $5 }'

if [ $# -ge 1 ]; then
    echo
    echo "imagefile_bench on the same picture:"
    MV_BENCH_IMAGE="$source" MV_BENCH_DIR="$work" "$1" --benchmark_min_time=2
fi
