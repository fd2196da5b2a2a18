// Robust model fitting by least median of squares. Correlation matching yields point pairs of
// which some are wrong; the fitter fits the model exactly to many small samples of pairs, scores
// each fit by a low quantile (the median) of the squared residuals of all pairs, keeps the best
// sample's model and, at the finest level, removes from the second set the pairs the model does
// not explain. Samples come from a generator of the fitter's own seeded with 42 before every
// fit, with the classic runtime sequence, so results repeat run to run and on every machine.
//
//     CqdImageLMSHomog fit(1000, 9, 2);
//     if (fit.Solve(first, second, finestLevel)) H = fit.GetModel();
#pragma once

#include <map>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdMatrix33.h"
#include "stitch/CqdStitchConstants.h"

// Point id to position in pixels; one id in two maps is one scene point seen in two pictures.
using CqdPointMap = std::map<int, CqdVect2<double>>;

// c samples of k point indices each; sample s occupies indices[s·k ... s·k + k − 1], ascending.
struct SampleSet {
    SampleSet(int sampleSize, int capacity);
    const int* Sample(int s) const { return indices.data() + size_t(s) * size_t(k); }

    int k = 0;
    int count = 0;
    std::vector<int> indices;
};

// Fills the set with `trials` samples of k distinct indices below n: every subset when there are
// at most `trials` of them (largest index descending, then each smaller one descending), else
// `trials` distinct random ones. Returns the count.
int GenerateSamples(int trials, SampleSet& set, int n);

// -1, 0 or 1 as a is below, equal to or above b: the order residuals are ranked in.
int CompareDoubles(double a, double b);

template <typename Model>
class CqdImageLMSGeneric {
public:
    explicit CqdImageLMSGeneric(int trials = stitch::kLmsTrials, int threshold = stitch::kLmsThreshold,
                                int medianDivisor = stitch::kLmsMedianDivisor);
    virtual ~CqdImageLMSGeneric() = default;

    // A point of the first set through the final (final set) or the trial model; false when it
    // has no image.
    virtual bool MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const = 0;
    // The exact model of the first k pairs into the trial model and, with `final`, the final one.
    virtual bool Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) = 0;
    virtual Model GetModel() const = 0;

    // Fits the pairs of ids present in both maps. False, with the final model as it was, when
    // there are fewer than k pairs or every sample is degenerate or maps too few pairs. With
    // `finest` set, pairs whose squared residual reaches the threshold leave `second`.
    bool Solve(const CqdPointMap& first, CqdPointMap& second, bool finest);

    int GetSampleSize() const { return m_sampleSize; }

protected:
    // The squared residual from which a pair counts as an outlier once `bestScore` (the ranked
    // squared residual of the best sample among n pairs) is known: the fixed threshold here.
    virtual double PruneThreshold(double /*bestScore*/, int /*n*/) { return m_threshold; }
    // Refits the final model to the pairs whose squared residual is below `threshold`, true when
    // it changed; nothing here, where the best sample's exact model is the result.
    virtual bool Refine(const CqdVect2<double>* /*first*/, const CqdVect2<double>* /*second*/,
                        const double* /*residuals*/, int /*n*/, double /*threshold*/) {
        return false;
    }

    // Squared residuals of n pairs under the final or trial model (the largest double for a pair
    // that does not map); returns how many mapped. One call per trial, so that a fitter can run
    // its pairs without a virtual call each.
    virtual int Residuals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n, bool final,
                          double* out) const;

    int m_sampleSize = 4;
    int m_trials;
    double m_threshold;
    int m_medianDivisor;
};

// Homography from samples of four pairs, solved in closed form with h22 = 1 and kept oriented so
// that the sample's points lie in front of the second camera (w > 0).
class CqdImageLMSHomog : public CqdImageLMSGeneric<CqdMatrix33> {
public:
    explicit CqdImageLMSHomog(int trials = stitch::kLmsTrials, int threshold = stitch::kLmsThreshold,
                              int medianDivisor = stitch::kLmsMedianDivisor);

    bool MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const override;
    // Fails for three nearly collinear points among the first four, a map that cannot be scaled
    // to h22 = 1, or a sample that would need some of its points behind the second camera.
    bool Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) override;
    CqdMatrix33 GetModel() const override { return m_final; }

protected:
    int Residuals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n, bool final,
                  double* out) const override;

private:
    CqdMatrix33 m_trial;
    CqdMatrix33 m_final;
};

