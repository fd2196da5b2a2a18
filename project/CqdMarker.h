// One marker: a position in a shot's image, in pixels, with two integers stored alongside (the
// system makes every marker with 0 and 0). Markers are not registered elements: the marker
// database keeps them by value under four keys (set, frame, shot id, marker id).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/CqdElement.h"
#include "core/CqdVect2.h"

class CqdMarker : public CqdElement, public CqdVect2<double> {
public:
    static constexpr int kBinarySize = 24;

    CqdMarker() = default;
    CqdMarker(double x_, double y_) : CqdVect2<double>(x_, y_) {}
    CqdMarker(const CqdMarker&) = default;
    CqdMarker& operator=(const CqdMarker&) = default;
    ~CqdMarker() override = default;

    bool operator==(const CqdMarker& other) const {
        return x == other.x && y == other.y && data0 == other.data0 && data1 == other.data1;
    }

    // x and y as doubles, then the two integers: 24 bytes, no version word.
    void Encode(unsigned char* out) const;
    void Decode(const unsigned char* in);
    bool Write(std::FILE* file) const;
    // False on a short record, with the marker unchanged.
    bool Read(std::FILE* file);

    int32_t data0 = 0;
    int32_t data1 = 0;
};
