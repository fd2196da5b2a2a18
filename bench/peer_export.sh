#!/usr/bin/env bash
# mvBatch's main job on large projects beside the peer chain of hugin-tools (nona renders, enblend
# blends), on the same shots: the 12-megapixel ring (ring8_12mpx, 8 shots of 4000 x 3000) and the
# large project (rows4x12, 48 shots of 2000 x 1500) of the stitching tests' generator, each from
# its rig's template as bench/peer_batch.sh starts them, rendered into a JPEG sphere 2 pi f wide.
# Printed per set and program: the wall time of the whole run, of its render-and-save stage (ours:
# from "Preparing..." to the end of the run; the peer: nona and enblend), the peak memory and the
# panorama's size; then the ratios. With MV_BASELINE, a second build of mvBatch (say, of the main
# branch before a change) runs beside this checkout's, each round one after the other, so that the
# two are timed in one run on the same cores: on a shared machine only ratios within one run say
# anything. The load average before and after is printed with them.
#
#     bench/peer_export.sh [SET...]   (default: ring8_12mpx rows4x12)
#     MV_BASELINE=path      another mvBatch to time beside this checkout's
#     MV_BENCH_RUNS=n       rounds of our runs (default 1); the summary takes each one's best
#     MV_BENCH_CPUS=list    runs everything on these cores only (taskset -c), e.g. 0-7
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/common.sh"
mv_require_tools cpfind cpclean autooptimiser pano_modify nona enblend identify
build=$(mv_bench_build "$root" bench/mv_shotsets batch/mvBatch)
shotsets="$build/bench/mv_shotsets"
programs=("ours=$build/batch/mvBatch")
[ -n "${MV_BASELINE:-}" ] && programs=("base=$(realpath "$MV_BASELINE")" "${programs[@]}")
runs=${MV_BENCH_RUNS:-1}
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(ring8_12mpx rows4x12)
mv_pin_cores
work=${TMPDIR:-/dev/shm}/mv_peer_export.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The peer's OpenMP threads wait without spinning, as in bench/peer_batch.sh.
export OMP_WAIT_POLICY=PASSIVE

now() { echo "$EPOCHREALTIME"; }
# stamped FILE COMMAND...: runs the command with every line of its standard output and error
# written to FILE behind the time it came; false when the command fails.
stamped() {
    local file=$1
    shift
    "$@" 2>&1 | while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$file"
    return "${PIPESTATUS[0]}"
}
# output FILE: "WxH" (-ping reads the header alone: the picture may be larger than the tool's
# pixel limits allow it to load).
output() { identify -ping -format '%wx%h' "$1"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores${MV_BENCH_CPUS:+, pinned to $MV_BENCH_CPUS}"
printf "%-12s %-5s %3s %8s %9s %8s   %s\n" set who run "wall s" "render s" "peak MB" output
for set in "${sets[@]}"; do
    dir="$work/$set"
    mkdir -p "$dir"
    "$shotsets" generate "$set" "$dir" 0 0 1 2 1.05
    first=$(sed -n 's/^shot [0-9]* \([^ ]*\) .*/\1/p' "$dir/truth.txt" | head -1)
    width=$(awk '/^start_focal/ { printf "%d", int(2 * 3.14159265358979 * $2 / 4 + 0.5) * 4 }' "$dir/truth.txt")
    (
        cd "$dir"
        for ((run = 1; run <= runs; ++run)); do
            for entry in "${programs[@]}"; do
                who=${entry%%=*} program=${entry#*=}
                rm -f new.qdm "$who.jpg" run.time
                start=$(now)
                if stamped run.log /usr/bin/time -o run.time -f "%M" "${pin[@]}" "$program" --template rig.qdt \
                    --images "$first" --equalize --type sph --format jpg --width "$width" --output "$who" new.qdm; then
                    end=$(now)
                    prepared=$(awk '$2 == "Preparing..." { print $1; exit }' run.log)
                    awk -v set="$set" -v who="$who" -v run="$run" -v s="$start" -v p="$prepared" -v e="$end" \
                        -v kb="$(tail -n 1 run.time)" -v out="$(output "$who.jpg")" \
                        'BEGIN { printf "%s\t%s\t%d\t%.2f\t%.2f\t%.1f\t%s\n", set, who, run, e - s, e - p, kb / 1024, out }' |
                        tee -a "$work/rows" |
                        awk -F '\t' '{ printf "%-12s %-5s %3d %8.2f %9.2f %8.1f   %s\n", $1, $2, $3, $4, $5, $6, $7 }'
                else
                    echo "         (mvBatch $who failed: $(tail -n 1 run.log))"
                fi
            done
        done
        # The peer, once: its steps timed one by one, the last two being its render and save.
        : >peer.time
        steps=(
            "cpfind --multirow -o cp.pto start.pto"
            "cpclean -o clean.pto cp.pto"
            "autooptimiser -a -m -l -s -o opt.pto clean.pto"
            "pano_modify -o final.pto --projection=2 --fov=360x180 --canvas=${width}x$((width / 2)) opt.pto"
            "nona -m TIFF_m -o remap final.pto"
            "enblend --compression=85 -o peer.jpg remap*.tif"
        )
        for step in "${steps[@]}"; do
            if ! /usr/bin/time -a -o peer.time -f "%e %M" "${pin[@]}" bash -c "$step" >peer.log 2>&1; then
                echo "         (the peer's ${step%% *} failed: $(tail -n 2 peer.log | tr '\n' ' '))"
                exit 0
            fi
        done
        awk -v set="$set" -v out="$(output peer.jpg)" \
            'NF == 2 && $1 ~ /^[0-9.]+$/ { n++; s += $1; if (n >= 5) r += $1; if ($2 + 0 > m) m = $2 + 0 }
             END { printf "%s\tpeer\t1\t%.2f\t%.2f\t%.1f\t%s\n", set, s, r, m / 1024, out }' peer.time |
            tee -a "$work/rows" | awk -F '\t' '{ printf "%-12s %-5s %3d %8.2f %9.2f %8.1f   %s\n", $1, $2, $3, $4, $5, $6, $7 }'
    )
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Per set, each program's best wall and render times, and how they compare.
awk -F '\t' '
    { k = $1 SUBSEP $2
      if (!(k in wall) || $4 < wall[k]) wall[k] = $4
      if (!(k in render) || $5 < render[k]) render[k] = $5
      if (!($1 in seen)) { seen[$1]; order[++n] = $1 } }
    END {
        for (i = 1; i <= n; ++i) {
            s = order[i]
            line = s ":"
            if ((s SUBSEP "base") in wall && render[s, "ours"] > 0)
                line = line sprintf(" render and save %.2fx faster than the baseline (%.2f s against %.2f s), whole run %.2fx;",
                                    render[s, "base"] / render[s, "ours"], render[s, "ours"], render[s, "base"],
                                    wall[s, "base"] / wall[s, "ours"])
            if ((s SUBSEP "peer") in wall && wall[s, "peer"] > 0)
                line = line sprintf(" our whole run takes %.3f of the peer'"'"'s wall time, our render and save %.3f of its",
                                    wall[s, "ours"] / wall[s, "peer"], render[s, "ours"] / render[s, "peer"])
            print line
        }
    }' "$work/rows"
