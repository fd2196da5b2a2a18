/*
 * Fits parameters by weighted nonlinear least squares through cminpack and, on request, derives
 * their covariance from the triangular factor the solver leaves behind. The four fitting entry
 * points choose the Jacobian order and end in Drive; those without a context pointer pass through
 * DrivePlain, which wraps their callbacks. Drive allocates the work arrays, gathers callbacks and
 * weights in a Problem on its stack, and gives its address to lmder or lmdif, which call back into
 * WithJacobian or ResidualsOnly. The state shared between calls is the nesting count, kept per
 * thread.
 */
#include "geometry/miniMinpack.h"

#include <cminpack.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "core/CqdDiagnostics.h"

namespace {

// Everything the MINPACK callbacks need, owned by one driver call, so that a nested
// call cannot disturb the callbacks of the call around it.
struct Problem {
    MiniResidualFunctionData residual;
    MiniJacobianFunctionData jacobian;  // null: forward differences
    MiniPrintFunctionData print;        // null: the default trace
    void* data;
    // One factor per residual, applied before squaring: a weight of 2 makes its residual count
    // four times in the sum. Null leaves the residuals as they are.
    const double* weights;
    double* cJacobian;  // row-major scratch of a C-order Jacobian function, else null

    void Print(int m, int n, const double* x, const double* fvec, const double* fjac) const {
        if (print)
            print(data, m, n, x, fvec, fjac);
        else
            miniPrintSolution(m, n, x, fvec, fjac);
    }
};

// The callbacks of the entry points without a context, carried as the context of the others.
struct PlainCallbacks {
    MiniResidualFunction residual;
    MiniJacobianFunction jacobian;
    MiniPrintFunction print;
};

// The three adapters recover the PlainCallbacks passed as context and call on without it. They
// make no null test: DrivePlain refuses a null residual and installs the other two only when a
// function stands behind them.
int PlainResidual(void* data, int m, int n, const double* x, double* fvec) {
    return static_cast<const PlainCallbacks*>(data)->residual(m, n, x, fvec);
}
int PlainJacobian(void* data, int m, int n, const double* x, double* fjac) {
    return static_cast<const PlainCallbacks*>(data)->jacobian(m, n, x, fjac);
}
void PlainPrint(void* data, int m, int n, const double* x, const double* fvec, const double* fjac) {
    static_cast<const PlainCallbacks*>(data)->print(m, n, x, fvec, fjac);
}

// Depth of driver calls on this thread.
thread_local int t_nesting = 0;

struct NestingGuard {
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { --t_nesting; }
};

// Yields null on a memory shortage instead of throwing, which lets callers turn it into a 0
// result. The elements start uninitialised.
std::unique_ptr<double[]> MinpackAllocDoubles(std::size_t count) {
    return std::unique_ptr<double[]>(new (std::nothrow) double[count]);
}

// Works in place, so the fvec that the print function and the caller of the driver see holds
// weighted residuals.
void ApplyWeights(const Problem& p, int m, double* fvec) {
    if (p.weights)
        for (int i = 0; i < m; ++i) fvec[i] *= p.weights[i];
}

int ResidualsOnly(void* data, int m, int n, const double* x, double* fvec, int iflag) {
    const Problem& p = *static_cast<const Problem*>(data);
    if (iflag == 0) {
        p.Print(m, n, x, fvec, nullptr);
        return 0;
    }
    // The callback's result is dropped on purpose: cminpack takes a negative return as a request
    // to stop, so passing it on would let a residual function end the fit.
    p.residual(p.data, m, n, x, fvec);
    ApplyWeights(p, m, fvec);
    return 0;
}

int WithJacobian(void* data, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
    const Problem& p = *static_cast<const Problem*>(data);
    // lmder asks for one thing per call: 0 reports progress, 1 wants residuals, 2 wants the
    // Jacobian. A branch must leave the other array alone, because the solver still relies on its
    // contents.
    switch (iflag) {
        case 0:
            // A caller's print function expects the Jacobian in its own order; the
            // default trace reads MINPACK's column-major array as it is.
            if (p.cJacobian && p.print) {
                // The scratch array can be reused here because its last contents were already
                // copied into fjac.
                for (int i = 0; i < m; ++i)
                    for (int j = 0; j < n; ++j) p.cJacobian[i * n + j] = fjac[i + j * ldfjac];
                p.Print(m, n, x, fvec, p.cJacobian);
            } else {
                p.Print(m, n, x, fvec, fjac);
            }
            return 0;
        case 1:
            p.residual(p.data, m, n, x, fvec);
            ApplyWeights(p, m, fvec);
            return 0;
        default:
            if (p.cJacobian) {
                p.jacobian(p.data, m, n, x, p.cJacobian);
                // Reorders rows into columns. With m = 3 and n = 2, element (1, 0) moves from
                // cJacobian[2] to fjac[1].
                for (int i = 0; i < m; ++i)
                    for (int j = 0; j < n; ++j) fjac[i + j * ldfjac] = p.cJacobian[i * n + j];
            } else {
                p.jacobian(p.data, m, n, x, fjac);
            }
            // Row i takes the same factor as fvec[i], which keeps the matrix the derivative of the
            // weighted residuals; otherwise the solver would step along a wrong slope.
            if (p.weights)
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < m; ++i) fjac[i + j * ldfjac] *= p.weights[i];
            return 0;
    }
}

