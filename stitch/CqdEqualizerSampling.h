// How the equalisers walk an overlap: the pixels (x, y) of the second picture, every `step`
// pixels inside the margins, whose image through h lies strictly inside the first picture's
// margins. Shared by the per-neighbour table and the toolbox's variants.
#pragma once

#include <algorithm>

#include "geometry/CqdMatrix33.h"
#include "stitch/CqdComputationProgress_Itf.h"

// Calls sample(x, y, u, v) for every such pixel, with (u, v) its image, and polls the progress
// after every row. False when the user cancels.
template <typename Sample>
bool ForEachOverlapSample(CqdComputationProgress_Itf& progress, int width, int height, const CqdMatrix33& h, int step,
                          int marginX, int marginY, Sample&& sample) {
    step = std::max(step, 1);
    for (int y = marginY; y < height - marginY; y += step) {
        // The mapped point moves by step times the first column along the row.
        double u = h(0, 0) * marginX + h(0, 1) * y + h(0, 2);
        double v = h(1, 0) * marginX + h(1, 1) * y + h(1, 2);
        double z = h(2, 0) * marginX + h(2, 1) * y + h(2, 2);
        for (int x = marginX; x < width - marginX; x += step) {
            // A point at or behind the horizon of the first camera has no place in its picture.
            if (z > 0) {
                const double pu = u / z, pv = v / z;
                if (marginX < pu && pu < width - marginX && marginY < pv && pv < height - marginY) sample(x, y, pu, pv);
            }
            u += step * h(0, 0);
            v += step * h(1, 0);
            z += step * h(2, 0);
        }
        if (!progress.CheckContinue()) return false;
    }
    return true;
}
