// The harness of Merivane's GUI tests: the program's own application object (CmvApp) runs its
// start-up once for the whole test program on the wx host, with the test project "tiny.qdm" on
// its command line and without the splash; tests then work on its main frame, document and
// kernels. Events are pumped by the tests.
#pragma once

#include <string>

#include "toolkit/CqxCommandUI.h"
#include "toolkit/wx/tests/GuiTest.h"

class CmvApp;

namespace apptest {

CmvApp& TheApp();
// The test project and the folder of the test data.
std::string DataPath(const std::string& name);

using guitest::Pump;
using guitest::PumpUntil;

// A menu item or button whose state an update sets.
class RecordingUI : public CqxCommandUI {
public:
    explicit RecordingUI(bool initiallyEnabled = false) : enabled(initiallyEnabled) {}
    void Enable(bool on) override { enabled = on; }
    void SetCheck(bool on) override { checked = on; }
    void SetRadio(bool) override {}
    void SetText(const CqdString&) override {}
    bool enabled;
    bool checked = false;
};

}  // namespace apptest
