// Integer point in the pixels of a pane or window, y growing downwards. Tool events and views
// carry positions as CqdPoint; the packed constructor unpacks a 32-bit window-message position.
#pragma once

#include <cstdint>

#include "core/CqdVect2.h"

class CqdPoint : public CqdVect2<int32_t> {
public:
    CqdPoint() = default;
    CqdPoint(int32_t px, int32_t py) : CqdVect2<int32_t>(px, py) {}
    // Low half x, high half y, each a signed 16-bit number (0xFFFF is -1): positions left of or
    // above a window arrive negative while the mouse is captured.
    explicit CqdPoint(uint32_t packed)
        : CqdVect2<int32_t>(static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)) {}
    virtual ~CqdPoint() = default;
    CqdPoint(const CqdPoint&) = default;
    CqdPoint& operator=(const CqdPoint&) = default;

    CqdPoint operator+(const CqdPoint& other) const { return CqdPoint(x + other.x, y + other.y); }
    CqdPoint operator-(const CqdPoint& other) const { return CqdPoint(x - other.x, y - other.y); }
    bool operator==(const CqdPoint& other) const { return x == other.x && y == other.y; }
};
