// The rubber band over an OpenGL pane (CoglOverlay) in OpenGL 1.1: a pixel projection over the
// pane's client rectangle, lines on pixel centres, a stipple of every other pixel, and the colour
// logic operation for exclusive-or. Every matrix and attribute it changes is given back.
#pragma once

#include "toolkit/CoglOverlay.h"

class CqxglOverlay : public CoglOverlay {
public:
    void DrawBand(const CqdRect& client, const CqdRect* erased, const CqdRect& band, bool exclusiveOr) override;
};
