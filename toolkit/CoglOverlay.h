// What tools draw over an OpenGL pane once its scene is drawn: the rubber band. The calls are made
// on the OpenGL context current on the calling thread (the pane's, during its paint), so the
// drawing code of the window toolkit does them (toolkit/wx/CqxglOverlay.h), which installs itself
// at start-up; without it nothing is drawn, as in a program without windows.
#pragma once

#include "core/CqdRect.h"

class CoglOverlay {
public:
    virtual ~CoglOverlay();

    // Outlines of rectangles given in the pane's client coordinates (y down), whatever projection
    // the scene used: one pixel wide, dotted every other pixel, in white or, with exclusive-or,
    // inverting what is under them. The erased rectangle (when given) is drawn first, so that an
    // inverted band of the last paint is inverted back.
    virtual void DrawBand(const CqdRect& client, const CqdRect* erased, const CqdRect& band, bool exclusiveOr) = 0;

    // The installed overlay drawing, or null.
    static CoglOverlay* GetCurrent();
    // Installs one (not owned; null for none) and returns the previous.
    static CoglOverlay* SetCurrent(CoglOverlay* overlay);
};
