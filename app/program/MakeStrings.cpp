// Writes Merivane's built-in English table as the message file "Merivane.strings" at the path
// given, which the build puts beside the program.
#include <cstdio>

#include "core/CmvDefaultMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MerivaneStrings <file>\n");
        return 2;
    }
    return CqdWriteMessageFile(argv[1], CmvDefaultMessages(),
                               "Merivane messages (English): one \"id text\" line each; \\n starts a new line.")
               ? 0
               : 1;
}
