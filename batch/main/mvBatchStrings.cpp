// Writes the batch program's built-in English table as the message file "mvBatch.strings" at the
// path given: one "id text" line per message, in table order, a line break in a text as "\n".
#include <cstdio>

#include "batch/CmvBatchMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvBatchStrings <file>\n");
        return 2;
    }
    return CqdWriteMessageFile(argv[1], CmvBatchMessages(),
                               "mvBatch messages (English): one \"id text\" line each; \\n starts a new line.")
               ? 0
               : 1;
}