// R⁻¹ of an upper-triangular n x n matrix given by an accessor, into rinv (row-major,
// upper triangle); false when a diagonal element is negligible against the largest.
template <typename At>
bool InvertTriangular(int n, At r, double* rinv) {
    double largest = 0.0;
    for (int k = 0; k < n; ++k) largest = std::fmax(largest, std::fabs(r(k, k)));
    const double tolerance = largest * n * DBL_EPSILON;
    // Written as a negated comparison so that a NaN on the diagonal is refused too, since fmax
    // passes over NaN. An all-zero diagonal fails as well, because 0 > 0 is false.
    for (int k = 0; k < n; ++k)
        if (!(std::fabs(r(k, k)) > tolerance)) return false;
    for (int i = 0; i < n * n; ++i) rinv[i] = 0.0;
    for (int j = 0; j < n; ++j) {
        rinv[j * n + j] = 1.0 / r(j, j);
        for (int i = j - 1; i >= 0; --i) {
            double s = 0.0;
            for (int k = i + 1; k <= j; ++k) s += r(i, k) * rinv[k * n + j];
            rinv[i * n + j] = -s / r(i, i);
        }
    }
    return true;
}

// covariance[perm[a]][perm[b]] = scale · (R⁻¹R⁻ᵀ)[a][b]; perm null for no pivoting.
template <typename At>
int Covariance(int n, At r, const int* perm, int m, double sumsq, double* covariance) {
    // Without more residuals than parameters the divisor m - n below would be zero or negative.
    // This and the next two early returns leave covariance unwritten.
    if (m <= n) return 0;
    std::unique_ptr<double[]> rinv = MinpackAllocDoubles(static_cast<std::size_t>(n) * n);
    if (!rinv) return 0;
    if (!InvertTriangular(n, r, rinv.get())) return 0;
    const double scale = sumsq / (m - n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            double s = 0.0;
            // The sum starts at the larger index because rinv is zero below its diagonal.
            for (int k = std::max(a, b); k < n; ++k) s += rinv[a * n + k] * rinv[b * n + k];
            // MINPACK's permutation counts from 1 and tells which parameter each column of R
            // belongs to. With n = 2 and perm = {2, 1}, the entry for a = b = 0 goes to
            // covariance[3].
            const int pa = perm ? perm[a] - 1 : a, pb = perm ? perm[b] - 1 : b;
            covariance[pa * n + pb] = scale * s;
        }
    return 1;
}

