// The arithmetic of pair matching that CmvShotStitching.cpp builds its matches on: on which level
// the coarse pass runs and how the coarse points reach it, and which points the quick check
// takes.
#pragma once

#include <cstdint>
#include <map>

#include "core/CqdVect2.h"
#include "stitch/CqdImageLMS.h"

class CqdMosaic;

// The coarse pass of a pair match runs on `levels` pyramid levels: the smaller level count of the
// two shots, one fewer for a narrow overlap (below 0.2, below 0.1 when forced) unless only one
// level is left. The shot's coarse points, in pixels of its own coarsest level, reach the
// coarsest level of the pass multiplied by `scale`, whatever the two shots' level counts.
struct CoarseMatchLevels {
    int32_t levels = 0;
    double scale = 1.0;
};
CoarseMatchLevels ChooseCoarseMatchLevels(int32_t shotLevels, int32_t neighbourLevels, double overlap, bool force);

// The shot's coarse points at whole pixels (trunc(v + 0.5)) times `scale`, in point-id order. In
// test mode only every second point of every second row: a row is a run of points with the same
// rounded y, and the first row and the first point of each taken row are taken.
CqdPointMap CoarsePointList(const std::map<int32_t, CqdVect2<double>>& points, double scale, bool test);

// Whether a pair match's score makes it a match: in test mode a score above 0.4, otherwise any
// score but the matcher's failure.
bool PairMatchAccepted(double score, bool test);

// Gives every shot the stitch index of its connected group of links: groups numbered from 1 in the
// order of their smallest shot id. A shot without links keeps no index, unless it had one (a shot
// placed on its own), and then forms a group of its own.
void AssignLinkedGroups(CqdMosaic& mosaic);
