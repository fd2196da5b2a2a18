// Writes the built-in English message table as the message file "Merivane.strings" (one "id text"
// line per message, line breaks written as "\n"), which the build puts beside the program.
#include <cstdio>
#include <string>

#include "core/CmvDefaultMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return 1;
    bool ok =
        std::fputs("// Merivane's texts in English; a translation keeps every id and its placeholders.\n", out) >= 0;
    for (const CqdMessageTableEntry& entry : CmvDefaultMessages()) {
        std::string text;
        for (const char* c = entry.text; *c; ++c) text += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        ok = ok && std::fprintf(out, "%d %s\n", entry.id, text.c_str()) > 0;
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
