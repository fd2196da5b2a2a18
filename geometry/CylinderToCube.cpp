/*
 * Fills six cube faces by walking their pixels, working out which panorama position each one looks
 * at, and sampling there. The two public functions differ only in the flag they give Convert,
 * which decides how elevation maps to a row. Each pass over f fills one side face and one quadrant
 * of both pole faces, so the poles are complete only after the fourth pass. The faces stay in
 * local pointers until the end.
 */
#include "geometry/CylinderToCube.h"

#include <cmath>
#include <new>

namespace {

constexpr double kCylinderToCubeTwoPi = 6.28318530718;
constexpr double kHalfPi = 1.570796326795;
constexpr double kQuarterPi = 0.7853981633975;

int Convert(const CqdImageRGB8& pano, bool perspective, std::unique_ptr<CqdImageRGB8>* out[6]) {
    // This frees whatever the caller's pointers held before pano is read, so none of them may own
    // the panorama. It also leaves them null on both -1 returns.
    for (int k = 0; k < 6; ++k) out[k]->reset();
    const int W = pano.width, H = pano.height;
    const double R = W / kCylinderToCubeTwoPi;
    const int N = int(R);
    if (N < 0 || 2 * int64_t{N} > kMaxCubeFaceSide) return -1;
    const int Q = W / 4, Q2 = Q / 2, Hc = H / 2;
    std::unique_ptr<CqdImageRGB8> sides[4], up, down;
    try {
        for (auto& s : sides) s = std::make_unique<CqdImageRGB8>(2 * N, 2 * N, true);
        up = std::make_unique<CqdImageRGB8>(2 * N, 2 * N, true);
        down = std::make_unique<CqdImageRGB8>(2 * N, 2 * N, true);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int f = 0; f < 4 && N > 0; ++f) {
        CqdImageRGB8& face = *sides[f];
        for (int j = -N; j < N; ++j) {
            // Equal steps across a flat face are unequal steps round the cylinder, hence the
            // arctangent. With W = 800, R is 127.3 and N is 127: face 0 is centred on column 100,
            // and j = -127 lands near column 0.2.
            const double x = Q2 + f * Q + R * std::atan(j / R);
            const double jr = j / R;
            for (int i = -N; i < N; ++i) {
                const double y = perspective ? Hc + i * std::cos(std::atan(jr))
                                             : Hc + R * std::atan((i / R) / std::sqrt(jr * jr + 1));
                if (y < H) face.At(j + N, i + N) = pano.Sample(x, y, 1);
            }
        }
        for (int a = 0; a < N; ++a) {
            for (int b = 0; b < N; ++b) {
                const double rho = std::sqrt(double(a) * a + double(b) * b);
                const double theta = a == 0 ? kHalfPi : std::atan(double(b) / a);
                double yUp, yDown;
                if (perspective) {
                    // The row offset grows without limit towards the pole. With W = 800 and H =
                    // 400, pixels with rho below about 81 fall past the last row, and the test
                    // below then leaves them black in both pole faces.
                    const double d = (a == 0 && b == 0) ? 10000.0 : R * R / rho - 1;
                    yUp = Hc - d, yDown = Hc + d;
                } else if (a == 0 && b == 0) {
                    yUp = 0, yDown = H - 1;
                } else {
                    const double d = R * std::atan(R / rho) - 1;
                    yUp = Hc - d, yDown = Hc + d;
                }
                double x = theta * R - Q2 + f * Q;
                // For f = 0, a theta below 45 degrees gives a column left of the panorama, so a
                // full turn is added: with W = 800 and b = 0, x goes from -100 to 700.
                if (f == 0 && std::sin(kHalfPi - theta) >= std::sin(kQuarterPi) &&
                    std::cos(kHalfPi - theta) <= std::cos(kQuarterPi))
                    x += W;
                if (!(yUp < H && yDown < H)) continue;
                int row1, col, row2;
                // Each f turns the (a, b) quadrant a further 90 degrees about the face centre.
                // row2 equals 2N - 1 - row1, so the lower pole face is laid out as the upper one
                // flipped top to bottom.
                switch (f) {
                    case 0:
                        row1 = b + N, col = N - a - 1, row2 = N - b - 1;
                        break;
                    case 1:
                        row1 = a + N, col = b + N, row2 = N - a - 1;
                        break;
                    case 2:
                        row1 = N - b - 1, col = a + N, row2 = b + N;
                        break;
                    default:
                        row1 = N - a - 1, col = N - b - 1, row2 = a + N;
                        break;
                }
                up->At(col, row1) = pano.Sample(x, yUp, 1);
                down->At(col, row2) = pano.Sample(x, yDown, 1);
            }
        }
    }
    *out[0] = std::move(sides[0]);
    *out[1] = std::move(sides[3]);
    *out[2] = std::move(sides[2]);
    *out[3] = std::move(sides[1]);
    *out[4] = std::move(up);
    *out[5] = std::move(down);
    return 0;
}

}  // namespace

int ConvertCylinderToCubeFaces(const CqdImageRGB8& panorama, std::unique_ptr<CqdImageRGB8>& side0,
                               std::unique_ptr<CqdImageRGB8>& side3, std::unique_ptr<CqdImageRGB8>& side2,
                               std::unique_ptr<CqdImageRGB8>& side1, std::unique_ptr<CqdImageRGB8>& poleUp,
                               std::unique_ptr<CqdImageRGB8>& poleDown) {
    std::unique_ptr<CqdImageRGB8>* out[6] = {&side0, &side3, &side2, &side1, &poleUp, &poleDown};
    return Convert(panorama, false, out);
}

int ConvertPerspectiveCylinderToCubeFaces(const CqdImageRGB8& panorama, std::unique_ptr<CqdImageRGB8>& side0,
                                          std::unique_ptr<CqdImageRGB8>& side3, std::unique_ptr<CqdImageRGB8>& side2,
                                          std::unique_ptr<CqdImageRGB8>& side1, std::unique_ptr<CqdImageRGB8>& poleUp,
                                          std::unique_ptr<CqdImageRGB8>& poleDown) {
    std::unique_ptr<CqdImageRGB8>* out[6] = {&side0, &side3, &side2, &side1, &poleUp, &poleDown};
    return Convert(panorama, true, out);
}
