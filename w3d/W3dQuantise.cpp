/*
 * Converts floats to step counts and back, for the side that writes and the side that reads. Plain
 * values pass through W3dQuantiseMagnitude and W3dDequantise, and W3dWriteQuantised hands back the
 * dequantised floats to be used as later predictions. Normals are turned into a frame around their
 * prediction, coded there as counts, and turned back by W3dDecodeNormal with the same frame.
 * Motion keys use quaternion products instead. The arithmetic runs in double and narrows to float
 * at the end; changing a formula on one side only makes the two sides drift apart.
 */
#include "w3d/W3dQuantise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Frame {
    // While this is set, e stays all zero, so callers test it before they multiply.
    bool identity = true;
    double e[3][3] = {};
};

// The frame around a predicted normal p: e3 = p, e1 and e2 perpendicular to it.
Frame FrameAround(const float p[3]) {
    Frame f;
    const double px = p[0], py = p[1], pz = p[2];
    // Near the z axis s goes to 0 and the rows cannot be divided by it, so the frame stays the
    // identity. The negated test also catches NaN.
    if (!(std::fabs(pz) < 1.0)) return f;
    const double s = std::sqrt(1.0 - pz * pz);
    if (!(s > 0)) return f;
    f.identity = false;
    // The rows are orthonormal only if p has unit length. For p = (0.6, 0, 0.8), s is 0.6 and the
    // rows are (0.8, 0, -0.6), (0, 1, 0) and p.
    const double rows[3][3] = {{pz * px / s, pz * py / s, -s}, {-py / s, px / s, 0}, {px, py, pz}};
    std::copy(&rows[0][0], &rows[0][0] + 9, &f.e[0][0]);
    return f;
}

void Normalise(double v[3]) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero or non-finite vector is left as it is; W3dEncodeNormal tests for the non-finite case
    // afterwards.
    if (!(length > 0) || !std::isfinite(length)) return;
    for (int k = 0; k < 3; ++k) v[k] /= length;
}

uint32_t Round(double value) {
    if (!(value >= 0)) return 0;
    const double rounded = std::floor(value + 0.5);
    // Clamped before the cast, because converting a double outside the range of uint32_t is
    // undefined.
    return rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
}

}  // namespace

W3dQuantisation W3dGeometrySteps(uint32_t quality, float radius) {
    quality = std::min<uint32_t>(quality, 1000);
    double a, b, c;
    if (quality == 1000) {
        a = 262144.0;  // 2^18
        b = 16384.0;   // 2^14
        c = 512.0;     // 2^9
    } else {
        // Quality 1000 does not continue this curve: at 999 a is about 4096, 64 times less than
        // 2^18.
        a = std::pow(1.0041759124430045, static_cast<double>(quality) + 997.0);
        b = std::pow(1.002229451489052, static_cast<double>(quality) + 1741.0);
        c = 48.341503;
    }
    const double r = std::isfinite(radius) && radius > 0 ? radius : 1.0;
    W3dQuantisation steps;
    // Only the position step scales with the model: radius 2 at quality 1000 gives 2 / 262144.
    steps.position = static_cast<float>(r / a);
    steps.textureCoordinate = static_cast<float>(1.0 / b);
    steps.normal = static_cast<float>(1.0 / b);
    steps.normalAngle = static_cast<float>(1.0 / c);
    steps.weight = static_cast<float>(1.0 / b);
    return steps;
}

uint32_t W3dQuantiseMagnitude(double difference, double step) {
    if (!(step > 0)) return 0;
    return Round(std::fabs(difference) / step);
}

float W3dDequantise(float prediction, bool negative, uint32_t magnitude, float step) {
    const double offset = static_cast<double>(magnitude) * static_cast<double>(step);
    return static_cast<float>(static_cast<double>(prediction) + (negative ? -offset : offset));
}

IFXResultCode W3dWriteQuantised(IFXBitStream* stream, uint32_t signContext, uint32_t valueContext, const float* value,
                                const float* prediction, int n, float step, float* decoded) {
    // Three entries, so n must not exceed 3.
    double differences[3] = {};
    uint8_t signs = 0;
    for (int k = 0; k < n; ++k) {
        differences[k] = static_cast<double>(value[k]) - prediction[k];
        // With step 0.25, values (1, 2) against (1.5, 1.75) give signs 1 and magnitudes 2 and 1. A
        // NaN difference sets its bit and gets magnitude 0.
        if (!(differences[k] >= 0)) signs = static_cast<uint8_t>(signs | (1u << k));
    }
    IFXResultCode rc = stream->WriteCompressedU8(signContext, signs);
    // A failed write ends the loop and leaves the later entries of decoded untouched.
    for (int k = 0; k < n && IFXSUCCESS(rc); ++k) {
        const uint32_t magnitude = W3dQuantiseMagnitude(differences[k], step);
        rc = stream->WriteCompressedU32(valueContext, magnitude);
        decoded[k] = W3dDequantise(prediction[k], signs & (1u << k), magnitude, step);
    }
    return IFXFAILURE(rc) ? rc : IFX_OK;
}

