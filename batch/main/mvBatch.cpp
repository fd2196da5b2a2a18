// mvBatch: stitches, equalises and renders a project from the command line (see CmvBatchApp).
#include "batch/CmvBatchApp.h"

int main(int argc, char** argv) {
    // Before anything else: a signal that comes while the program starts up is acted on too.
    CmvBatchApp::InstallInterruptionHandlers();
    // The application object is destroyed on every path, also after a failure that escaped.
    try {
        CmvBatchApp app;
        return CmvBatchApp::RunGuarded(app, argc, argv);
    } catch (...) {
        return -1;
    }
}
