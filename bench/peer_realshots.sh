#!/usr/bin/env bash
# Our stitching of a folder of real photographs beside the peer's (hugin-tools), both measured on
# one independent set of control points, on the same cores:
#   points  the peer's matcher finds them on the photographs: pto_gen (the lens from the files'
#           EXIF record), cpfind (--multirow), cpclean;
#   ours    mvBatch stitches the photographs from the rig template (--template, --images with the
#           first photograph, --norender) and saves its project;
#   peer    the peer's optimiser solves the peer's project with those points (autooptimiser -a -m
#           -l -s: positions, lens, exposure);
# then mv_cpcheck carries every control point from one photograph into the other through each
# solution's cameras (ours: one radial term, as our saved project holds it; the peer's: its angles,
# field of view and a, b, c, d, e lens) and measures how far it lands from where the matcher saw it.
# Printed, one row each for mvBatch, the peer's optimiser, the peer's matcher alone and the peer's
# whole chain (matcher and optimiser, timed together):
#   placed      shots the solution placed (ours: the largest stitched group of the project mvBatch
#               saved, "-" when the stitch failed and it saved none; the peer's: the largest group
#               its control points join)
#   points      control points between two placed shots, of all the matcher kept
#   rms, median their distances, pixels (each point taken both ways)
#   wall s      wall time; peak MB, the largest resident size of any step; exit, the status
# Then, untimed, the optimiser once more from its own solution with the lens our projects hold:
# its field of view and one radial term (b), no a, c or shift of the centre (d, e). The distance
# between that row and the optimiser's is what the richer lens buys on these points; the rest of
# mvBatch's distance beyond the optimiser's is where the two solutions put the shots.
# Then mvBatch's and the optimiser's rows again on all of cpfind's points, before cpclean pruned
# them with the peer's optimiser, and on the points of a third matcher (bench/sift_points.py,
# OpenCV's SIFT, when Debian's python3-opencv is installed), and mvBatch's error lines when it
# failed.
#
#     bench/peer_realshots.sh [FOLDER [TEMPLATE]]
#         FOLDER    the photographs (JPEG, TIFF or PNG files, in name order a numbered series);
#                   default /work/shared/photos/durlach25, skipped when it is not there
#         TEMPLATE  the rig template (.qdt) mvBatch applies; default the folder's only .qdt file
#     MV_BENCH_CPUS=list       runs every step on these cores only (taskset -c), e.g. 0-3
#     MV_CPFIND_ARGS=...       cpfind's matching strategy (default --multirow)
#     MV_REALSHOTS_FOV=degrees the photographs' horizontal field of view, for files without EXIF
#     MV_REALSHOTS_PAIRS=n     prints the n pairs of photographs whose points add the most to
#                              mvBatch's sum of squared distances beyond the optimiser's, with
#                              the median distance of each pair's SIFT points under both solutions
#     MV_REALSHOTS_SAMPLES=n   runs the peer's matcher n times (default 1): its points differ from
#                              run to run, and so do both solutions' distances and their ratio. A
#                              table then gives, per run, its points and the two solutions' RMS
#                              (the peer's optimised on that run's points; ours is the one project).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/common.sh"
folder=${1:-/work/shared/photos/durlach25}
if [ $# -eq 0 ] && [ ! -d "$folder" ]; then
    echo "no photographs at $folder: skipped (bench/peer_realshots.sh FOLDER [TEMPLATE])"
    exit 0
fi
[ -d "$folder" ] || { echo "$folder is not a folder"; exit 1; }
folder=$(cd "$folder" && pwd)
template=${2:-}
if [ -z "$template" ]; then
    templates=("$folder"/*.qdt)
    [ ${#templates[@]} -eq 1 ] && [ -f "${templates[0]}" ] ||
        { echo "name the template: $folder has ${#templates[@]} .qdt files"; exit 1; }
    template=${templates[0]}
fi
[ -f "$template" ] || { echo "$template not found"; exit 1; }
template=$(cd "$(dirname "$template")" && pwd)/$(basename "$template")
mapfile -t photos < <(find "$folder" -maxdepth 1 -type f \
    \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.tif' -o -iname '*.tiff' -o -iname '*.png' \) | sort)
[ ${#photos[@]} -ge 2 ] || { echo "$folder has fewer than two photographs"; exit 1; }
mv_require_tools pto_gen cpfind cpclean autooptimiser pto_var
build=$(mv_bench_build "$root" bench/mv_cpcheck batch/mvBatch)
pin=()
if [ -n "${MV_BENCH_CPUS:-}" ]; then
    command -v taskset >/dev/null || { echo "taskset not found (util-linux)"; exit 1; }
    pin=(taskset -c "$MV_BENCH_CPUS")
fi
read -r -a cpfind_args <<<"${MV_CPFIND_ARGS:---multirow}"
samples=${MV_REALSHOTS_SAMPLES:-1}
[[ "$samples" =~ ^[1-9][0-9]*$ ]] || { echo "MV_REALSHOTS_SAMPLES must be a whole number from 1: $samples"; exit 1; }
pairs=${MV_REALSHOTS_PAIRS:-0}
[[ "$pairs" =~ ^[0-9]+$ ]] || { echo "MV_REALSHOTS_PAIRS must be a whole number: $pairs"; exit 1; }
fov=()
[ -n "${MV_REALSHOTS_FOV:-}" ] && fov=(-f "$MV_REALSHOTS_FOV")
work=${TMPDIR:-/dev/shm}/mv_peer_realshots.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
# mvBatch's profile and preferences: the defaults, not the user's.
export XDG_CONFIG_HOME="$work/config"
# The peer's OpenMP threads wait without spinning, as in bench/peer_batch.sh.
export OMP_WAIT_POLICY=PASSIVE

# timed OUT COMMAND...: runs the command on the chosen cores, its output in OUT.log, appending
# "seconds kilobytes" to OUT.time and its exit status to OUT.status.
timed() {
    local out=$1 status=0
    shift
    /usr/bin/time -a -o "$out.time" -f "%e %M" "${pin[@]}" "$@" >>"$out.log" 2>&1 || status=$?
    echo "$status" >>"$out.status"
    return "$status"
}
# figures OUT...: "seconds peak-MB status" over the steps of the named runs: the times summed, the
# largest peak, the last non-zero status. GNU time writes a line of its own before the figures of
# a command that failed.
figures() {
    local out
    for out in "$@"; do cat "$out.time"; done | awk -v status="$(cat "${@/%/.status}" | awk '$1 != 0 { s = $1 } END { print s + 0 }')" \
        'NF == 2 && $1 ~ /^[0-9.]+$/ { s += $1; if ($2 + 0 > m) m = $2 + 0 }
         END { printf "%.1f %.1f %d", s, m / 1024, status }'
}
# field NAME LINE: the value of NAME=value in a line of mv_cpcheck, or "-".
field() {
    local v
    v=$(sed -n "s/.*[ ^]$1=\([^ ]*\).*/\1/p" <<<" $2")
    echo "${v:--}"
}

echo "$(basename "$folder"): ${#photos[@]} photographs, template $(basename "$template")"
echo "(mvBatch, then the peer's matcher and optimiser, one after the other${MV_BENCH_CPUS:+ on cores $MV_BENCH_CPUS})"
timed ours "$build/batch/mvBatch" --template "$template" --images "${photos[0]}" --norender ours.qdm || true
# match RUNNER...: the peer's matcher in the current folder, its points in points.pto, every step
# started as RUNNER STEP... (RUNNER may be empty).
match() {
    "$@" pto_gen "${fov[@]}" -o start.pto "${photos[@]}" && "$@" cpfind "${cpfind_args[@]}" -o cp.pto start.pto &&
        "$@" cpclean -o points.pto cp.pto
}
optimiser_args=(-a -m -l -s -o opt.pto points.pto)
if match timed matcher; then
    timed optimiser autooptimiser "${optimiser_args[@]}" || true
else
    echo "(the peer's matcher failed: $(tail -n 3 matcher.log | tr '\n' ' '))"
    : >optimiser.time
    echo 1 >optimiser.status
fi
# The optimiser's solution with our lens: a, c, d and e set to 0, then the angles of all but the
# first photograph, the field of view and b optimised again.
if [ -s opt.pto ]; then
    pto_var --set 'a=0,c=0,d=0,e=0' --opt 'y,p,r,v,b,!y0,!p0,!r0' -o lens.pto opt.pto >lens.log 2>&1 &&
        "${pin[@]}" autooptimiser -n -o lens_opt.pto lens.pto >>lens.log 2>&1 || rm -f lens_opt.pto
fi
ours="" peer="" peer_lens="" ours_raw="" peer_raw="" ours_sift="" peer_sift="" sift=""
if [ -s points.pto ]; then
    ours=$("$build/bench/mv_cpcheck" ours ours.qdm points.pto 2>&1 || true)
    [ -s opt.pto ] && peer=$("$build/bench/mv_cpcheck" peer opt.pto points.pto 2>&1 || true)
    [ -s lens_opt.pto ] && peer_lens=$("$build/bench/mv_cpcheck" peer lens_opt.pto points.pto 2>&1 || true)
    ours_raw=$("$build/bench/mv_cpcheck" ours ours.qdm cp.pto 2>&1 || true)
    [ -s opt.pto ] && peer_raw=$("$build/bench/mv_cpcheck" peer opt.pto cp.pto 2>&1 || true)
    if sift=$("$here/sift_points.py" points.pto sift.pto 2>&1); then
        ours_sift=$("$build/bench/mv_cpcheck" ours ours.qdm sift.pto 2>&1 || true)
        [ -s opt.pto ] && peer_sift=$("$build/bench/mv_cpcheck" peer opt.pto sift.pto 2>&1 || true)
    fi
fi
points=$(grep -c '^c ' points.pto 2>/dev/null || echo 0)

printf "%-24s %7s %11s %8s %9s %8s %8s %4s\n" who placed points "rms px" "median px" "wall s" "peak MB" exit
row() {  # WHO CHECK-LINE RUN...
    local who=$1 line=$2
    shift 2
    read -r seconds peak status <<<"$(figures "$@")"
    printf "%-24s %7s %11s %8s %9s %8s %8s %4s\n" "$who" "$(field placed "$line")" "$(field points "$line")" \
        "$(field rms_px "$line")" "$(field median_px "$line")" "$seconds" "$peak" "$status"
}
# quality_row WHO CHECK-LINE: where a solution puts the points, untimed.
quality_row() {
    printf "%-24s %7s %11s %8s %9s\n" "$1" "$(field placed "$2")" "$(field points "$2")" \
        "$(field rms_px "$2")" "$(field median_px "$2")"
}
row mvBatch "$ours" ours
row "autooptimiser" "$peer" optimiser
row "pto_gen+cpfind+cpclean" "points=$points" matcher
row "the peer's whole chain" "$peer" matcher optimiser
if [ -n "$peer_lens" ]; then
    quality_row "autooptimiser, our lens" "$peer_lens"
elif [ -s opt.pto ]; then
    echo "(the optimiser with our lens failed: $(tail -n 1 lens.log 2>/dev/null))"
fi
# cpclean keeps the points that the peer's own optimiser fits, which favours the peer's solution:
# both solutions again on all the points cpfind found, the mismatches among them too, and on a
# third matcher's, whose ground mismatches no turn fits (its median tells more than its RMS).
# other_rows TITLE OURS-LINE PEER-LINE
other_rows() {
    [ -n "$2" ] || return 0
    echo "$1"
    quality_row mvBatch "$2"
    quality_row autooptimiser "$3"
}
other_rows "on cpfind's points before cpclean:" "$ours_raw" "$peer_raw"
other_rows "on OpenCV's SIFT points (bench/sift_points.py):" "$ours_sift" "$peer_sift"
[ -z "$sift" ] || [ -n "$ours_sift" ] || echo "(no SIFT points: $(tail -n 1 <<<"$sift"))"
# Where mvBatch's distances come from: the pairs whose points add the most to its sum of squares
# beyond what they add to the optimiser's. Beside them, the median distance of the same pair's SIFT
# points under each solution: a few mismatches that the optimiser fitted (drifting clouds, say) show
# as a pair that SIFT's points put close under mvBatch's solution and far under the optimiser's.
if [ "$pairs" -gt 0 ] && [ -n "$ours" ] && [ -n "$peer" ]; then
    echo "the $pairs pairs adding the most to mvBatch's squares beyond the optimiser's:"
    printf "%-30s %6s %12s %14s %11s %15s %17s\n" pair points "mvBatch rms" "optimiser rms" "SIFT points" \
        "mvBatch median" "optimiser median"
    "$build/bench/mv_cpcheck" --pairs ours ours.qdm points.pto | grep '^pair ' >ours.pairs || true
    "$build/bench/mv_cpcheck" --pairs peer opt.pto points.pto | grep '^pair ' >peer.pairs || true
    : >ours_sift.pairs
    : >peer_sift.pairs
    if [ -n "$ours_sift" ] && [ -n "$peer_sift" ]; then
        "$build/bench/mv_cpcheck" --pairs ours ours.qdm sift.pto | grep '^pair ' >ours_sift.pairs || true
        "$build/bench/mv_cpcheck" --pairs peer opt.pto sift.pto | grep '^pair ' >peer_sift.pairs || true
    fi
    awk 'function v(name,   i) { for (i = 4; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0 }
         FILENAME == ARGV[1] { rms[$2 " " $3] = v("rms_px"); next }
         FILENAME == ARGV[2] { sift[$2 " " $3] = v("points"); oursMedian[$2 " " $3] = v("median_px"); next }
         FILENAME == ARGV[3] { peerMedian[$2 " " $3] = v("median_px"); next }
         ($2 " " $3) in rms { k = $2 " " $3; n = v("points"); o = v("rms_px"); p = rms[k]
             s = "-"; a = "-"; b = "-"
             if ((k in sift) && (k in peerMedian)) { s = sift[k]; a = sprintf("%.3f", oursMedian[k]); b = sprintf("%.3f", peerMedian[k]) }
             printf "%.1f %-30s %6d %12.3f %14.3f %11s %15s %17s\n", 2 * n * (o * o - p * p), k, n, o, p, s, a, b }' \
        peer.pairs ours_sift.pairs peer_sift.pairs ours.pairs | sort -g -r | head -n "$pairs" | cut -d' ' -f2-
fi
# mvBatch's error lines: each "ERROR: " line with the lines indented under it. The lines of the
# shots it left out say the same each time: they are counted, the others shown.
errors=$(awk '/^ERROR: / { on = 1; print; next } on && /^       / { print; next } { on = 0 }' ours.log)
if [ -n "$errors" ]; then
    echo "mvBatch failed and saved no project; it said:"
    grep -v 'is not linked to the other' <<<"$errors" | head -n 10 | sed 's/^/    /'
    unlinked=$(grep -c 'is not linked to the other' <<<"$errors" || true)
    [ "$unlinked" -eq 0 ] || echo "    ($unlinked lines \"... is not linked to the other stitched shots.\")"
fi
[ -z "$ours" ] || [ ! -e ours.qdm ] || grep -q 'placed=' <<<"$ours" || echo "mv_cpcheck (ours): $ours"
[ -z "$peer" ] || grep -q 'placed=' <<<"$peer" || echo "mv_cpcheck (peer): $peer"

# The matcher again, untimed: one line per run of it, the first the run above.
[ "$samples" -gt 1 ] || exit 0
echo "the peer's matcher run $samples times:"
printf "%-6s %7s %12s %9s %14s %9s %7s\n" run points "mvBatch rms" median "optimiser rms" median ratio
sample() {  # RUN OURS-CHECK-LINE PEER-CHECK-LINE POINTS
    local a b
    a=$(field rms_px "$2")
    b=$(field rms_px "$3")
    printf "%-6s %7s %12s %9s %14s %9s %7s\n" "$1" "$4" "$a" "$(field median_px "$2")" "$b" "$(field median_px "$3")" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2fx", a / b; else print "-" }')"
}
sample 1 "$ours" "$peer" "$points"
for run in $(seq 2 "$samples"); do
    mkdir -p "run$run"
    (cd "run$run" && match "${pin[@]}" && "${pin[@]}" autooptimiser "${optimiser_args[@]}") >"run$run.log" 2>&1 ||
        { echo "$run (the peer failed: $(tail -n 1 "run$run.log"))"; continue; }
    sample "$run" "$("$build/bench/mv_cpcheck" ours ours.qdm "run$run/points.pto" 2>&1 || true)" \
        "$("$build/bench/mv_cpcheck" peer "run$run/opt.pto" "run$run/points.pto" 2>&1 || true)" \
        "$(grep -c '^c ' "run$run/points.pto" || true)"
done
