#!/usr/bin/env bash
# mvBatch's main job beside the peer chain of hugin-tools and enblend, on the same shots: the
# sample set of samples/ and the three generated sets of the stitching tests (a row of 8, a full
# sphere in 3 rows, 6 shots with exposure gains; stitch/tests/ShotSetGenerator.h). Both start from
# the rig: ours from its template (rig.qdt: nominal rotations, a focal length 2 % off), the peer
# from the same start as its project (start.pto; a project made by pto_gen from the bare images
# leaves the sphere set without any overlap autooptimiser can use).
#   ours: one mvBatch run: the template applied, the shots stitched and equalised, a spherical
#         panorama rendered into a JPEG file;
#   peer: cpfind --multirow, cpclean, autooptimiser -a -m -l -s (positions, lens, exposure),
#         pano_modify (the same sphere), nona and enblend into a JPEG file of the same quality.
# Printed per set and in total, side by side: wall time, peak memory (the largest resident size of
# any step) and the output (pixels, bytes). The sphere is 2 pi f wide, f the start's focal length
# in pixels, so that it keeps the shots' resolution at their centres.
#
#     bench/peer_batch.sh            (MV_SHOTSET_SIZE=WxH for the generated sets, default 640x480;
#                                     MV_SHOTSET_SEED=n)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/common.sh"
mv_require_tools cpfind cpclean autooptimiser pano_modify nona enblend identify
build=$(mv_bench_build "$root" bench/mv_shotsets batch/mvBatch)
shotsets="$build/bench/mv_shotsets"
mvbatch="$build/batch/mvBatch"
size=${MV_SHOTSET_SIZE:-640x480}
seed=${MV_SHOTSET_SEED:-1}
work=${TMPDIR:-/dev/shm}/mv_peer_batch.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# mvBatch's profile and preferences: the defaults, not the user's.
export XDG_CONFIG_HOME="$work/config"
# The peer's OpenMP threads wait without spinning: on a machine shared with other work, spinning
# threads made enblend ten times slower.
export OMP_WAIT_POLICY=PASSIVE

# timed OUT COMMAND...: runs the command, appending "seconds kilobytes" to OUT; false when it fails.
timed() {
    local out=$1
    shift
    /usr/bin/time -a -o "$out" -f "%e %M" "$@"
}
# peer_step TOOL ARGUMENT...: one step of the peer chain, its output in TOOL.log; false, with the
# last lines the tool wrote, when it fails.
peer_step() {
    timed peer.time "$@" >"$1.log" 2>&1 || {
        echo "         (the peer's $1 failed: $(tail -n 3 "$1.log" | tr '\n' ' '))"
        return 1
    }
}
# output FILE: "WxH, N.NN MB".
output() {
    printf "%s, %s MB" "$(identify -format '%wx%h' "$1")" "$(stat -c %s "$1" | awk '{ printf "%.2f", $1 / 1048576 }')"
}

# run SET DIR: both chains on the set in DIR (its JPEG files, truth.txt, start.pto and rig.qdt);
# prints the set's two rows and appends them to $work/rows (tab-separated: set, who, seconds,
# kilobytes, output or "failed").
run() {
    local set=$1 dir=$2
    local first width
    first=$(sed -n 's/^shot [0-9]* \([^ ]*\) .*/\1/p' "$dir/truth.txt" | head -1)
    width=$(awk '/^start_focal/ { printf "%d", int(2 * 3.14159265358979 * $2 / 4 + 0.5) * 4 }' "$dir/truth.txt")
    (
        cd "$dir"
        local ours=failed peer=failed
        if timed ours.time "$mvbatch" --template rig.qdt --images "$first" --equalize --type sph --format jpg \
            --width "$width" --output ours new.qdm >ours.log 2>&1; then
            ours=$(output ours.jpg)
        else
            echo "         (our mvBatch failed: $(tail -n 1 ours.log))"
        fi
        if peer_step cpfind --multirow -o cp.pto start.pto && peer_step cpclean -o clean.pto cp.pto &&
            peer_step autooptimiser -a -m -l -s -o opt.pto clean.pto &&
            peer_step pano_modify -o final.pto --projection=2 --fov=360x180 --canvas="${width}x$((width / 2))" \
                opt.pto && peer_step nona -m TIFF_m -o remap final.pto &&
            peer_step enblend --compression=85 -o peer.jpg remap*.tif; then
            peer=$(output peer.jpg)
        fi
        for who in ours peer; do
            # GNU time writes a line of its own before the figures of a command that failed.
            awk -v set="$set" -v who="$who" -v out="$([ "$who" = ours ] && echo "$ours" || echo "$peer")" \
                'NF == 2 && $1 ~ /^[0-9.]+$/ { s += $1; if ($2 + 0 > m) m = $2 + 0 }
                 END { printf "%s\t%s\t%.2f\t%d\t%s\n", set, who, s, m, out }' "$who.time" |
                tee -a "$work/rows" | awk -F '\t' '{ printf "%-8s %-5s %8.2f %9.1f   %s\n", $1, $2, $3, $4 / 1024, $5 }'
        done
    )
}

printf "%-8s %-5s %8s %9s   %s\n" set who "wall s" "peak MB" "output (sphere, JPEG q85)"
mkdir -p "$work/sample"
cp "$root"/samples/{*.jpg,truth.txt,start.pto,rig.qdt} "$work/sample/"
run sample "$work/sample"
for set in row8 sphere3 gains6; do
    mkdir -p "$work/$set"
    "$shotsets" generate "$set" "$work/$set" "${size%x*}" "${size#*x}" "$seed"
    run "$set" "$work/$set"
done
# Totals over the sets that both chains finished.
awk -F '\t' '
    { time[$1, $2] = $3; peak[$1, $2] = $4; out[$1, $2] = $5; if (!($1 in seen)) { seen[$1]; order[++n] = $1 } }
    END {
        for (i = 1; i <= n; ++i) {
            s = order[i]
            if (out[s, "ours"] == "failed" || out[s, "peer"] == "failed") { left = left " " s; continue }
            for (w = 0; w < 2; ++w) {
                who = w ? "peer" : "ours"
                total[who] += time[s, who]
                if (peak[s, who] > most[who]) most[who] = peak[s, who]
            }
        }
        for (w = 0; w < 2; ++w) {
            who = w ? "peer" : "ours"
            printf "%-8s %-5s %8.2f %9.1f\n", "total", who, total[who], most[who] / 1024
        }
        if (left != "") printf "(the totals leave out what a chain did not finish:%s)\n", left
        if (total["ours"] > 0) printf "the peer takes %.2f times our time\n", total["peer"] / total["ours"]
    }' "$work/rows"