int Drive(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
          MiniResidualFunctionData residual, MiniJacobianFunctionData jacobian, MiniPrintFunctionData print, void* data,
          double xtol, int nprint, bool cOrder) {
    if (residual == nullptr || m < n || n < 1) return 0;
    // The count is that of the calls already running on this thread: the tenth level enters at 9
    // and an eleventh is refused.
    if (t_nesting >= kMiniMaxNesting) {
        CqdDiagnostic("miniLeastSquares: calls nested deeper than %d levels are not supported\n", kMiniMaxNesting);
        return 0;
    }
    // Constructed after the test, so a refused call does not change the count, and each later
    // return gives the level back.
    NestingGuard nesting;

    // Multiplied as size_t because the product can exceed int: 50000 residuals by 50000 parameters
    // is 2.5 billion elements.
    const std::size_t mn = static_cast<std::size_t>(m) * static_cast<std::size_t>(n);
    std::unique_ptr<double[]> ownFvec;
    if (fvec == nullptr) {
        ownFvec = MinpackAllocDoubles(static_cast<std::size_t>(m));
        if (!ownFvec) return 0;
        fvec = ownFvec.get();
    }
    std::unique_ptr<double[]> fjac = MinpackAllocDoubles(mn);
    std::unique_ptr<double[]> cJacobian;
    if (jacobian && cOrder) cJacobian = MinpackAllocDoubles(mn);
    std::unique_ptr<int[]> ipvt(new (std::nothrow) int[static_cast<std::size_t>(n)]);
    std::unique_ptr<double[]> wa = MinpackAllocDoubles(5 * static_cast<std::size_t>(n) + static_cast<std::size_t>(m));
    if (!fjac || (jacobian && cOrder && !cJacobian) || !ipvt || !wa) return 0;

    Problem problem{residual, jacobian, print, data, weights, cJacobian.get()};
    // dpmpar(1) is the machine precision, about 2.2e-16, which makes the default about 1.5e-8. The
    // caller's xtol replaces only the step tolerance; the one on the sum of squares stays fixed.
    const double ftol = std::sqrt(__cminpack_func__(dpmpar)(1));
    const double usedXtol = xtol > 0 ? xtol : ftol;
    // One block is cut into five vectors of n and a last one of m. With n = 3 and m = 10, wa4
    // starts at 15 and ends at the block's 25 elements.
    double* diag = wa.get();
    double* qtf = diag + n;
    double* wa1 = qtf + n;
    double* wa2 = wa1 + n;
    double* wa3 = wa2 + n;
    double* wa4 = wa3 + n;
    int nfev = 0, njev = 0, info = 0;
    // In both calls mode 1 has the solver set the scaling in diag itself, and fjac has leading
    // dimension m. A forward-difference Jacobian spends n residual calls from lmdif's limit; for n
    // = 3 the limits are 400 for lmder and 800 for lmdif.
    if (jacobian) {
        info = __cminpack_func__(lmder)(WithJacobian, &problem, m, n, x, fvec, fjac.get(), m, ftol, usedXtol, 0.0,
                                        100 * (n + 1), diag, 1, 100.0, nprint, &nfev, &njev, ipvt.get(), qtf, wa1, wa2,
                                        wa3, wa4);
    } else {
        info =
            __cminpack_func__(lmdif)(ResidualsOnly, &problem, m, n, x, fvec, ftol, usedXtol, 0.0, 200 * (n + 1), 0.0,
                                     diag, 1, 100.0, nprint, &nfev, fjac.get(), m, ipvt.get(), qtf, wa1, wa2, wa3, wa4);
    }
    // 0 is improper input, 5 the evaluation limit reached before any tolerance was met,
    // a negative value a stop requested by a callback: none of them is a solution.
    if (info <= 0 || info == 5) return 0;
    if (covariance == nullptr) return 1;

    double sumsq = 0.0;
    for (int i = 0; i < m; ++i) sumsq += fvec[i] * fvec[i];
    // MINPACK leaves R of J·P = Q·R in the upper triangle of fjac (column-major).
    const double* r = fjac.get();
    // A 0 from here means only that the covariance failed: x and fvec already hold the converged
    // fit.
    return Covariance(
        n, [r, m](int i, int j) { return r[i + static_cast<std::size_t>(j) * m]; }, ipvt.get(), m, sumsq, covariance);
}