// Camera rotation from samples of two pairs: the camera keeps the reference camera's focal length,
// aspect, principal point and distortion, and turns so that the second points' rays fall on the
// first points' rays.
class CqdImageLMSCam : public CqdImageLMSGeneric<CqdDisto1Camera> {
public:
    CqdImageLMSCam();
    CqdImageLMSCam(int trials, int threshold, const CqdDisto1Camera& camera);

    // False for a point whose rotated ray leaves the camera's front half-space.
    bool MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const override;
    bool Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) override;
    CqdDisto1Camera GetModel() const override { return m_final; }

private:
    CqdDisto1Camera m_final;
    CqdDisto1Camera m_trial;
    CqdDisto1Camera m_reference;
};

// The homographies a camera turning about its centre makes between two pictures: H = Kb·R·Ka⁻¹
// for the pictures' intrinsic matrices (ideal pixels at the level fitted), from samples of two
// pairs. A homography of eight free values also fits a near plane seen from a camera that moved
// a few centimetres, and a least-median fit then locks onto the ground before the camera and
// calls the far scene an outlier; a turn cannot. With a free focal length both matrices share a
// factor on their focal length, found from the angle between a sample's two rays (a turn keeps
// it), so a start whose focal length is a few percent off still fits.
//
// Where residuals come from parallax and motion as much as from the matcher, no fixed pixel
// distance tells an outlier: the pairs pruned at the finest level are those beyond 2.5 times the
// spread the best sample leaves (its median residual as a standard deviation), held between the
// fitter's threshold and a ceiling. The kept pairs then refine the turn (and focal factor) by
// least squares.
class CqdImageLMSRotation : public CqdImageLMSGeneric<CqdMatrix33> {
public:
    // `ka` and `kb`: the two pictures' intrinsic matrices in the pixels of the fitted points;
    // `ceiling`: the largest squared distance an inlier may have, whatever the spread.
    CqdImageLMSRotation(const CqdMatrix33& ka, const CqdMatrix33& kb, bool freeFocal, double ceiling,
                        int trials = stitch::kLmsTrials, int threshold = stitch::kLmsThreshold);

    bool MapPoint(const CqdVect2<double>& point, CqdVect2<double>& out, bool final) const override;
    // Fails for two rays nearly parallel in either picture, or (free focal) when no factor within
    // [kMinFocalFactor, kMaxFocalFactor] gives the two pairs one angle.
    bool Fit(const CqdVect2<double>* first, const CqdVect2<double>* second, bool final) override;
    CqdMatrix33 GetModel() const override { return m_finalH; }
    // The fitted turn (camera frame of the first picture onto the second's) and focal factor.
    const CqdMatrix33& GetRotation() const { return m_final.rotation; }
    double GetFocalFactor() const { return m_final.factor; }
    // The squared distance beyond which the last Solve pruned pairs.
    double GetInlierThreshold() const { return m_inlierThreshold; }
    // Whether that distance was the ceiling (a ceiling at the fixed threshold never is).
    bool AtCeiling() const { return m_ceiling > m_threshold && m_inlierThreshold >= m_ceiling; }

    static constexpr double kMinFocalFactor = 0.6;
    static constexpr double kMaxFocalFactor = 1.6;

protected:
    int Residuals(const CqdVect2<double>* first, const CqdVect2<double>* second, int n, bool final,
                  double* out) const override;
    double PruneThreshold(double bestScore, int n) override;
    bool Refine(const CqdVect2<double>* first, const CqdVect2<double>* second, const double* residuals, int n,
                double threshold) override;

private:
    struct Turn {
        CqdMatrix33 rotation;
        double factor = 1.0;
    };
    CqdMatrix33 HomographyOf(const Turn& turn) const;
    // The unit ray of a point of the first (second) picture at focal factor s.
    CqdVect3<double> RayA(const CqdVect2<double>& p, double s) const;
    CqdVect3<double> RayB(const CqdVect2<double>& p, double s) const;

    CqdMatrix33 m_ka, m_kb, m_kaInverse, m_kbInverse;
    bool m_freeFocal;
    double m_ceiling;
    double m_inlierThreshold = 0;
    Turn m_trial, m_final;
    CqdMatrix33 m_trialH, m_finalH;
};

extern template class CqdImageLMSGeneric<CqdMatrix33>;
extern template class CqdImageLMSGeneric<CqdDisto1Camera>;
