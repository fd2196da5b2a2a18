/*
 * Holds the program's single overlay pointer, null at first; whoever destroys the installed
 * overlay must swap it out beforehand.
 */
#include "toolkit/CoglOverlay.h"

namespace {

CoglOverlay* g_current = nullptr;

}  // namespace

CoglOverlay::~CoglOverlay() = default;

CoglOverlay* CoglOverlay::GetCurrent() { return g_current; }

CoglOverlay* CoglOverlay::SetCurrent(CoglOverlay* overlay) {
    CoglOverlay* previous = g_current;
    g_current = overlay;
    return previous;
}
