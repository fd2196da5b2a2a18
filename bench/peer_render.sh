#!/usr/bin/env bash
# Times the peer renderer `nona` (hugin-tools, not installed by scripts/install-deps: install it
# by hand to run this) on the scene of render_bench: eight 3000 x 2000 shots 45 degrees apart,
# 60 degrees wide, rendered into a 4000 x 2000 equirectangular image with bilinear
# interpolation, one thread. Its figure includes reading the eight PPM shots and writing one
# TIFF, which render_bench does not do; its lens is distortion-free (its distortion polynomial is
# not our one-term model), and it composites without seam weighting: a speed comparison, not one
# of identical work. Runs it on one thread (OMP_NUM_THREADS=1, -t 1) and on every thread, and
# prints output megapixels per second of the best of $RUNS runs of each.
set -euo pipefail
command -v nona >/dev/null || { echo "nona not found (apt-get install hugin-tools)"; exit 1; }
work=${TMPDIR:-/dev/shm}/mv_peer_render.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

{
    echo "p f2 w4000 h2000 v360 E0 R0 n\"TIFF c:NONE\""
    echo "m g1 i5"
    for k in 0 1 2 3 4 5 6 7; do
        convert -size 3000x2000 gradient:"#$((k + 2))06080"-'#e0c090' -depth 8 "$work/shot$k.ppm"
        echo "i w3000 h2000 f0 v60 y$((k * 45 - 180)) p0 r0 a0 b0 c0 d0 e0 n\"$work/shot$k.ppm\""
    done
} > "$work/scene.pto"

# Best wall time of $runs runs of nona with the given environment and options, in ns.
best_ns() {
    local best= t0 t1
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        env "$@" -m TIFF -o "$work/out" "$work/scene.pto" >/dev/null 2>&1
        t1=$(date +%s%N)
        if [ -z "$best" ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
    done
    [ -s "$work/out.tif" ] || { echo "nona wrote no output" >&2; exit 1; }
    rm -f "$work/out.tif"
    echo "$best"
}

all=$(nproc)
one=$(best_ns OMP_NUM_THREADS=1 nona -t 1)
many=$(best_ns OMP_NUM_THREADS="$all" nona -t "$all")
awk -v one="$one" -v many="$many" 'BEGIN {
    printf "nona sphere 4000x2000 from 8 shots, 1 thread: %.0f ms, %.2f output Mpx/s\n", one / 1e6, 8.0 / (one / 1e9)
    printf "nona sphere 4000x2000 from 8 shots, all threads: %.0f ms, %.2f output Mpx/s\n", many / 1e6, 8.0 / (many / 1e9)
}'
