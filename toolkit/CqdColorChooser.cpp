/*
 * Holds the one program-wide pointer to the installed chooser; SetCurrent hands back the previous
 * one, so a caller can reinstall it later.
 */
#include "toolkit/CqdColorChooser.h"

namespace {

CqdColorChooser* g_currentColorChooser = nullptr;

}  // namespace

CqdColorChooser::~CqdColorChooser() = default;

CqdColorChooser* CqdColorChooser::GetCurrent() { return g_currentColorChooser; }

CqdColorChooser* CqdColorChooser::SetCurrent(CqdColorChooser* chooser) {
    CqdColorChooser* previous = g_currentColorChooser;
    g_currentColorChooser = chooser;
    return previous;
}
