// Integer width and height of a pane, window or bitmap in pixels. A plain value, copied freely.
#pragma once

#include <cstdint>

class CqdSize {
public:
    CqdSize() = default;
    CqdSize(int32_t width, int32_t height) : cx(width), cy(height) {}
    virtual ~CqdSize() = default;
    CqdSize(const CqdSize&) = default;
    CqdSize& operator=(const CqdSize&) = default;

    bool operator==(const CqdSize& other) const { return cx == other.cx && cy == other.cy; }

    int32_t cx = 0;
    int32_t cy = 0;
};
