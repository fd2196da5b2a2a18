/*
 * Owns the process's one painter in a static record, replaces it on request and drops it with the
 * last handler.
 */
#include "toolkit/ClfLookAndFeelHandler.h"

#include <memory>

#include "toolkit/ClfCommonMacLAF.h"
#include "toolkit/ClfQuandorLAF.h"
#include "toolkit/ClfWindowsLAF.h"

namespace {

struct State {
    std::unique_ptr<ClfLookAndFeel> current;
    int type = kWindowsLAF;
    // Handlers alive: a program has one application object, but a second one (as tests make)
    // must not delete the look and feel the first still paints with.
    int handlers = 0;
};

// Built on the first call, so a handler constructed during static initialisation already finds it.
State& Current() {
    static State state;
    return state;
}

std::unique_ptr<ClfLookAndFeel> Make(int type) {
    switch (type) {
        case kWindowsLAF:
            return std::make_unique<ClfWindowsLAF>();
        case kClassicMacLAF:
            return std::make_unique<ClfClassicMacLAF>();
        case kMacOSXLAF:
            return std::make_unique<ClfMacOSXLAF>();
        case kQuandorLAF:
            return std::make_unique<ClfQuandorLAF>();
        default:
            return nullptr;
    }
}

}  // namespace

ClfLookAndFeelHandler::ClfLookAndFeelHandler() {
    ++Current().handlers;
    SelectLookAndFeel(kWindowsLAF);
}

ClfLookAndFeelHandler::~ClfLookAndFeelHandler() {
    State& state = Current();
    if (--state.handlers == 0) state.current.reset();
}

bool ClfLookAndFeelHandler::SelectLookAndFeel(int type) {
    State& state = Current();
    // The pointer is tested too: after the last handler has gone the type is still stored, and a
    // new handler must build the look again.
    if (state.current && state.type == type) return false;
    // Pointers obtained from GetLookAndFeel end here, so callers must ask again after a switch.
    state.current.reset();
    state.type = type;
    state.current = Make(type);
    return state.current != nullptr;
}

int ClfLookAndFeelHandler::GetLookAndFeelType() { return Current().type; }

ClfLookAndFeel* ClfLookAndFeelHandler::GetLookAndFeel() { return Current().current.get(); }
