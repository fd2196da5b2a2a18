// mvBatch: stitches, equalises and renders a project from the command line (see CmvBatchApp).
#include <new>

#include "batch/CmvBatchApp.h"

int main(int argc, char** argv) {
    // Exhausted memory, or any failure that escapes the run, ends the program with -1 and
    // nothing printed; the application object is destroyed on either path.
    const std::new_handler previous = std::set_new_handler(&CqxApplication::OnOutOfMemory);
    int status = -1;
    try {
        CmvBatchApp app;
        status = app.Run(argc, argv);
    } catch (...) {
        status = -1;
    }
    std::set_new_handler(previous);
    return status;
}
