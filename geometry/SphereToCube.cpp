#include "geometry/SphereToCube.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "geometry/CylinderToCube.h"

namespace {

constexpr double kSphereToCubePi = 3.14159265358979323846;

// World direction of a face ray (x, y, z) in the face's own camera frame (x right, y down, z
// ahead): the transpose of the cube renderer's face rotation about an identity viewing camera.
struct FaceFrame {
    // d = (a·x, b·y, c·z) picked per axis: index of the face-frame component and its sign.
    int index[3];
    double sign[3];
};

// front, left, back, right, top, bottom
constexpr FaceFrame kFaces[6] = {
    {{0, 1, 2}, {1, 1, 1}},    // d = (x, y, z)
    {{2, 1, 0}, {-1, 1, 1}},   // d = (-z, y, x)
    {{0, 1, 2}, {-1, 1, -1}},  // d = (-x, y, -z)
    {{2, 1, 0}, {1, 1, -1}},   // d = (z, y, -x)
    {{0, 2, 1}, {1, -1, 1}},   // d = (x, -z, y)
    {{0, 2, 1}, {1, 1, -1}},   // d = (x, z, -y)
};

// Bilinear with the same 8-bit weights as the image's own sampler; columns wrap round the
// panorama, rows stop at the poles.
CqdColor SampleWrapped(const CqdImageRGB8& pano, double x, double y) {
    const int W = pano.width, H = pano.height;
    const double fx = std::floor(x), fy = std::floor(y);
    const uint32_t a = uint32_t((x - fx) * 256 + 0.5), b = uint32_t((y - fy) * 256 + 0.5);
    int x0 = int(fx) % W;
    if (x0 < 0) x0 += W;
    const int x1 = x0 + 1 == W ? 0 : x0 + 1;
    const int y0 = fy < 0 ? 0 : (fy > H - 1 ? H - 1 : int(fy));
    const int y1 = y0 + 1 < H ? y0 + 1 : H - 1;
    const CqdColor& p00 = pano.At(x0, y0);
    const CqdColor& p10 = pano.At(x1, y0);
    const CqdColor& p01 = pano.At(x0, y1);
    const CqdColor& p11 = pano.At(x1, y1);
    auto mix = [&](uint8_t CqdColor::*channel) {
        return uint8_t((b * ((256 - a) * (p01.*channel) + a * (p11.*channel)) +
                        (256 - b) * ((256 - a) * (p00.*channel) + a * (p10.*channel))) >>
                       16);
    };
    return CqdColor(mix(&CqdColor::r), mix(&CqdColor::g), mix(&CqdColor::b));
}

}  // namespace

int ConvertSphereToCubeFaces(const CqdImageRGB8& panorama, std::unique_ptr<CqdImageRGB8>& front,
                             std::unique_ptr<CqdImageRGB8>& left, std::unique_ptr<CqdImageRGB8>& back,
                             std::unique_ptr<CqdImageRGB8>& right, std::unique_ptr<CqdImageRGB8>& top,
                             std::unique_ptr<CqdImageRGB8>& bottom, int faceSide) {
    std::unique_ptr<CqdImageRGB8>* out[6] = {&front, &left, &back, &right, &top, &bottom};
    for (auto* face : out) face->reset();
    const int W = panorama.width, H = panorama.height;
    const int side = faceSide > 0 ? faceSide : 2 * int(W / (2 * kSphereToCubePi));
    if (faceSide < 0 || side < 0 || side > kMaxCubeFaceSide) return -1;
    // The face's half side: its focal length, and the offset of its centre from the first pixel.
    const double N = side / 2.0;
    std::unique_ptr<CqdImageRGB8> faces[6];
    try {
        for (auto& face : faces) face = std::make_unique<CqdImageRGB8>(side, side, true);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (side > 0 && W > 0 && H > 0) {
        const double toColumn = W / (2 * kSphereToCubePi), toRow = H / kSphereToCubePi;
        for (int k = 0; k < 6; ++k) {
            const FaceFrame& frame = kFaces[k];
            CqdImageRGB8& face = *faces[k];
            for (int row = 0; row < side; ++row) {
                CqdColor* line = face.Row(row);
                for (int column = 0; column < side; ++column) {
                    const double v[3] = {column - N, row - N, N};
                    const double dx = frame.sign[0] * v[frame.index[0]];
                    const double dy = frame.sign[1] * v[frame.index[1]];
                    const double dz = frame.sign[2] * v[frame.index[2]];
                    // Longitude from straight ahead, turning right; polar angle from straight up.
                    const double theta = std::atan2(dx, dz);
                    const double phi = std::atan2(std::hypot(dx, dz), -dy);
                    line[column] = SampleWrapped(panorama, W / 2.0 + theta * toColumn, phi * toRow);
                }
            }
        }
    }
    for (int k = 0; k < 6; ++k) *out[k] = std::move(faces[k]);
    return 0;
}