// The entry points without a context run the same driver, with their callbacks as its context.
int DrivePlain(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
               MiniResidualFunction residual, MiniJacobianFunction jacobian, MiniPrintFunction print, double xtol,
               int nprint, bool cOrder) {
    // Tested here because Drive would see the non-null PlainResidual and miss it.
    if (residual == nullptr) return 0;
    // Naming the default trace is asking for it, with the Jacobian in the order it reads.
    if (print == miniPrintSolution) print = nullptr;
    // Living on this stack frame is enough, as the callbacks run only while Drive does.
    PlainCallbacks plain{residual, jacobian, print};
    // Null has to stay null: Drive takes a non-null Jacobian as the choice of lmder, and the
    // adapter would then call through a null pointer.
    return Drive(m, n, x, weights, fvec, covariance, PlainResidual, jacobian ? PlainJacobian : nullptr,
                 print ? PlainPrint : nullptr, &plain, xtol, nprint, cOrder);
}

}  // namespace

int miniLeastSquares(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                     MiniResidualFunction residual, MiniJacobianFunction jacobian, MiniPrintFunction print, double xtol,
                     int nprint) {
    return DrivePlain(m, n, x, weights, fvec, covariance, residual, jacobian, print, xtol, nprint, false);
}

// The order flag matters only with a Jacobian function; it makes Drive allocate the scratch array
// from which WithJacobian transposes.
int miniLeastSquaresC(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                      MiniResidualFunction residual, MiniJacobianFunction jacobian, MiniPrintFunction print,
                      double xtol, int nprint) {
    return DrivePlain(m, n, x, weights, fvec, covariance, residual, jacobian, print, xtol, nprint, true);
}

// The callbacks already take a context, so they go to Drive without adapters, and data reaches
// them unchanged.
int miniLeastSquares(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                     MiniResidualFunctionData residual, MiniJacobianFunctionData jacobian, MiniPrintFunctionData print,
                     void* data, double xtol, int nprint) {
    return Drive(m, n, x, weights, fvec, covariance, residual, jacobian, print, data, xtol, nprint, false);
}

int miniLeastSquaresC(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                      MiniResidualFunctionData residual, MiniJacobianFunctionData jacobian, MiniPrintFunctionData print,
                      void* data, double xtol, int nprint) {
    return Drive(m, n, x, weights, fvec, covariance, residual, jacobian, print, data, xtol, nprint, true);
}

void miniPrintSolution(int m, int n, const double* x, const double* fvec, const double* fjac) {
    double sumsq = 0.0;
    for (int i = 0; i < m; ++i) sumsq += fvec[i] * fvec[i];
    if (fjac == nullptr) {
        CqdDiagnosticPrint([&](std::FILE* out) {
            std::fprintf(out, "Solution: ");
            for (int j = 0; j < n; ++j) std::fprintf(out, "%g ", x[j]);
            std::fprintf(out, "\n Sumsq: %g\n", sumsq);
        });
        return;
    }
    std::unique_ptr<double[]> gradient = MinpackAllocDoubles(static_cast<std::size_t>(n));
    // A memory shortage drops this report entirely but does not disturb the fit.
    if (!gradient) return;
    // The gradient of the sum of squares is twice Jᵀ · fvec. For residuals {1, 2} and a Jacobian
    // column {3, 4} it is 2 · (3 + 8) = 22.
    for (int j = 0; j < n; ++j) {
        double g = 0.0;
        for (int i = 0; i < m; ++i) g += fvec[i] * fjac[i + static_cast<std::size_t>(j) * m];
        gradient[j] = 2.0 * g;
    }
    CqdDiagnosticPrint([&](std::FILE* out) {
        std::fprintf(out, "*Solution: ");
        for (int j = 0; j < n; ++j) std::fprintf(out, "%12.5e ", x[j]);
        std::fprintf(out, "\n Gradient: ");
        for (int j = 0; j < n; ++j) std::fprintf(out, "%12.5e ", gradient[j]);
        std::fprintf(out, "\n Sumsq: %g\n", sumsq);
    });
}

// Serves a factor made without pivoting, hence the null permutation; entries of r below the
// diagonal are not read. For n = 1, r = {2}, m = 5 and sumsq = 8 the result is 8/4 · 1/4 = 0.5.
int miniCovarianceTriangular(int n, const double* r, int m, double sumsq, double* covariance) {
    if (n < 1 || r == nullptr || covariance == nullptr) return 0;
    return Covariance(
        n, [r, n](int i, int j) { return r[static_cast<std::size_t>(i) * n + j]; }, nullptr, m, sumsq, covariance);
}
