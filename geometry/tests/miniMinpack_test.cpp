/*
 * Exercises the least-squares driver on small problems whose minima are known exactly or can be
 * worked out beside the call. Residual and Jacobian callbacks are plain functions, so what they
 * share with a test lives in globals and static locals, which each test must reset before it runs
 * the driver; the later tests pass a context pointer instead. Solve and SolveLine send one problem
 * through three routes: finite differences, a column-by-column Jacobian and a row-by-row Jacobian.
 * The driver returns 1 for success and 0 for failure, and the tests check that result along with
 * parameters, weighted residuals, covariance, trace output and nesting.
 */
#include "geometry/miniMinpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/CqdDiagnostics.h"

namespace {

// Residual functions are plain function pointers, so the problems keep their data in
// file-level tables.

// y = 5·exp(−0.3·t) sampled at t = 0 .. 19; parameters (amplitude, rate).
constexpr int kDecayPoints = 20;
double DecayY(int i) { return 5.0 * std::exp(-0.3 * i); }

// Model minus data, so every residual is exactly zero at (5, 0.3) and the minimum is known without
// solving anything.
int DecayResiduals(int m, int, const double* x, double* f) {
    for (int i = 0; i < m; ++i) f[i] = x[0] * std::exp(-x[1] * i) - DecayY(i);
    return 0;
}
// Stores the matrix column by column: all m amplitude derivatives come first, then all m rate
// derivatives. With m = 20, the rate derivative of point 3 is at j[23].
int DecayJacobianF(int m, int, const double* x, double* j) {
    for (int i = 0; i < m; ++i) {
        j[i] = std::exp(-x[1] * i);
        j[i + m] = -x[0] * i * std::exp(-x[1] * i);
    }
    return 0;
}
// Holds the same derivatives as DecayJacobianF but row by row, so the rate derivative of point 3
// is at j[7]. The two must stay in step, because the parameterised tests expect the same minimum
// from both.
int DecayJacobianC(int m, int, const double* x, double* j) {
    for (int i = 0; i < m; ++i) {
        j[2 * i] = std::exp(-x[1] * i);
        j[2 * i + 1] = -x[0] * i * std::exp(-x[1] * i);
    }
    return 0;
}

// Both residuals vanish only at (1, 1). From the usual start (-1.2, 1) they are 10·(1 − 1.44) =
// −4.4 and 2.2.
int RosenbrockResiduals(int, int, const double* x, double* f) {
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
    return 0;
}
int RosenbrockJacobianF(int, int, const double* x, double* j) {
    j[0] = -20.0 * x[0];  // (0, 0)
    j[1] = -1.0;          // (1, 0)
    j[2] = 10.0;          // (0, 1)
    j[3] = 0.0;           // (1, 1)
    return 0;
}
// The transpose layout of RosenbrockJacobianF: the middle two values trade places, since j[1] is
// now the first residual's derivative by x[1].
int RosenbrockJacobianC(int, int, const double* x, double* j) {
    j[0] = -20.0 * x[0];
    j[1] = 10.0;
    j[2] = -1.0;
    j[3] = 0.0;
    return 0;
}

// Selects both where the derivatives come from and the order in which they are stored, so that one
// test body can cover all the routes.
enum class Entry { kForward, kFortran, kC };

// Takes both Jacobian layouts and passes on only the one that fits the entry; the
// forward-difference route drops both. Callers can therefore hand over the same arguments for
// every entry. The default branch is the kC case.
int Solve(Entry entry, int m, int n, double* x, const double* weights, double* fvec, double* covariance,
          MiniResidualFunction residual, MiniJacobianFunction jacF, MiniJacobianFunction jacC, int nprint = 0) {
    switch (entry) {
        case Entry::kForward:
            return miniLeastSquares(m, n, x, weights, fvec, covariance, residual, nullptr, nullptr, 0, nprint);
        case Entry::kFortran:
            return miniLeastSquares(m, n, x, weights, fvec, covariance, residual, jacF, nullptr, 0, nprint);
        default:
            return miniLeastSquaresC(m, n, x, weights, fvec, covariance, residual, jacC, nullptr, 0, nprint);
    }
}

// Carries no state of its own; the parameter alone decides which route Solve or SolveLine takes.
class miniLeastSquaresByEntry : public testing::TestWithParam<Entry> {};

TEST_P(miniLeastSquaresByEntry, FindsKnownMinima) {
    double decay[2] = {1.0, 0.1};
    ASSERT_EQ(Solve(GetParam(), kDecayPoints, 2, decay, nullptr, nullptr, nullptr, DecayResiduals, DecayJacobianF,
                    DecayJacobianC),
              1);
    EXPECT_NEAR(decay[0], 5.0, 1e-6);
    EXPECT_NEAR(decay[1], 0.3, 1e-6);

    // Rosenbrock has as many residuals as parameters, which is allowed.
    double rosen[2] = {-1.2, 1.0};
    std::vector<double> fvec(2);
    ASSERT_EQ(Solve(GetParam(), 2, 2, rosen, nullptr, fvec.data(), nullptr, RosenbrockResiduals, RosenbrockJacobianF,
                    RosenbrockJacobianC),
              1);
    EXPECT_NEAR(rosen[0], 1.0, 1e-6);
    EXPECT_NEAR(rosen[1], 1.0, 1e-6);
    EXPECT_NEAR(fvec[1], 0.0, 1e-6);
}

TEST_P(miniLeastSquaresByEntry, WeightsScaleTheResidualsNotTheSolution) {
    // Noisy data so that the minimum is not zero.
    double plain[2] = {1.0, 0.1}, weighted[2] = {1.0, 0.1};
    // A uniform weight of 2 doubles each residual, so the sum of squares grows by 4 while the
    // position of the minimum stays the same.
    std::vector<double> f1(kDecayPoints), f2(kDecayPoints), w(kDecayPoints, 2.0);
    auto sumsq = [](const std::vector<double>& f) {
        double s = 0;
        for (double v : f) s += v * v;
        return s;
    };
    // Captures nothing, so it converts to the function pointer that Solve takes. The added noise
    // does not depend on x, which is why the exact decay Jacobians still hold for it.
    auto noisyDecay = [](int m, int n, const double* x, double* f) {
        DecayResiduals(m, n, x, f);
        for (int i = 0; i < m; ++i) f[i] += (i % 2 ? 0.01 : -0.01);
        return 0;
    };
    ASSERT_EQ(Solve(GetParam(), kDecayPoints, 2, plain, nullptr, f1.data(), nullptr, noisyDecay, DecayJacobianF,
                    DecayJacobianC),
              1);
    ASSERT_EQ(Solve(GetParam(), kDecayPoints, 2, weighted, w.data(), f2.data(), nullptr, noisyDecay, DecayJacobianF,
                    DecayJacobianC),
              1);
    EXPECT_NEAR(weighted[0], plain[0], 1e-7);
    EXPECT_NEAR(weighted[1], plain[1], 1e-7);
    // The tolerance is scaled by the sum itself, which is small here because the noise is only
    // 0.01 per point.
    EXPECT_NEAR(sumsq(f2), 4.0 * sumsq(f1), 1e-9 * sumsq(f1));
}

// The generator gives each instance a readable name; googletest needs these names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Entries, miniLeastSquaresByEntry, testing::Values(Entry::kForward, Entry::kFortran, Entry::kC),
                         [](const auto& info) {
                             return info.param == Entry::kForward   ? std::string("ForwardDifferences")
                                    : info.param == Entry::kFortran ? std::string("FortranJacobian")
                                                                    : std::string("CJacobian");
                         });

