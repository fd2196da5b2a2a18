#include "toolkit/CqdFileChooser.h"

namespace {

CqdFileChooser* g_current = nullptr;

}  // namespace

CqdFileChooser::~CqdFileChooser() = default;

CqdFileChooser* CqdFileChooser::GetCurrent() { return g_current; }

CqdFileChooser* CqdFileChooser::SetCurrent(CqdFileChooser* chooser) {
    CqdFileChooser* previous = g_current;
    g_current = chooser;
    return previous;
}
