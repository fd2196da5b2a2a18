#!/usr/bin/python3
# Control points from a matcher that is neither ours nor the peer's, for bench/peer_realshots.sh:
# OpenCV's SIFT (Debian's python3-opencv, not installed by scripts/install-deps: apt-get install
# python3-opencv to run this) on every pair of photographs that the control points of POINTS.pto
# join. Pictures wider than 1500 pixels are matched at half size; a match must pass the ratio
# test, and a pair's matches are kept when a homography within a hundredth of the picture's longer
# side (RANSAC) fits them. That drops only gross mismatches: near things and the ground stay, at
# whatever distance any turn leaves them, so that the points favour no solution.
#
#     bench/sift_points.py POINTS.pto OUT.pto
#
# Writes POINTS.pto's lines with its control points replaced by the SIFT points (positions in
# pixels of the photographs as they are). Exit status 1 when OpenCV is missing or a file cannot be
# read.
import sys

try:
    import cv2
    import numpy as np
except ImportError:
    print("cv2 not found (apt-get install python3-opencv)")
    sys.exit(1)

RATIO = 0.75
HALF_ABOVE = 1500
TOLERANCE_SHARE = 0.01


def image_files(lines):
    files = []
    for line in lines:
        if line.startswith("i ") and ' n"' in line:
            files.append(line.split(' n"', 1)[1].split('"', 1)[0])
    return files


def joined_pairs(lines):
    pairs = set()
    for line in lines:
        if not line.startswith("c "):
            continue
        fields = {f[0]: f[1:] for f in line.split()[1:] if f}
        a, b = int(fields["n"]), int(fields["N"])
        if a != b:
            pairs.add((min(a, b), max(a, b)))
    return sorted(pairs)


def main():
    if len(sys.argv) != 3:
        print("usage: sift_points.py POINTS.pto OUT.pto")
        return 2
    with open(sys.argv[1]) as f:
        lines = f.read().splitlines()
    files = image_files(lines)
    sift = cv2.SIFT_create()
    features = {}

    def features_of(image):
        if image not in features:
            picture = cv2.imread(files[image], cv2.IMREAD_GRAYSCALE)
            if picture is None:
                raise OSError(files[image] + " cannot be read")
            scale = 2 if picture.shape[1] > HALF_ABOVE else 1
            small = cv2.resize(picture, None, fx=1 / scale, fy=1 / scale, interpolation=cv2.INTER_AREA)
            keys, descriptors = sift.detectAndCompute(small, None)
            # Back to the photograph's pixels, (0, 0) the centre of its first one.
            where = np.array([key.pt for key in keys], dtype=np.float64).reshape(-1, 2) * scale + 0.5 * (scale - 1)
            features[image] = (where, descriptors, max(picture.shape))
        return features[image]

    matcher = cv2.BFMatcher()
    points = []
    for a, b in joined_pairs(lines):
        pa, da, longer = features_of(a)
        pb, db, _ = features_of(b)
        if da is None or db is None or len(da) < 2 or len(db) < 2:
            continue
        good = [m for m, n in matcher.knnMatch(da, db, k=2) if m.distance < RATIO * n.distance]
        if len(good) < 8:
            continue
        first = np.float32([pa[m.queryIdx] for m in good])
        second = np.float32([pb[m.trainIdx] for m in good])
        _, kept = cv2.findHomography(first, second, cv2.RANSAC, TOLERANCE_SHARE * longer)
        if kept is None:
            continue
        for p, q in zip(first[kept.ravel() > 0], second[kept.ravel() > 0]):
            points.append("c n%d N%d x%.3f y%.3f X%.3f Y%.3f t0" % (a, b, p[0], p[1], q[0], q[1]))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join([line for line in lines if not line.startswith("c ")] + points) + "\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except OSError as e:
        print(e)
        sys.exit(1)