// y = a + b·t with a fixed, non-trivial noise pattern.
constexpr int kLinePoints = 12;
double LineNoise(int i) { return 0.05 * std::sin(1.7 * i + 0.3); }
// Linear in both parameters, so the Jacobian is constant and the covariance has a closed form. The
// noise keeps the residuals from reaching zero, without which the estimated variance would vanish.
int LineResiduals(int m, int, const double* x, double* f) {
    for (int i = 0; i < m; ++i) f[i] = x[0] + x[1] * i - (2.0 - 0.5 * i + LineNoise(i));
    return 0;
}
int LineJacobianC(int m, int, const double*, double* j) {
    for (int i = 0; i < m; ++i) j[2 * i] = 1.0, j[2 * i + 1] = i;
    return 0;
}

TEST(miniLeastSquares, CovarianceOfALinearModelIsTheAnalyticOne) {
    for (bool withJacobian : {false, true}) {
        double x[2] = {0, 0};
        std::vector<double> f(kLinePoints);
        double cov[4] = {};
        ASSERT_EQ(miniLeastSquaresC(kLinePoints, 2, x, nullptr, f.data(), cov, LineResiduals,
                                    withJacobian ? LineJacobianC : nullptr, nullptr, 0, 0),
                  1);
        // σ²·(JᵀJ)⁻¹ with J = [1, t].
        double s0 = kLinePoints, s1 = 0, s2 = 0, sumsq = 0;
        // f holds the residuals at the solution, so this sum gives the variance after division by
        // 12 − 2 = 10 degrees of freedom. For t = 0 to 11, s1 = 66 and s2 = 506, so det = 12·506 −
        // 66² = 1716.
        for (int i = 0; i < kLinePoints; ++i) s1 += i, s2 += double(i) * i, sumsq += f[i] * f[i];
        const double sigma2 = sumsq / (kLinePoints - 2), det = s0 * s2 - s1 * s1;
        const double expected[4] = {sigma2 * s2 / det, -sigma2 * s1 / det, -sigma2 * s1 / det, sigma2 * s0 / det};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(cov[k], expected[k], 1e-6 * std::fabs(expected[k])) << k;
    }
}

