#!/usr/bin/env bash
# Aligns the generated shot sets of the stitching tests (stitch/tests/ShotSetGenerator.h) with our
# engine and with the peer chain of hugin-tools (cpfind --multirow, cpclean, autooptimiser -a -m -l
# -s), both from the same start, one set after the other on the same cores, and prints per set,
# side by side:
#   wall time       ours: one process decoding the JPEG files, finding features, linking the shots
#                   automatically and refining the focal length and distortion (prepare + stitch +
#                   adjust); the peer: its three steps;
#   peak memory     the largest resident size of any step;
#   rotation error  of the neighbour pairs' relative rotations, mean and largest (degrees);
#   transfer error  how far a point of one shot lands from where it belongs in its neighbour, the
#                   mean over the pairs and the worst pair's (pixels), each through the solver's
#                   own lens model;
#   focal, k        the focal length's error (percent) and the distortion's (the peer's lens fitted
#                   with the generator's one-term model);
#   verdict         ours: whether the batch program would accept the result (ok) or end with an
#                   error (failed); the peer: whether its chain ran.
# A third row, "lens", is the peer told to do what its -a stage does not do on these sets (it keeps
# the starting field of view and no distortion, whatever the control points say): the same control
# points optimised for every shot's angles, the field of view and the barrel term (autooptimiser -n
# with y, p, r, v, b), timed with cpfind and cpclean.
# The sets at the sizes photographers shoot (row6, ring12, rows3x8, exposure6, ring8_12mpx) and the
# handheld ones (handheld7, handheld8_12mpx: near things and walking people before the far scene,
# the camera moving between shots; their errors are of the far scene alone) start from their rig
# turned by 2 degrees about random axes and the focal length × 1.05; the small sets (row8, sphere3,
# gains6, 640 x 480) from their rig's nominal angles and the focal length × 1.02.
#
#     bench/peer_shotsets.sh [SET...]   (default: every set)
#     MV_SHOTSET_SEED=n        the sets' seed (default 1)
#     MV_SHOTSET_TURN=degrees, MV_SHOTSET_FOCAL=factor
#                              the realistic sets' start (default 2 and 1.05)
#     MV_SHOTSET_SIZE=WxH      the small sets' size (default 640x480)
#     MV_BENCH_CPUS=list       runs both on these cores only (taskset -c), e.g. 0-3
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/common.sh"
mv_require_tools cpfind cpclean autooptimiser
build=$(mv_bench_build "$root" bench/mv_shotsets)
tool="$build/bench/mv_shotsets"
size=${MV_SHOTSET_SIZE:-640x480}
seed=${MV_SHOTSET_SEED:-1}
turn=${MV_SHOTSET_TURN:-2}
focal=${MV_SHOTSET_FOCAL:-1.05}
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(row6 ring12 rows3x8 exposure6 ring8_12mpx handheld7 handheld8_12mpx row8 sphere3 gains6)
pin=()
if [ -n "${MV_BENCH_CPUS:-}" ]; then
    command -v taskset >/dev/null || { echo "taskset not found (util-linux)"; exit 1; }
    pin=(taskset -c "$MV_BENCH_CPUS")
fi
work=${TMPDIR:-/dev/shm}/mv_peer_shotsets.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# The peer's OpenMP threads wait without spinning, as in bench/peer_batch.sh.
export OMP_WAIT_POLICY=PASSIVE

# field NAME LINE: the value of NAME=value in a line of mv_shotsets, or "-".
field() {
    local v
    v=$(sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p" <<<" $2")
    echo "${v:--}"
}
# timed OUT COMMAND...: runs the command, appending "seconds kilobytes" to OUT; false when it fails.
timed() {
    local out=$1
    shift
    /usr/bin/time -a -o "$out" -f "%e %M" "${pin[@]}" "$@"
}

printf "%-12s %-4s %7s %7s %8s %8s %8s %8s %7s %8s  %s\n" set who "wall s" "peak MB" "rot mean" "rot max" \
    "xfer px" "worst px" "focal %" "k error" verdict
for set in "${sets[@]}"; do
    dir="$work/$set"
    mkdir -p "$dir"
    case "$set" in
        row8 | sphere3 | gains6) "$tool" generate "$set" "$dir" "${size%x*}" "${size#*x}" "$seed" ;;
        *) "$tool" generate "$set" "$dir" 0 0 "$seed" "$turn" "$focal" ;;
    esac
    (
        cd "$dir"
        ours=$(timed ours.time "$tool" stitch . 2>ours.err || true)
        peer="" lens=""
        if timed peer.time cpfind --multirow -o cp.pto start.pto >cpfind.log 2>&1 &&
            timed peer.time cpclean -o clean.pto cp.pto >cpclean.log 2>&1; then
            cp peer.time lens.time
            if timed peer.time autooptimiser -a -m -l -s -o opt.pto clean.pto >autooptimiser.log 2>&1; then
                peer=$("$tool" score . opt.pto 2>&1 || true)
            fi
            images=$(grep -c '^i ' clean.pto)
            {
                grep -v '^v' clean.pto
                printf 'v v0\nv b0\n'
                for ((i = 0; i < images; ++i)); do
                    [ $i -gt 0 ] && echo "v y$i"
                    printf 'v p%d\nv r%d\n' $i $i
                done
            } >lens_in.pto
            if timed lens.time autooptimiser -n -o lens.pto lens_in.pto >lens.log 2>&1; then
                lens=$("$tool" score . lens.pto 2>&1 || true)
            fi
        fi
        for who in ours peer lens; do
            case "$who" in ours) line=$ours ;; peer) line=$peer ;; lens) line=$lens ;; esac
            verdict=$(field verdict "$line")
            [ "$who" != ours ] && verdict=$([ -n "$line" ] && echo ran || echo failed)
            [ -e "$who.time" ] || : >"$who.time"
            # GNU time writes a line of its own before the figures of a command that failed.
            awk -v set="$set" -v who="$who" -v verdict="$verdict" \
                -v figures="$(for f in rotation_mean_deg rotation_max_deg transfer_mean_px transfer_worst_px \
                    focal_error_pct distortion_error; do field "$f" "$line"; done | tr '\n' ' ')" \
                'NF == 2 && $1 ~ /^[0-9.]+$/ { s += $1; if ($2 + 0 > m) m = $2 + 0 }
                 END { split(figures, f, " ")
                       printf "%-12s %-4s %7.2f %7.1f %8s %8s %8s %8s %7s %8s  %s\n", set, who, s, m / 1024,
                              f[1], f[2], f[3], f[4], f[5], f[6], verdict }' "$who.time"
        done
        echo "                  (ours: $(field shots "$ours") shots placed, worst pair $(field worst_pair "$ours");" \
            "peer: $(field shots "$peer") shots, worst pair $(field worst_pair "$peer"))"
    )
done
