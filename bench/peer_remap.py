#!/usr/bin/python3
# Times OpenCV's plain bilinear remap (Debian's python3-opencv, not installed by
# scripts/install-deps: apt-get install python3-opencv to run this) on the scene of render_bench:
# eight 3000 x 2000 shots 45 degrees apart, 60 degrees wide, around the horizon of a 4000 x 2000
# equirectangular panorama. Each shot is remapped into the rectangle of the panorama it covers,
# with maps computed beforehand (not timed), once on one thread and once on every thread. That is
# the least work a render of those pixels can do: no lens distortion, no seam weighting, no
# blending of overlaps. Prints, per thread count, the time of the eight remaps and output
# megapixels per second (the panorama's 8 Mpx over that time), best of $RUNS runs.
import math
import os
import sys
import time

try:
    import cv2
    import numpy as np
except ImportError:
    print("cv2 not found (apt-get install python3-opencv)")
    sys.exit(1)

OUT_W, OUT_H, SHOTS, SHOT_W, SHOT_H = 4000, 2000, 8, 3000, 2000
runs = int(os.environ.get("RUNS", "3"))
focal = (SHOT_W / 2) / math.tan(math.radians(30))

# Directions of the panorama's pixels: longitude across, latitude down.
u = (np.arange(OUT_W, dtype=np.float64) + 0.5) / OUT_W
v = (np.arange(OUT_H, dtype=np.float64) + 0.5) / OUT_H
theta = (2 * u - 1) * math.pi
phi = v * math.pi
dx = np.outer(np.sin(phi), np.sin(theta))
dy = np.outer(-np.cos(phi), np.ones(OUT_W))
dz = np.outer(np.sin(phi), np.cos(theta))

jobs = []
covered = 0
for k in range(SHOTS):
    yaw = math.radians(45 * k)
    cx = math.cos(yaw) * dx - math.sin(yaw) * dz
    cz = math.sin(yaw) * dx + math.cos(yaw) * dz
    with np.errstate(divide="ignore", invalid="ignore"):
        sx = focal * cx / cz + SHOT_W / 2
        sy = focal * dy / cz + SHOT_H / 2
    seen = (cz > 0) & (sx >= 0) & (sx < SHOT_W - 1) & (sy >= 0) & (sy < SHOT_H - 1)
    gx, gy = np.meshgrid(np.arange(SHOT_W, dtype=np.uint32), np.arange(SHOT_H, dtype=np.uint32))
    shot = np.dstack([(gx ^ gy) & 255, (gx + k) & 255, gy & 255]).astype(np.uint8)
    # The rectangle the shot covers; the shot across the panorama's left and right edges covers
    # one at each edge.
    columns = np.nonzero(seen.any(axis=0))[0]
    rows = np.nonzero(seen.any(axis=1))[0]
    r0, r1 = rows.min(), rows.max() + 1
    gaps = np.nonzero(np.diff(columns) > 1)[0]
    spans = [(columns[0], columns[-1] + 1)]
    if len(gaps):
        spans = [(columns[0], columns[gaps[0]] + 1), (columns[gaps[0] + 1], columns[-1] + 1)]
    for c0, c1 in spans:
        map_x = np.where(seen, sx, -1)[r0:r1, c0:c1].astype(np.float32)
        map_y = np.where(seen, sy, -1)[r0:r1, c0:c1].astype(np.float32)
        out = np.zeros((r1 - r0, c1 - c0, 3), np.uint8)
        jobs.append((shot, map_x, map_y, out))
        covered += (r1 - r0) * (c1 - c0)


def best_time(threads):
    cv2.setNumThreads(threads)
    best = None
    for _ in range(runs):
        t0 = time.perf_counter()
        for shot, map_x, map_y, out in jobs:
            cv2.remap(shot, map_x, map_y, cv2.INTER_LINEAR, dst=out, borderMode=cv2.BORDER_CONSTANT)
        t = time.perf_counter() - t0
        best = t if best is None or t < best else best
    return best


for label, threads in (("1 thread", 1), ("all threads", os.cpu_count() or 1)):
    t = best_time(threads)
    print(
        f"cv2.remap covered areas, {label}: {t * 1e3:.0f} ms, {OUT_W * OUT_H / 1e6 / t:.2f} output Mpx/s "
        f"({covered / 1e6 / t:.1f} covered Mpx/s)"
    )
