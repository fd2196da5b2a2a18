#!/usr/bin/env bash
# Times the peer control-point finder `cpfind` (hugin-tools; not installed by scripts/install-deps:
# install it by hand to run this) on the pair of stitch_bench (bench/stitch_pair.sh: two
# 12-megapixel views of the test photograph), with its default settings: it finds its own features
# in both pictures and matches them. Its figure includes decoding the two JPEG files, which
# stitch_bench does not time. It runs on one thread and again on every core ("all threads:"), and
# prints the best of $RUNS runs of each in milliseconds and the control points it found.
set -euo pipefail
command -v cpfind >/dev/null && command -v pto_gen >/dev/null ||
    { echo "cpfind not found (apt-get install hugin-tools)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
pair=$(bash "$here/stitch_pair.sh" "${MV_BENCH_PAIR:-${TMPDIR:-/dev/shm}/mv_stitch_pair}")
work=${TMPDIR:-/dev/shm}/mv_peer_stitch.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
# Both views share the lens of the pair: 4000 pixels of focal length across 4380 pixels.
hfov=$(python3 -c 'import math; print(2 * math.degrees(math.atan(4380 / 2 / 4000)))')
pto_gen -f "$hfov" -o "$work/pair.pto" "$pair/a.jpg" "$pair/b.jpg" >/dev/null 2>&1

. "$here/common.sh"

for threads in $(mv_thread_counts); do
    label=""
    [ "$threads" -gt 1 ] && label="all threads: "
    ns=$(mv_best_ns "$runs" "OMP_NUM_THREADS=$threads cpfind --ncores=$threads -o $work/out.pto $work/pair.pto")
    points=$(grep -c "^c " "$work/out.pto" 2>/dev/null || true)
    awk -v l="$label" -v ns="$ns" -v n="$points" \
        'BEGIN { printf "%scpfind pair 12 Mpx: %.0f ms, %d control points\n", l, ns / 1e6, n }'
done
