#!/usr/bin/env bash
# Projects of many shots or of large pictures, run through mvBatch, with the wall time and the peak
# resident memory of each run (GNU time's %e and %M):
#   load:   `mvBatch --norender` opens a project of N shots of W x H pictures (one JPEG file per shot,
#           hard links of one picture), then the project is opened and saved again under another name
#           (project_bench's BM_ProjectLoadAndSave);
#   render: `mvBatch` renders the project's shots, rows of them all round the viewing sphere, into a
#           spherical panorama of the given width (JPEG).
# The image cache's budget is a share of the physical memory (capped by the cgroup limit); it is
# printed beside the figures.
#
#     bench/project_scale.sh load [SHOTS [WxH]]            (default 100000 320x240)
#     bench/project_scale.sh render [SHOTS [WxH [WIDTH]]]  (default 200 6000x4000 8000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/common.sh"
mv_require_tools convert
mode=${1:-load}
case "$mode" in
    load) shots=${2:-100000} size=${3:-320x240} ;;
    render) shots=${2:-200} size=${3:-6000x4000} width=${4:-8000} ;;
    *) echo "usage: $0 load|render [SHOTS [WxH [WIDTH]]]"; exit 2 ;;
esac
build=$(mv_bench_build "$root" batch/mvBatch bench/project_bench)
work=${TMPDIR:-/tmp}/mv_project_scale.$$
mkdir -p "$work/pictures"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
w=${size%x*} h=${size#*x}

# One picture, as a camera would give it (smooth light with fine texture), linked under every shot's name (a
# copy of it for every 50,000 names: a file system limits the links of a file).
convert -seed 1 -size "$size" gradient:'#406080'-'#e0c090' \( -size "$size" xc:gray50 +noise Uniform \) \
    -compose overlay -composite -quality 90 "$work/picture.jpg"
python3 -c 'import os, shutil, sys
work = sys.argv[1]
for k in range(1, int(sys.argv[2]) + 1):
    source = "%s/picture%d.jpg" % (work, (k - 1) // 50000)
    if (k - 1) % 50000 == 0: shutil.copyfile(work + "/picture.jpg", source)
    os.link(source, "%s/pictures/s%d.jpg" % (work, k))' "$work" "$shots"

# Rows of shots 40 degrees wide all round the sphere: about 30 degrees apart in both directions,
# so that every direction is seen by one shot or more.
awk -v n="$shots" -v w="$w" -v h="$h" 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n"
    printf "<QDML v=\"1.1.0\" app=\"Quandor\" path=\"/scale/p.qdm\">\r\n"
    printf "<CINF i=\"1\" sw=\"%d\" sh=\"%d\" fbs=\"c\" fbw=\"36\" fbh=\"24\" fovs=\"v\" fovx=\"40\" ds=\"v\" rd=\"0\" pps=\"k\"/>\r\n", w, h
    rows = int(sqrt(n / 2)); if (rows < 1) rows = 1
    perRow = int((n + rows - 1) / rows)
    list = ""
    for (k = 1; k <= n; k++) {
        row = int((k - 1) / perRow); col = (k - 1) % perRow
        pitch = rows > 1 ? -75 + 150 * row / (rows - 1) : 0
        yaw = -180 + 360 * col / perRow
        printf "<SHOT i=\"%d\" n=\"s%d\" ci=\"1\" w=\"%d\" h=\"%d\">\r\n", k, k, w, h
        printf "<CFRM fovx=\"40\">\r\n<R x=\"%g\" y=\"%g\"/>\r\n</CFRM>\r\n", pitch - 180, yaw
        printf "<IPLN img=\"pictures/s%d.jpg\">\r\n</IPLN>\r\n</SHOT>\r\n", k
        list = list (k > 1 ? " " : "") k
    }
    printf "<MOSAIC n=\"scale\" sl=\"%s\">\r\n<CFRM fovx=\"40\">\r\n<R x=\"-180\"/>\r\n</CFRM>\r\n</MOSAIC>\r\n", list
    printf "</QDML>\r\n"
}' > "$work/p.qdm"

budget=$(awk '/MemTotal/ { printf "%.1f", $2 * 0.40 / 1048576 }' /proc/meminfo)
limit=$(cat /sys/fs/cgroup/memory.max 2>/dev/null || echo max)
echo "$shots shots of $size; image cache budget 40 % of memory = $budget GB (cgroup limit: $limit)"

# timed LABEL COMMAND...: one line with the wall time and the peak resident size of the command.
timed() {
    local label=$1
    shift
    /usr/bin/time -o "$work/time" -f "%e %U %S %M" "$@" >"$work/log" 2>&1 || {
        echo "$label failed:"
        tail -n 5 "$work/log"
        exit 1
    }
    awk -v label="$label" '{ printf "%-24s %8.2f s wall %8.2f s CPU %8.1f MB\n", label, $1, $2 + $3, $4 / 1024 }' "$work/time"
}

if [ "$mode" = load ]; then
    timed "mvBatch --norender" "$build/batch/mvBatch" --norender "$work/p.qdm"
    MV_BENCH_PROJECT="$work/p.qdm" timed "load and save" "$build/bench/project_bench" \
        --benchmark_filter=BM_ProjectLoadAndSave --benchmark_min_time=0
else
    timed "mvBatch (sphere $width)" "$build/batch/mvBatch" --type sph --format jpg --width "$width" \
        --output "$work/out" "$work/p.qdm"
    ls "$work"/out* >/dev/null 2>&1 || { echo "no panorama written"; exit 1; }
fi