TEST(miniLeastSquares, CovarianceThatCannotBeComputedIsAFailure) {
    // As many residuals as parameters: the fit is exact and the variance undefined.
    double x[2] = {-1.2, 1.0}, cov[4] = {7, 7, 7, 7};
    EXPECT_EQ(miniLeastSquares(2, 2, x, nullptr, nullptr, cov, RosenbrockResiduals, RosenbrockJacobianF, nullptr, 0, 0),
              0);
    EXPECT_NEAR(x[0], 1.0, 1e-6);  // the solution is still delivered
    // The sevens set beforehand are still there, so a failed covariance leaves the caller's array
    // as it was.
    EXPECT_EQ(cov[0], 7.0);

    // The second parameter does not influence any residual.
    double y[2] = {0, 0};
    EXPECT_EQ(miniLeastSquares(
                  5, 2, y, nullptr, nullptr, cov,
                  [](int m, int, const double* x, double* f) {
                      // x[1] is never read, so its Jacobian column is zero and JᵀJ cannot be
                      // inverted, even though the first parameter has a clear best value of 2.
                      for (int i = 0; i < m; ++i) f[i] = x[0] - i;
                      return 0;
                  },
                  nullptr, nullptr, 0, 0),
              0);

    // R is read row by row as (2, 1 / 0, 0). The zero on its diagonal makes it singular, so there
    // is no inverse to build a covariance from.
    const double r[4] = {2, 1, 0, 0};
    EXPECT_EQ(miniCovarianceTriangular(2, r, 5, 1.0, cov), 0);
    const double good[4] = {2, 1, 0, 4};
    // The variance is 3 / (5 − 2) = 1, so the expected values are the plain entries of the
    // inverse; for example, −0.125 · 0.25 = −0.03125 off the diagonal.
    ASSERT_EQ(miniCovarianceTriangular(2, good, 5, 3.0, cov), 1);
    // (RᵀR)⁻¹ = R⁻¹R⁻ᵀ with R⁻¹ = (0.5, −0.125 / 0, 0.25), times 3 / 3.
    EXPECT_DOUBLE_EQ(cov[0], 0.25 + 0.015625);
    EXPECT_DOUBLE_EQ(cov[1], -0.03125);
    EXPECT_DOUBLE_EQ(cov[2], -0.03125);
    EXPECT_DOUBLE_EQ(cov[3], 0.0625);
}

// Shared by the callbacks of several tests, since a lambda without captures can count only in
// static storage. Each test sets it to zero before its first call to the driver.
int g_calls = 0;

