// Speed of the numerical library at the sizes the stitcher uses: the symmetric
// eigen-solve behind A x = 0 (three unknowns per shot, 1 to 100 shots) and
// least-squares fits with thousands of residuals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/miniMinpack.h"
#include "geometry/mthLSAX0.h"

namespace {

void BM_SymmetricEigenSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(1);
    std::normal_distribution<double> g;
    // A symmetric positive semi-definite matrix BᵀB.
    std::vector<double> b(static_cast<std::size_t>(n) * n), s(static_cast<std::size_t>(n) * n, 0.0);
    for (double& v : b) v = g(rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) s[i * n + j] += b[k * n + i] * b[k * n + j];
    MthVector x = mthVectorAlloc(n, 1);
    for (auto _ : state) benchmark::DoNotOptimize(mthSolveAxEqualsZero(mthMatWrapCArray(s.data(), n, n), &x, 1));
    mthVectFree(&x);
}
BENCHMARK(BM_SymmetricEigenSolve)->Arg(3)->Arg(30)->Arg(90)->Arg(300)->Unit(benchmark::kMicrosecond);

// A x = 0 from a tall system (AᵀA built by the solver), as the rotation estimate does.
void BM_SolveAxEqualsZeroTall(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), m = 10 * n;
    std::mt19937 rng(2);
    std::normal_distribution<double> g;
    std::vector<double> a(static_cast<std::size_t>(m) * n);
    for (double& v : a) v = g(rng);
    MthVector x = mthVectorAlloc(n, 1);
    for (auto _ : state) benchmark::DoNotOptimize(mthSolveAxEqualsZero(mthMatWrapCArray(a.data(), m, n), &x, 0));
    mthVectFree(&x);
}
BENCHMARK(BM_SolveAxEqualsZeroTall)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

// Mildly nonlinear fit: r_i = Σ_j a_ij·x_j + 0.05·x_(i mod n)² − b_i, its solution
// known, started away from it. The data live at file level because the driver's
// callbacks are plain functions.
struct FitData {
    int m = 0, n = 0;
    std::vector<double> a, b;
} g_fit;

void MakeFit(int m, int n) {
    std::mt19937 rng(3);
    std::normal_distribution<double> g;
    g_fit.m = m;
    g_fit.n = n;
    g_fit.a.resize(static_cast<std::size_t>(m) * n);
    for (double& v : g_fit.a) v = g(rng);
    g_fit.b.assign(m, 0.0);
    for (int i = 0; i < m; ++i) {
        double s = 0.05;  // the true x is all ones
        for (int j = 0; j < n; ++j) s += g_fit.a[static_cast<std::size_t>(i) * n + j];
        g_fit.b[i] = s;
    }
}

int FitResiduals(int m, int n, const double* x, double* f) {
    for (int i = 0; i < m; ++i) {
        const double* row = &g_fit.a[static_cast<std::size_t>(i) * n];
        double s = 0.05 * x[i % n] * x[i % n];
        for (int j = 0; j < n; ++j) s += row[j] * x[j];
        f[i] = s - g_fit.b[i];
    }
    return 0;
}

int FitJacobianC(int m, int n, const double* x, double* jac) {
    for (int i = 0; i < m; ++i) {
        double* out = &jac[static_cast<std::size_t>(i) * n];
        const double* row = &g_fit.a[static_cast<std::size_t>(i) * n];
        for (int j = 0; j < n; ++j) out[j] = row[j];
        out[i % n] += 0.1 * x[i % n];
    }
    return 0;
}

void RunFit(benchmark::State& state, bool withJacobian) {
    const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
    MakeFit(m, n);
    std::vector<double> x(n);
    for (auto _ : state) {
        x.assign(n, 0.5);
        const int ok = miniLeastSquaresC(m, n, x.data(), nullptr, nullptr, nullptr, FitResiduals,
                                         withJacobian ? FitJacobianC : nullptr, nullptr, 0, 0);
        if (!ok || std::fabs(x[0] - 1.0) > 1e-6) state.SkipWithError("fit did not converge");
    }
}

void BM_LeastSquaresJacobian(benchmark::State& state) { RunFit(state, true); }
void BM_LeastSquaresForwardDifferences(benchmark::State& state) { RunFit(state, false); }

BENCHMARK(BM_LeastSquaresJacobian)->Args({3, 3000})->Args({30, 3000})->Args({300, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeastSquaresForwardDifferences)
    ->Args({3, 3000})
    ->Args({30, 3000})
    ->Args({300, 3000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
