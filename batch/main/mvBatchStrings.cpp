// Writes the batch program's built-in English table as the message file "mvBatch.strings" at the
// path given: one "id text" line per message, in table order, a line break in a text as "\n".
#include <cstdio>
#include <string>

#include "batch/CmvBatchMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mvBatchStrings <file>\n");
        return 2;
    }
    std::string text = "// mvBatch messages (English): one \"id text\" line each; \\n starts a new line.\n";
    for (const CqdMessageTableEntry& entry : CmvBatchMessages()) {
        text += std::to_string(entry.id) + " ";
        for (const char* c = entry.text; *c; ++c) text += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        text += "\n";
    }
    const std::string temporary = std::string(argv[1]) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
