#!/usr/bin/env bash
# Stitches the three generated shot sets of the stitching tests (a row of 8, a full sphere in 3
# rows, 6 shots with exposure gains; stitch/tests/ShotSetGenerator.h) with our engine and with the
# peer chain of hugin-tools (cpfind --multirow, cpclean, autooptimiser -a -m -l -s), both from the
# same start (the rig's nominal angles, a focal length 2 % off), and prints per set, side by side:
# wall time, peak memory (the largest resident size of any step), and the median and worst
# rotation error (after the panorama's global turn is removed) and the focal length error against
# the truth. Our run is one process on one thread: decoding the JPEG files, features, automatic
# linking, focal length and distortion refinement. The peer's steps use every core.
#
#     bench/peer_shotsets.sh            (MV_SHOTSET_SIZE=WxH, default 640x480; MV_SHOTSET_SEED=n)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/common.sh"
mv_require_tools cpfind cpclean autooptimiser
build=$(mv_bench_build "$root" bench/mv_shotsets)
tool="$build/bench/mv_shotsets"
size=${MV_SHOTSET_SIZE:-640x480}
width=${size%x*}
height=${size#*x}
seed=${MV_SHOTSET_SEED:-1}
work=${TMPDIR:-/dev/shm}/mv_peer_shotsets.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# field NAME LINE: the value of NAME=value in a line of mv_shotsets.
field() { sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p" <<<" $2"; }
# timed OUT COMMAND...: runs the command, appending "seconds kilobytes" to OUT.
timed() {
    local out=$1
    shift
    /usr/bin/time -a -o "$out" -f "%e %M" "$@"
}

printf "%-8s %-5s %8s %9s %12s %12s %9s\n" set who "wall s" "peak MB" "rot med deg" "rot max deg" "focal %"
for set in row8 sphere3 gains6; do
    dir="$work/$set"
    mkdir -p "$dir"
    "$tool" generate "$set" "$dir" "$width" "$height" "$seed"
    (
        cd "$dir"
        ours=$(timed ours.time "$tool" stitch . || true)
        timed peer.time cpfind --multirow -o cp.pto start.pto >cpfind.log 2>&1
        timed peer.time cpclean -o clean.pto cp.pto >cpclean.log 2>&1
        timed peer.time autooptimiser -a -m -l -s -o opt.pto clean.pto >autooptimiser.log 2>&1
        peer=$("$tool" score . opt.pto || true)
        for who in ours peer; do
            line=$([ "$who" = ours ] && echo "$ours" || echo "$peer")
            awk -v set="$set" -v who="$who" -v med="$(field rotation_median_deg "$line")" \
                -v worst="$(field rotation_worst_deg "$line")" -v focal="$(field focal_error_pct "$line")" \
                '{ s += $1; if ($2 > m) m = $2 }
                 END { printf "%-8s %-5s %8.2f %9.1f %12s %12s %9s\n", set, who, s, m / 1024,
                       med == "" ? "-" : med, worst == "" ? "-" : worst, focal == "" ? "-" : focal }' \
                "$who.time"
        done
        echo "         ($ours)"
    )
done
