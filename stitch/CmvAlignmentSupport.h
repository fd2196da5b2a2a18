// Small pieces the rotation solution and the focal length and distortion refinement share: the
// first-frame camera of a shot, the walk over the points two shots share, and a snapshot of
// every shot's first-frame camera record, so that a failed operation can put back exactly what
// it found.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"

class CqdMosaic;

// The value at `share` of the ascending list of `values` (0.5 the median, the upper of the two
// middle values of an even list); -1 for an empty list.
double Quantile(std::vector<double> values, double share);

// The shot's first-frame camera; false for a shot without a camera or without frames.
bool FirstFrameCamera(CqdMosaic& mosaic, int32_t shotId, CqdDisto1Camera& out);

// Calls f(a position, b position) for every point id the two maps share, in ascending id order
// (a merge join: both maps are sorted by id). Returns the number of shared ids.
template <typename F>
int ForEachSharedPoint(const std::map<int32_t, CqdVect2<double>>& a, const std::map<int32_t, CqdVect2<double>>& b,
                       F&& f) {
    int count = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (i->first < j->first) {
            ++i;
        } else if (j->first < i->first) {
            ++j;
        } else {
            f(i->second, j->second);
            ++count;
            ++i;
            ++j;
        }
    }
    return count;
}

// Every shot's first-frame camera record at the time of Capture.
class CmvCameraSnapshot {
public:
    explicit CmvCameraSnapshot(CqdMosaic& mosaic);
    // Writes the captured records back into the shots' cameras.
    void Restore(CqdMosaic& mosaic) const;

private:
    std::map<int32_t, CqdCameraParameters> m_records;
};
