// "P": a point x, y, z. The position of a locator ("L") and the corners of a stencil mask
// ("MASK"). Its three values are always written, also at the origin.
#pragma once

#include "qdml/QdmlTriple.h"

class CqdmlPosition final : public CqdmlTripleT<CqdmlPosition> {
public:
    static constexpr const char* kTag = "P";
    static constexpr double kDefault = 0.0;
    static constexpr QdmlWritten kWritten = QdmlWritten::Always;

    CqdmlPosition() : CqdmlTripleT(kTag) { ResetAttributes(); }
};