W3dNormalCode W3dEncodeNormal(const float prediction[3], const float normal[3], const W3dQuantisation& steps) {
    const Frame f = FrameAround(prediction);
    double n[3] = {normal[0], normal[1], normal[2]};
    if (!f.identity) {
        double turned[3];
        // The third coordinate becomes the cosine of the angle between normal and prediction, near
        // 1 for a good prediction.
        for (int k = 0; k < 3; ++k) turned[k] = f.e[k][0] * n[0] + f.e[k][1] * n[1] + f.e[k][2] * n[2];
        std::copy(turned, turned + 3, n);
    }
    Normalise(n);
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) n[0] = 0, n[1] = 0, n[2] = 1;
    W3dNormalCode code;
    for (int k = 0; k < 3; ++k)
        if (!(n[k] >= 0)) code.signs = static_cast<uint8_t>(code.signs | (1u << k));
    const double normalStep = steps.normal, angleStep = steps.normalAngle;
    code.cosine = Round(std::fabs(n[2]) / normalStep);
    // At the top count the angle stays 0. At quality 1000 that is 16384, for which the decoder
    // gets d = 1 and no circle to place an angle on.
    if (code.cosine >= Round(1.0 / normalStep)) return code;
    const double m = std::max(std::sqrt(std::max(0.0, 1.0 - n[2] * n[2])), std::fabs(n[0]));
    if (!(m > 0)) return code;
    // The count measures arc length on a circle of radius m, so small circles need fewer counts.
    // For |x| = 0.3 and m = 0.6 the arc is acos(0.5) * 0.6 = 0.628, or 322 steps of 1/512.
    code.angle = Round(std::acos(std::min(1.0, std::fabs(n[0]) / m)) * m / angleStep);
    return code;
}

uint32_t W3dNormalAngleContext(uint32_t cosine, const W3dQuantisation& steps) {
    const double d = std::min(static_cast<double>(cosine) * steps.normal, 1.0);
    const double t = std::sqrt(1.0 - d * d);
    // The longest arc the angle can take, a quarter circle. It comes from the cosine count and not
    // from the normal, so a reader that has the cosine finds the same context.
    const uint32_t range = Round(std::numbers::pi / 2 * t / steps.normalAngle);
    // A range that passes the static contexts makes the count raw.
    return range >= kW3dFirstRawContext ? kW3dFirstRawContext : 1025 + range;
}

void W3dDecodeNormal(const float prediction[3], const W3dNormalCode& code, const W3dQuantisation& steps,
                     float out[3]) {
    // A rounded-up count can pass 1, which would put a negative number under the root.
    const double d = std::min(static_cast<double>(code.cosine) * steps.normal, 1.0);
    const double t = std::sqrt(1.0 - d * d);
    double n[3] = {0, 0, d};
    if (d < 1.0 && t > 0) {
        const double angle = static_cast<double>(code.angle) * steps.normalAngle / t;
        n[0] = t * std::cos(angle);
        n[1] = t * std::sin(angle);
    }
    // The signs were taken inside the frame, so they go back on before the turn out of it.
    for (int k = 0; k < 3; ++k)
        if (code.signs & (1u << k)) n[k] = -n[k];
    const Frame f = FrameAround(prediction);
    if (!f.identity) {
        double back[3];
        // Multiplies by the transpose, which is the inverse because the rows are orthonormal.
        for (int k = 0; k < 3; ++k) back[k] = n[0] * f.e[0][k] + n[1] * f.e[1][k] + n[2] * f.e[2][k];
        std::copy(back, back + 3, n);
    }
    Normalise(n);
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k]);
}

namespace {

// Quaternion product a x b, scalar first; swapping the operands gives a different rotation.
void Multiply(const double a[4], const double b[4], double out[4]) {
    out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

}  // namespace

void W3dRotationBetween(const float from[4], const float to[4], float delta[4]) {
    // The conjugate is the inverse up to a positive scale, and the normalisation below removes
    // that. The result satisfies from x delta = to, the order W3dApplyRotation uses.
    const double inverse[4] = {from[0], -double{from[1]}, -double{from[2]}, -double{from[3]}};
    const double target[4] = {to[0], to[1], to[2], to[3]};
    double d[4];
    Multiply(inverse, target, d);
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
    for (int k = 0; k < 4; ++k) delta[k] = static_cast<float>(length > 0 ? d[k] / length : (k == 0 ? 1 : 0));
}

void W3dApplyRotation(const float from[4], const float delta[4], float to[4]) {
    // Both inputs are copied first, so `to` may be the same array as from or delta.
    const double a[4] = {from[0], from[1], from[2], from[3]};
    const double b[4] = {delta[0], delta[1], delta[2], delta[3]};
    double r[4];
    Multiply(a, b, r);
    const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (int k = 0; k < 4; ++k) to[k] = static_cast<float>(length > 0 ? r[k] / length : (k == 0 ? 1 : 0));
}

float W3dQuaternionScalar(float x, float y, float z, bool negative) {
    const double rest = 1.0 - double{x} * x - double{y} * y - double{z} * z;
    // Rounded parts can exceed unit length: three of 0.6 leave 1 - 1.08, which counts as 0.
    const double w = rest > 0 ? std::sqrt(rest) : 0.0;
    return static_cast<float>(negative ? -w : w);
}
