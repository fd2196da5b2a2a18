// Merivane's entry point: the one application object, made by static construction, run on the wx
// host with the command line.
#include <vector>

#include "app/CmvApp.h"
#include "core/CqdString.h"
#include "toolkit/wx/CtkWxApp.h"

namespace {

CmvApp theApp;

}  // namespace

int main(int argc, char** argv) {
    std::vector<CqdString> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    theApp.SetCommandLine(std::move(arguments));
    return CtkWxApp::Main(theApp, argc, argv);
}
