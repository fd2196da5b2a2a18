#!/usr/bin/env bash
# Times the peer renderer `nona` (hugin-tools, not installed by scripts/install-deps: install it
# by hand to run this) on the scene of render_bench: eight 3000 x 2000 shots 45 degrees apart,
# 60 degrees wide, rendered into a 4000 x 2000 equirectangular image with bilinear
# interpolation, on one thread and on every core. Its figure includes reading the eight PPM shots
# and writing one TIFF, which render_bench does not do; its lens is distortion-free (its
# distortion polynomial is not our one-term model), and it composites without seam weighting: a
# speed comparison, not one of identical work. Prints output megapixels per second of the best of
# $RUNS runs.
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

# One thread, as render_bench renders, then every core ("all threads:"), since nona uses them.
. "$(dirname "$0")/common.sh"
for threads in $(mv_thread_counts); do
    best=$(mv_best_ns "$runs" "nona -t $threads -m TIFF -o $work/out $work/scene.pto")
    [ -s "$work/out.tif" ] || { echo "nona wrote no output"; exit 1; }
    label=""
    [ "$threads" -gt 1 ] && label="all threads: "
    awk -v l="$label" -v t="$threads" -v ns="$best" 'BEGIN {
        printf "%snona sphere 4000x2000 from 8 shots on %d thread(s): %.0f ms, %.2f output Mpx/s\n",
               l, t, ns / 1e6, 8.0 / (ns / 1e9) }'
done
