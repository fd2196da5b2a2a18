#!/usr/bin/env bash
# Makes the stitching benchmark's pair in the folder given (default /dev/shm/mv_stitch_pair):
# the photograph of stitch/tests/data enlarged to 4380 x 2740 (12 megapixels) as a.jpg, and the
# view of a camera of focal 4000 pixels turned 8 degrees to the side and 2 up as b.jpg, both
# JPEG quality 95. Prints the folder. Both stitch_bench and peer_stitch.sh read these files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-${TMPDIR:-/dev/shm}/mv_stitch_pair}
mkdir -p "$out"
if [ ! -s "$out/a.jpg" ] || [ ! -s "$out/b.jpg" ]; then
    photo="$here/../stitch/tests/data/evening_glow.jpg"
    convert "$photo" -resize 4380x2740! -quality 95 "$out/a.jpg"
    # The view's corners and where they lie in a: H = K·R·K⁻¹ maps a to b, so a = H⁻¹(b).
    args=$(python3 - <<'PY'
import math
w, h, f = 4380.0, 2740.0, 4000.0
cx, cy = w / 2, h / 2
y, p = math.radians(8), math.radians(2)
ry = [[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]]
rx = [[1, 0, 0], [0, math.cos(p), -math.sin(p)], [0, math.sin(p), math.cos(p)]]
r = [[sum(rx[i][k] * ry[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
out = []
for bx, by in [(0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1)]:
    d = [(bx - cx) / f, (by - cy) / f, 1.0]
    a = [sum(r[k][i] * d[k] for k in range(3)) for i in range(3)]  # Rᵀ·d
    ax, ay = f * a[0] / a[2] + cx, f * a[1] / a[2] + cy
    out.append("%.4f,%.4f %.4f,%.4f" % (ax + 0.5, ay + 0.5, bx + 0.5, by + 0.5))
print("  ".join(out))
PY
)
    convert "$out/a.jpg" -virtual-pixel black -distort Perspective "$args" -quality 95 "$out/b.jpg"
fi
echo "$out"
