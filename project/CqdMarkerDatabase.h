// Every marker of a project, manual or found by the feature search, under four keys: marker set
// (0 coarse, 4 fine), frame index (0, or the cube face 0 to 5), shot id and marker id; the same
// marker id on several shots marks one scene point. For any three fixed keys the markers can be
// walked in the order of the fourth: all markers of a shot and frame by id (GetCursor), or all
// shots that carry one marker id (GetCursorFree2). Per shot it also keeps the range of marker ids
// the feature search gave that shot. The project database owns one; the kernels' undo copies it
// whole with operator=.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

#include "project/CqdMarker.h"
#include "project/CqdMultiDimArray.h"

using CqdMarkerCursor = CqdMultiDimCursor<CqdMarker>;

enum MarkerKey : int { kMarkerSetKey = 0, kMarkerFrameKey = 1, kMarkerShotKey = 2, kMarkerIdKey = 3 };

class CqdMarkerDatabase : public CqdMultiDimArray<CqdMarker> {
public:
    CqdMarkerDatabase() : CqdMultiDimArray<CqdMarker>(4) {}
    CqdMarkerDatabase(const CqdMarkerDatabase&) = default;
    CqdMarkerDatabase& operator=(const CqdMarkerDatabase&) = default;
    CqdMarkerDatabase(CqdMarkerDatabase&&) noexcept = default;
    CqdMarkerDatabase& operator=(CqdMarkerDatabase&&) noexcept = default;
    ~CqdMarkerDatabase() override = default;

    // Walks of the markers with one key free, from the given value of that key up.
    CqdMarkerCursor GetCursor(int32_t set, int32_t frame, int32_t shot, int32_t id);
    CqdMarkerCursor GetCursorFree0(int32_t set, int32_t frame, int32_t shot, int32_t id);
    CqdMarkerCursor GetCursorFree1(int32_t set, int32_t frame, int32_t shot, int32_t id);
    CqdMarkerCursor GetCursorFree2(int32_t set, int32_t frame, int32_t shot, int32_t id);

    // The first and last marker id of a shot's automatically found points.
    void SetShotIdRange(int32_t shot, int32_t first, int32_t last);
    // Both outputs 0 first; true only when the shot has a range.
    bool GetShotIdRange(int32_t shot, int32_t& first, int32_t& last) const;
    void RemoveShotIdRange(int32_t shot);

    // No markers and no ranges; the capacity stays.
    void Clear() override;

    // Version 1; N, capacity, count, growth step; the markers in order 0; keys and links of every
    // order; the id ranges. Read takes a whole, consistent record or nothing: the dimension count
    // must be 4, every order's links a permutation that leads back round to where it started;
    // what it accepts it sorts again, so no stored order is trusted.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file);

private:
    CqdMarkerCursor Cursor(int free, int32_t set, int32_t frame, int32_t shot, int32_t id);

    std::map<int32_t, int32_t> m_firstIds;
    std::map<int32_t, int32_t> m_lastIds;
};
