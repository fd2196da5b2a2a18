/*
 * Holds the program-wide pointer to the installed file chooser; SetCurrent returns the one it
 * replaces, so a caller can restore it.
 */
#include "toolkit/CqdFileChooser.h"

namespace {

CqdFileChooser* g_currentFileChooser = nullptr;

}  // namespace

CqdFileChooser::~CqdFileChooser() = default;

CqdFileChooser* CqdFileChooser::GetCurrent() { return g_currentFileChooser; }

CqdFileChooser* CqdFileChooser::SetCurrent(CqdFileChooser* chooser) {
    CqdFileChooser* previous = g_currentFileChooser;
    g_currentFileChooser = chooser;
    return previous;
}