TEST(miniLeastSquares, RefusesImproperProblemsWithoutCallingBack) {
    g_calls = 0;
    auto counting = [](int, int, const double*, double* f) {
        ++g_calls;
        f[0] = 0;
        return 0;
    };
    double x[3] = {0, 0, 0};
    // Fewer residuals than parameters leaves the problem underdetermined. The next call has enough
    // residuals but no residual function.
    EXPECT_EQ(miniLeastSquares(2, 3, x, nullptr, nullptr, nullptr, counting, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(miniLeastSquares(3, 3, x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(g_calls, 0);
}

TEST(miniLeastSquares, NotConvergingWithinTheEvaluationLimitIsAFailure) {
    // 1/(1 + x) approaches its infimum 0 only as x grows without bound: every step
    // halves the residual and doubles x, so no tolerance is met before the limit of
    // 200·(n + 1) evaluations.
    g_calls = 0;
    // An undamped Gauss-Newton step from x has length 1 + x, so the path runs 0, 1, 3, 7 with
    // residuals 1, 1/2, 1/4, 1/8. With one parameter the evaluation limit is 200·2 = 400.
    double x[1] = {0.0};
    const int ok = miniLeastSquares(
        1, 1, x, nullptr, nullptr, nullptr,
        [](int, int, const double* x, double* f) {
            ++g_calls;
            f[0] = 1.0 / (1.0 + x[0]);
            return 0;
        },
        nullptr, nullptr, 0, 0);
    EXPECT_GE(g_calls, 400);
    EXPECT_EQ(ok, 0);
}

// A residual or Jacobian that is not a number (a damaged observation, a division by zero in the
// model) gives no solution: the call ends, reports failure and leaves finite parameters.
TEST(miniLeastSquares, ResidualsOrJacobiansThatAreNotNumbersAreAFailure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Static locals can be used in a lambda without being captured, so both callbacks still
    // convert to function pointers. They keep their values between rounds, so the loop sets both
    // for every case.
    static double s_residual, s_jacobian;
    auto residual = [](int, int, const double* x, double* f) {
        ++g_calls;
        // With s_residual at 0 the residuals are x − 1 and x + 1, an ordinary problem with its
        // minimum at 0. Adding NaN or infinity spoils the first residual at any finite x.
        f[0] = x[0] - 1.0 + s_residual;
        f[1] = x[0] + 1.0;
        return 0;
    };
    auto jacobian = [](int, int, const double*, double* j) {
        j[0] = 1.0 + s_jacobian;
        j[1] = 1.0;
        return 0;
    };
    const struct {
        const char* what;
        double residual, jacobian;
        bool withJacobian;
    } cases[] = {
        {"residual, differences", nan, 0, false},
        {"residual, Jacobian", nan, 0, true},
        {"Jacobian", 0, nan, true},
        {"infinite residual", std::numeric_limits<double>::infinity(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_residual = c.residual;
        s_jacobian = c.jacobian;
        g_calls = 0;
        double x[1] = {0.5};
        double fvec[2];
        // The unary plus turns the lambda into a function pointer; without it the conditional
        // would have no common type with nullptr.
        EXPECT_EQ(miniLeastSquares(2, 1, x, nullptr, fvec, nullptr, residual, c.withJacobian ? +jacobian : nullptr,
                                   nullptr, 0, 0),
                  0);
        EXPECT_TRUE(std::isfinite(x[0]));
        // Guards against a loop that never ends because comparisons with NaN are false. The bound
        // leaves room above the 400 evaluations of the driver's own limit.
        EXPECT_LE(g_calls, 1000);
    }
}

// The trace is a diagnostic: it reaches the diagnostic sink and leaves standard output, the batch
// program's progress channel, alone.
TEST(miniLeastSquares, DefaultTracePrintsEveryIteration) {
    // Both captures surround a single run, so the returned text belongs to that run alone. The
    // argument returns void because ASSERT macros need that; a failed ASSERT inside it leaves only
    // the lambda, and the test carries on.
    auto traced = [](const std::function<void()>& run) {
        CqdDiagnosticCapture diagnostics;
        testing::internal::CaptureStdout();
        run();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return diagnostics.Text();
    };
    double x[2] = {1.0, 0.1};
    const std::string plain = traced([&] {
        ASSERT_EQ(
            miniLeastSquares(kDecayPoints, 2, x, nullptr, nullptr, nullptr, DecayResiduals, nullptr, nullptr, 0, 1), 1);
    });
    // The trace starts at the starting parameters, before any step. Without a Jacobian function
    // the line has no gradient, and the format differs from the one expected below.
    EXPECT_THAT(plain, testing::StartsWith("Solution: 1 0.1 \n Sumsq: "));
    EXPECT_THAT(plain, testing::Not(testing::HasSubstr("Gradient")));

    double y[2] = {1.0, 0.1};
    const std::string withJacobian = traced([&] {
        ASSERT_EQ(miniLeastSquaresC(kDecayPoints, 2, y, nullptr, nullptr, nullptr, DecayResiduals, DecayJacobianC,
                                    nullptr, 0, 1),
                  1);
    });
    EXPECT_THAT(withJacobian, testing::StartsWith("*Solution:  1.00000e+00  1.00000e-01 \n Gradient: "));
    EXPECT_THAT(withJacobian, testing::HasSubstr("\n Sumsq: "));

    const double one[1] = {1.0};
    EXPECT_EQ(traced([&] {
                  // The residuals are (3, 4) and the Jacobian column is (1, 2), so the gradient is
                  // 2·(3·1 + 4·2) = 22 and the sum of squares 9 + 16 = 25. The temporary vectors
                  // live until the whole expression ends, so their pointers hold for the call.
                  miniPrintSolution(2, 1, one, std::vector<double>{3, 4}.data(), std::vector<double>{1, 2}.data());
              }),
              "*Solution:  1.00000e+00 \n Gradient:  2.20000e+01 \n Sumsq: 25\n");
}

std::vector<double> g_printedX, g_printedJacobian;

// Copies the arrays instead of keeping the pointers, because the test reads the values after the
// driver has returned.
void RecordFirstPrint(int m, int n, const double* x, const double*, const double* fjac) {
    // A filled g_printedX marks the first print as recorded and blocks later ones, so a test must
    // clear it before each run.
    if (!g_printedX.empty()) return;
    g_printedX.assign(x, x + n);
    g_printedJacobian.assign(fjac, fjac + m * n);
}

// The Jacobian is computed just before the progress print, so a caller's print
// function sees it at the printed parameters, in the order its entry point uses.
TEST(miniLeastSquares, CallersPrintFunctionGetsTheJacobianInItsOrder) {
    for (bool cOrder : {false, true}) {
        double x[2] = {1.0, 0.1};
        g_printedX.clear();
        const int ok = cOrder ? miniLeastSquaresC(kDecayPoints, 2, x, nullptr, nullptr, nullptr, DecayResiduals,
                                                  DecayJacobianC, RecordFirstPrint, 0, 1)
                              : miniLeastSquares(kDecayPoints, 2, x, nullptr, nullptr, nullptr, DecayResiduals,
                                                 DecayJacobianF, RecordFirstPrint, 0, 1);
        ASSERT_EQ(ok, 1);
        ASSERT_EQ(g_printedX.size(), 2u);
        std::vector<double> expected(2 * kDecayPoints);
        (cOrder ? DecayJacobianC : DecayJacobianF)(kDecayPoints, 2, g_printedX.data(), expected.data());
        // Exact equality works because the same function is evaluated again at the very parameters
        // that were printed. A matrix in the other order would hold the same numbers in different
        // places and fail.
        EXPECT_EQ(g_printedJacobian, expected) << (cOrder ? "C order" : "Fortran order");
    }
}

// A residual function that runs its own minimisation with other callbacks and
// weights before computing the outer residuals.
double g_innerResult = 0;
// Every residual is zero at x = 3, so the inner answer is 3 whatever the weights are.
int InnerResiduals(int m, int, const double* x, double* f) {
    for (int i = 0; i < m; ++i) f[i] = x[0] - 3.0;
    return 0;
}
// The inner problem differs from the outer one in size, callbacks and weights. If the driver kept
// any of these in shared state without restoring them, the outer fit would go on with the inner
// values. The inner result is stored only on success, so a failure leaves 0 and shows up in the
// test.
int OuterResiduals(int m, int n, const double* x, double* f) {
    double inner[1] = {0.0};
    const double w[4] = {1, 2, 3, 4};
    if (miniLeastSquares(4, 1, inner, w, nullptr, nullptr, InnerResiduals, nullptr, nullptr, 0, 0))
        g_innerResult = inner[0];
    return DecayResiduals(m, n, x, f);
}

TEST(miniLeastSquares, NestedCallsKeepTheOuterProblem) {
    double x[2] = {1.0, 0.1};
    std::vector<double> f(kDecayPoints);
    ASSERT_EQ(miniLeastSquaresC(kDecayPoints, 2, x, nullptr, f.data(), nullptr, OuterResiduals, DecayJacobianC, nullptr,
                                0, 0),
              1);
    EXPECT_NEAR(x[0], 5.0, 1e-6);
    EXPECT_NEAR(x[1], 0.3, 1e-6);
    EXPECT_NEAR(g_innerResult, 3.0, 1e-8);
}

int g_depth = 0, g_deepest = 0, g_refused = 0;
// Each evaluation starts another minimisation with itself as the residual, one level deeper,
// before it fills in its own values. The bound of 15 lies beyond the driver's limit and ends the
// recursion even if that limit did not hold. The depth is lowered again on the way out, whether or
// not the inner call was refused.
int Recursive(int m, int, const double* x, double* f) {
    ++g_depth;
    g_deepest = std::max(g_deepest, g_depth);
    double inner[1] = {0.0};
    if (g_depth < 15 && !miniLeastSquares(1, 1, inner, nullptr, nullptr, nullptr, Recursive, nullptr, nullptr, 0, 0))
        ++g_refused;
    --g_depth;
    for (int i = 0; i < m; ++i) f[i] = x[0] - 1.0;
    return 0;
}

TEST(miniLeastSquares, NestingPastTheLimitFailsWithAMessage) {
    g_depth = g_deepest = g_refused = 0;
    double x[1] = {0.0};
    testing::internal::CaptureStderr();
    // The outermost call itself succeeds; only the eleventh level is refused.
    miniLeastSquares(
        1, 1, x, nullptr, nullptr, nullptr,
        [](int m, int, const double* x, double* f) {
            // g_deepest is still 0 only at the first evaluation, so the descent starts once and
            // not again at every evaluation of the outermost call.
            if (g_deepest == 0) {
                // Counts the outermost call as depth 1. The residual called by nesting level L
                // therefore sees depth L + 1: level 10 reaches 11, and its attempt to open level
                // 11 is refused, which gives the expected kMiniMaxNesting + 1.
                g_depth = 1;
                Recursive(m, 1, x, f);
                g_depth = 0;
            }
            for (int i = 0; i < m; ++i) f[i] = x[0] - 1.0;
            return 0;
        },
        nullptr, nullptr, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("miniLeastSquares: calls nested deeper than 10 levels are not supported\n"));
    EXPECT_GT(g_refused, 0);
    EXPECT_EQ(g_deepest, kMiniMaxNesting + 1);
}

// A line y = a + b·t through points that no line fits, with the caller's data behind the context
// pointer instead of in globals.
struct LineData {
    std::vector<double> t, y;
    int residualCalls = 0;
    int printCalls = 0;
};

// Casts the context back to LineData, so whoever passes this callback must pass a pointer to that
// type. The object is modified here because the call is counted; the Jacobian callbacks only read
// it.
int LineDataResiduals(void* data, int m, int, const double* x, double* f) {
    auto& line = *static_cast<LineData*>(data);
    ++line.residualCalls;
    for (int i = 0; i < m; ++i) f[i] = x[0] + x[1] * line.t[size_t(i)] - line.y[size_t(i)];
    return 0;
}
int LineDataJacobianF(void* data, int m, int, const double*, double* j) {
    const auto& line = *static_cast<const LineData*>(data);
    for (int i = 0; i < m; ++i) j[i] = 1.0, j[i + m] = line.t[size_t(i)];
    return 0;
}
int LineDataJacobianC(void* data, int m, int, const double*, double* j) {
    const auto& line = *static_cast<const LineData*>(data);
    for (int i = 0; i < m; ++i) j[2 * i] = 1.0, j[2 * i + 1] = line.t[size_t(i)];
    return 0;
}

void LineDataPrint(void* data, int, int, const double*, const double*, const double*) {
    ++static_cast<LineData*>(data)->printCalls;
}

// Takes the number of residuals from t, so y must have at least as many entries. The address of
// line goes in as context and must stay valid until the call returns.
int SolveLine(Entry entry, LineData& line, double* x, const double* weights, double* fvec) {
    const int m = int(line.t.size());
    switch (entry) {
        case Entry::kForward:
            return miniLeastSquares(m, 2, x, weights, fvec, nullptr, LineDataResiduals, nullptr, nullptr, &line, 0, 0);
        case Entry::kFortran:
            return miniLeastSquares(m, 2, x, weights, fvec, nullptr, LineDataResiduals, LineDataJacobianF, nullptr,
                                    &line, 0, 0);
        default:
            return miniLeastSquaresC(m, 2, x, weights, fvec, nullptr, LineDataResiduals, LineDataJacobianC, nullptr,
                                     &line, 0, 0);
    }
}

// A weight multiplies its residual, so the driver minimises the sum of (w·r)²: the weighted line
// whose normal equations are those of the weights squared. Weights that differ from point to point
// on points no line fits pull the line towards the heavy points, which uniform weights cannot show.
TEST_P(miniLeastSquaresByEntry, NonUniformWeightsGiveTheWeightedLeastSquaresLine) {
    LineData line;
    line.t = {0, 1, 2, 3, 4, 5, 6};
    line.y = {1.0, 2.9, 5.2, 6.8, 9.4, 10.7, 13.5};
    const std::vector<double> w = {1.0, 3.0, 0.5, 2.0, 1.0, 0.25, 4.0};
    double sw = 0, st = 0, stt = 0, sy = 0, sty = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // Minimising the sum of (w·r)² puts squared weights into the normal equations: the weight
        // 3 counts as 9, and 0.25 as 0.0625.
        const double ww = w[i] * w[i];
        sw += ww, st += ww * line.t[i], stt += ww * line.t[i] * line.t[i];
        sy += ww * line.y[i], sty += ww * line.t[i] * line.y[i];
    }
    const double det = sw * stt - st * st;
    const double a = (stt * sy - st * sty) / det, b = (sw * sty - st * sy) / det;

    double x[2] = {0, 0};
    std::vector<double> f(w.size());
    ASSERT_EQ(SolveLine(GetParam(), line, x, w.data(), f.data()), 1);
    EXPECT_NEAR(x[0], a, 1e-7);
    EXPECT_NEAR(x[1], b, 1e-7);
    for (size_t i = 0; i < w.size(); ++i)
        EXPECT_NEAR(f[i], w[i] * (a + b * line.t[i] - line.y[i]), 1e-7) << "weighted residual " << i;

    // The unweighted line differs, so the weights were not ignored.
    double plain[2] = {0, 0};
    ASSERT_EQ(SolveLine(GetParam(), line, plain, nullptr, nullptr), 1);
    // Without this check, a data set whose weighted and plain lines coincide would let the test
    // pass even if the weights had no effect.
    EXPECT_GT(std::fabs(plain[0] - a) + std::fabs(plain[1] - b), 1e-2);
}

// Two problems through the same callbacks keep apart, each reading only its own data, and the
// context entry points reject what the plain ones reject.
TEST(miniLeastSquares, TheContextReachesEveryCallbackOfItsOwnCall) {
    LineData rising, falling;
    rising.t = falling.t = {0, 1, 2, 3};
    // The points lie exactly on 1 + 2t, and those of falling on 4 − t. Any mixing of the two data
    // sets would move the fitted values away from these.
    rising.y = {1, 3, 5, 7};
    falling.y = {4, 3, 2, 1};
    double r[2] = {0, 0}, d[2] = {0, 0};
    ASSERT_EQ(SolveLine(Entry::kC, rising, r, nullptr, nullptr), 1);
    ASSERT_EQ(SolveLine(Entry::kFortran, falling, d, nullptr, nullptr), 1);
    EXPECT_NEAR(r[0], 1.0, 1e-9);
    EXPECT_NEAR(r[1], 2.0, 1e-9);
    EXPECT_NEAR(d[0], 4.0, 1e-9);
    EXPECT_NEAR(d[1], -1.0, 1e-9);
    EXPECT_GT(rising.residualCalls, 0);
    EXPECT_GT(falling.residualCalls, 0);

    LineData none;
    none.t = {0};
    none.y = {0};
    double x[2] = {0, 0};
    // One residual for two parameters is refused before the callback runs, so the count in none
    // stays at zero.
    EXPECT_EQ(miniLeastSquares(1, 2, x, nullptr, nullptr, nullptr, LineDataResiduals, nullptr, nullptr, &none, 0, 0),
              0);
    EXPECT_EQ(none.residualCalls, 0);
    EXPECT_EQ(miniLeastSquaresC(2, 2, x, nullptr, nullptr, nullptr, MiniResidualFunctionData(nullptr), nullptr, nullptr,
                                &none, 0, 0),
              0);

    // A caller's print function gets the context too, in place of the default trace.
    CqdDiagnosticCapture diagnostics;
    double p[2] = {0, 0};
    ASSERT_EQ(miniLeastSquaresC(4, 2, p, nullptr, nullptr, nullptr, LineDataResiduals, LineDataJacobianC, LineDataPrint,
                                &rising, 0, 1),
              1);
    EXPECT_GT(rising.printCalls, 0);
    // An empty capture, although progress printing is on, shows that the caller's function
    // replaces the default trace instead of adding to it.
    EXPECT_EQ(diagnostics.Text(), "");
}

}  // namespace
