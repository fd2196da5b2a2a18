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

extern template class CqdImageLMSGeneric<CqdMatrix33>;
extern template class CqdImageLMSGeneric<CqdDisto1Camera>;
