// Nonlinear least-squares driver over MINPACK's Levenberg-Marquardt: minimises the sum
// of squared residuals of a caller's function over a few parameters, with the caller's
// Jacobian (lmder) or forward differences (lmdif), optional per-residual weights and
// the covariance of the solution. Each call keeps its callbacks in its own context, so
// a residual function may itself call the driver (up to kMiniMaxNesting levels), and
// calls on different threads do not meet. The entry points taking a `data` pointer hand
// it to every callback, so that a problem's observations live in the caller's objects:
//
//     struct Fit { const std::vector<Observation>* points; };
//     int Residuals(void* data, int m, int n, const double* x, double* fvec);
//     Fit fit{&points};
//     miniLeastSquares(m, n, x, nullptr, nullptr, nullptr, Residuals, nullptr, nullptr, &fit, 0, 0);
#pragma once

// Fills fvec[0 .. m-1] with the residuals at x[0 .. n-1]; the result is ignored.
using MiniResidualFunction = int (*)(int m, int n, const double* x, double* fvec);
// Fills the m x n Jacobian, element (i, j) = d fvec[i] / d x[j], in the order the
// entry point names: column-major with leading dimension m for miniLeastSquares,
// row-major for miniLeastSquaresC.
using MiniJacobianFunction = int (*)(int m, int n, const double* x, double* fjac);
// Progress report every nprint iterations; fjac is null without a Jacobian function.
using MiniPrintFunction = void (*)(int m, int n, const double* x, const double* fvec, const double* fjac);

// The same callbacks with the caller's context pointer first.
using MiniResidualFunctionData = int (*)(void* data, int m, int n, const double* x, double* fvec);
using MiniJacobianFunctionData = int (*)(void* data, int m, int n, const double* x, double* fjac);
using MiniPrintFunctionData = void (*)(void* data, int m, int n, const double* x, const double* fvec,
                                       const double* fjac);

inline constexpr int kMiniMaxNesting = 10;

// Returns 1 when MINPACK converged (and, when asked for, the covariance could be
// computed), 0 otherwise: null residual function, m < n, improper input, the
// evaluation limit reached without convergence, no memory, nesting deeper than
// kMiniMaxNesting, or a covariance requested with m <= n or a singular Jacobian.
// weights, fvec and covariance (n x n, C order) may be null; xtol <= 0 selects the
// default tolerance; nprint <= 0 prints nothing; a null print function selects
// miniPrintSolution.
int miniLeastSquares(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                     MiniResidualFunction residual, MiniJacobianFunction jacobian, MiniPrintFunction print, double xtol,
                     int nprint);
// The same, with a Jacobian function that fills row-major order.
int miniLeastSquaresC(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                      MiniResidualFunction residual, MiniJacobianFunction jacobian, MiniPrintFunction print,
                      double xtol, int nprint);

// The same two drivers with callbacks that receive `data`; a null print function selects
// miniPrintSolution as above.
int miniLeastSquares(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                     MiniResidualFunctionData residual, MiniJacobianFunctionData jacobian, MiniPrintFunctionData print,
                     void* data, double xtol, int nprint);
int miniLeastSquaresC(int m, int n, double* x, const double* weights, double* fvec, double* covariance,
                      MiniResidualFunctionData residual, MiniJacobianFunctionData jacobian, MiniPrintFunctionData print,
                      void* data, double xtol, int nprint);

// The default trace, to the diagnostic sink (core/CqdDiagnostics.h): the parameters and
// the sum of squares, and with a (column-major) Jacobian the gradient of the sum of squares.
void miniPrintSolution(int m, int n, const double* x, const double* fvec, const double* fjac);

// sumsq / (m - n) · (RᵀR)⁻¹ for an upper-triangular n x n R in C order, written to
// covariance in C order. 1 on success; 0 when m <= n, R is singular or memory is short.
int miniCovarianceTriangular(int n, const double* r, int m, double sumsq, double* covariance);
