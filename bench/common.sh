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

# mv_require_tools TOOL...: stops the script, naming the first tool that is not installed, unless
# every one of them and GNU time (the peak memory of a step) are there; scripts/install-deps
# installs them all.
mv_require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool not found (scripts/install-deps installs it)"; exit 1; }
    done
    [ -x /usr/bin/time ] || { echo "/usr/bin/time not found (scripts/install-deps installs time)"; exit 1; }
}

# mv_bench_build ROOT PROGRAM...: the optimised benchmark build folder (MV_BENCH_BUILD_DIR, default
# ROOT/build/bench), configured and its programs built when one of them is missing (each named by
# its path in the folder, e.g. bench/mv_shotsets; the target is the file name). Prints the folder.
mv_bench_build() {
    local root=$1 build=${MV_BENCH_BUILD_DIR:-$1/build/bench} program missing=()
    shift
    case "$build" in /*) ;; *) build="$root/$build" ;; esac
    for program in "$@"; do [ -x "$build/$program" ] || missing+=("$(basename "$program")"); done
    if [ ${#missing[@]} -gt 0 ]; then
        (cd "$root" && CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 cmake -S . -B "$build" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DMV_SANITIZE=OFF -DMV_BUILD_TESTS=OFF -DMV_BUILD_GUI=OFF \
            -DMV_BUILD_BENCH=ON >/dev/null && cmake --build "$build" --target "${missing[@]}" >/dev/null)
    fi
    echo "$build"
}

# mv_pin_cores: sets the array `pin` to the command words that run a program on the cores
# MV_BENCH_CPUS lists (taskset -c), or to none without it; stops the script when taskset is missing.
mv_pin_cores() {
    pin=()
    if [ -n "${MV_BENCH_CPUS:-}" ]; then
        command -v taskset >/dev/null || { echo "taskset not found (util-linux)"; exit 1; }
        pin=(taskset -c "$MV_BENCH_CPUS")
    fi
}
