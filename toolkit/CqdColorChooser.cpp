#include "toolkit/CqdColorChooser.h"

namespace {

CqdColorChooser* g_current = nullptr;

}  // namespace

CqdColorChooser::~CqdColorChooser() = default;

CqdColorChooser* CqdColorChooser::GetCurrent() { return g_current; }

CqdColorChooser* CqdColorChooser::SetCurrent(CqdColorChooser* chooser) {
    CqdColorChooser* previous = g_current;
    g_current = chooser;
    return previous;
}
