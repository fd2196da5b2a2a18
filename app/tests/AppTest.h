// The harness of Merivane's GUI tests: the program's own application object (CmvApp) runs its
// start-up once for the whole test program on the wx host, with the test project "tiny.qdm" on
// its command line and without the splash; tests then work on its main frame, document and
// kernels. Events are pumped by the tests.
#pragma once

#include <functional>
#include <string>

class CmvApp;

namespace apptest {

CmvApp& TheApp();
// The test project and the folder of the test data.
std::string DataPath(const std::string& name);

void Pump();
bool PumpUntil(const std::function<bool()>& condition);

}  // namespace apptest
