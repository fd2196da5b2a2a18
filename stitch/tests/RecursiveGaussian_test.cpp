// The recursive Gaussian against the sampled Gaussian and its derivatives.
#include "stitch/RecursiveGaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// The unit-area Gaussian of standard deviation s, or its first or second derivative, at t.
double Gaussian(double t, double s, int order) {
    const double g = std::exp(-t * t / (2 * s * s)) / (s * std::sqrt(2 * std::numbers::pi));
    if (order == 1) return -t / (s * s) * g;
    if (order == 2) return (t * t / (s * s) - 1) / (s * s) * g;
    return g;
}

TEST(RecursiveGaussian, ImpulseResponseFollowsTheGaussianAndItsDerivatives) {
    // The published constants fit the Gaussian itself to a few parts in 10⁴ of its peak and the
    // derivatives to under one per cent; a wrong numerator, denominator or anticausal mirror
    // is off by far more.
    struct Case {
        double sigma;
        int order;
        double tolerance;  // of the peak
    };
    const Case cases[] = {{2, 0, 1e-3}, {2, 1, 5e-3}, {2, 2, 1e-2}, {1.5, 2, 1e-2}, {4, 1, 5e-3}, {4, 2, 1e-2}};
    const int n = 161, centre = 80;
    std::vector<double> impulse(n, 0.0), response(n);
    impulse[centre] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << " order " << c.order);
        RecursiveFilterLine(RecursiveGaussianCoefficients(c.sigma, c.order), impulse.data(), response.data(), n);
        double peak = 0;
        for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(Gaussian(i - centre, c.sigma, c.order)));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(response[i], Gaussian(i - centre, c.sigma, c.order), c.tolerance * peak);
    }
}

TEST(RecursiveGaussian, UnknownOrdersAndScalesGiveTheZeroFilter) {
    const double in[5] = {1, 2, 3, 4, 5};
    for (auto [sigma, order] : {std::pair{2.0, 3}, std::pair{2.0, -1}, std::pair{0.0, 0}, std::pair{-1.0, 1}}) {
        double out[5] = {9, 9, 9, 9, 9};
        RecursiveFilterLine(RecursiveGaussianCoefficients(sigma, order), in, out, 5);
        for (double v : out) EXPECT_EQ(v, 0.0) << "sigma " << sigma << " order " << order;
    }
}

}  // namespace
