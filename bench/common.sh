# Sourced by the peer scripts: the picture the image rows are timed on, ours and the peers' alike,
# and best-of-n wall-clock timing.

# mv_picture PATH: the 6000 x 4000 photo-like RGB picture (smooth gradients with fine texture) as
# binary PPM. The noise is seeded, so every run and every tool gets the same pixels.
mv_picture() {
    convert -seed 1 -size 6000x4000 gradient:'#406080'-'#e0c090' \
        \( -size 6000x4000 xc:gray50 +noise Uniform \) -compose overlay -composite -depth 8 "$1"
}

# mv_source_picture DIR: the picture to time on, copied into DIR: the one scripts/bench made for
# every row (MV_BENCH_IMAGE), else a new one. Prints its path.
mv_source_picture() {
    if [ -n "${MV_BENCH_IMAGE:-}" ] && [ -s "$MV_BENCH_IMAGE" ]; then
        cp "$MV_BENCH_IMAGE" "$1/source.ppm"
    else
        mv_picture "$1/source.ppm"
    fi
    echo "$1/source.ppm"
}

# mv_best_ns RUNS COMMAND: the best wall time of RUNS runs of a shell command, in nanoseconds.
mv_best_ns() {
    local best= t0 t1 ns
    for _ in $(seq "$1"); do
        t0=$(date +%s%N)
        bash -c "$2" >/dev/null 2>&1
        t1=$(date +%s%N)
        ns=$((t1 - t0))
        if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    done
    echo "$best"
}

# The thread counts a peer that can use threads is timed with: one, and every core there is.
mv_thread_counts() {
    echo 1
    [ "$(nproc)" -gt 1 ] && nproc
    return 0
}
