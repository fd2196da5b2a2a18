#include "stitch/RecursiveGaussian.h"

#include <cmath>
#include <numbers>

namespace {

// Deriche's fitted constants (a0, a1, b0, b1, c0, c1, ω0, ω1) of the impulse response
// [a0 cos(ω0 t) + a1 sin(ω0 t)] e^(−b0 t) + [c0 cos(ω1 t) + c1 sin(ω1 t)] e^(−b1 t), t = n/σ,
// for the Gaussian and its first two derivatives.
struct DericheConstants {
    double a0, a1, b0, b1, c0, c1, w0, w1;
};

constexpr DericheConstants kConstants[3] = {
    {1.68, 3.735, 1.783, 1.723, -0.6803, -0.2598, 0.6318, 1.997},
    {-0.6472, -4.531, 1.527, 1.516, 0.6494, 0.9557, 0.6719, 2.072},
    {-1.331, 3.661, 1.24, 1.314, 0.3225, -1.738, 0.748, 2.166},
};

}  // namespace

RecursiveGaussian RecursiveGaussianCoefficients(double sigma, int order) {
    RecursiveGaussian f;
    if (order < 0 || order > 2 || !(sigma > 0)) return f;
    const DericheConstants& k = kConstants[order];
    const double e0 = std::exp(-k.b0 / sigma), e1 = std::exp(-k.b1 / sigma);
    const double cos0 = std::cos(k.w0 / sigma), sin0 = std::sin(k.w0 / sigma);
    const double cos1 = std::cos(k.w1 / sigma), sin1 = std::sin(k.w1 / sigma);

    double n0 = k.a0 + k.c0;
    double n1 = e1 * (k.c1 * sin1 - (k.c0 + 2 * k.a0) * cos1) + e0 * (k.a1 * sin0 - (2 * k.c0 + k.a0) * cos0);
    double n2 = 2 * e0 * e1 * ((k.a0 + k.c0) * cos1 * cos0 - k.a1 * cos1 * sin0 - k.c1 * cos0 * sin1) + k.c0 * e0 * e0 +
                k.a0 * e1 * e1;
    double n3 = e1 * e0 * e0 * (k.c1 * sin1 - k.c0 * cos1) + e0 * e1 * e1 * (k.a1 * sin0 - k.a0 * cos0);
    const double d1 = -2 * e1 * cos1 - 2 * e0 * cos0;
    const double d2 = 4 * cos1 * cos0 * e0 * e1 + e1 * e1 + e0 * e0;
    const double d3 = -2 * cos0 * e0 * e1 * e1 - 2 * cos1 * e1 * e0 * e0;
    const double d4 = e0 * e0 * e1 * e1;

    // The constants describe the response in units of σ with peak near 1; this makes the
    // Gaussian's area 1 and the derivatives per pixel.
    const double scale = 1 / (sigma * std::sqrt(2 * std::numbers::pi)) * std::pow(sigma, -order);
    n0 *= scale;
    n1 *= scale;
    n2 *= scale;
    n3 *= scale;

    f.n[0] = n0;
    f.n[1] = n1;
    f.n[2] = n2;
    f.n[3] = n3;
    f.d[0] = d1;
    f.d[1] = d2;
    f.d[2] = d3;
    f.d[3] = d4;
    // The anticausal half mirrors the causal one: symmetric for even orders, antisymmetric for odd.
    const double sign = order % 2 ? -1 : 1;
    f.m[0] = sign * (n1 - d1 * n0);
    f.m[1] = sign * (n2 - d2 * n0);
    f.m[2] = sign * (n3 - d3 * n0);
    f.m[3] = sign * (-d4 * n0);
    return f;
}

void RecursiveFilterLine(const RecursiveGaussian& f, const double* in, double* out, std::ptrdiff_t length) {
    // Causal: y⁺[i] = Σ n[k] x[i−k] − Σ d[k] y⁺[i−1−k].
    double x1 = 0, x2 = 0, x3 = 0;
    double y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        const double x0 = in[i];
        // The newest output enters last, so that each sample waits on one multiply-add of the one
        // before rather than on the whole sum.
        const double y0 =
            (f.n[0] * x0 + f.n[1] * x1 + f.n[2] * x2 + f.n[3] * x3 - f.d[1] * y2 - f.d[2] * y3 - f.d[3] * y4) -
            f.d[0] * y1;
        out[i] = y0;
        x3 = x2;
        x2 = x1;
        x1 = x0;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y0;
    }
    // Anticausal: y⁻[i] = Σ m[k] x[i+1+k] − Σ d[k] y⁻[i+1+k], added to the causal part.
    double a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    double z1 = 0, z2 = 0, z3 = 0, z4 = 0;
    for (std::ptrdiff_t i = length - 1; i >= 0; --i) {
        const double z0 =
            (f.m[0] * a1 + f.m[1] * a2 + f.m[2] * a3 + f.m[3] * a4 - f.d[1] * z2 - f.d[2] * z3 - f.d[3] * z4) -
            f.d[0] * z1;
        out[i] += z0;
        a4 = a3;
        a3 = a2;
        a2 = a1;
        a1 = in[i];
        z4 = z3;
        z3 = z2;
        z2 = z1;
        z1 = z0;
    }
}
