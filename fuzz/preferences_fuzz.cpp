// The preferences file: whatever it holds, loading must keep every value within its bounds, so
// saving the loaded record and loading that again gives a record that saves to the same bytes.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/CqdPreferences.h"
#include "fuzz/FuzzInput.h"
#include "qdml/CqdPreferencesFile.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile input(".xml");
    static FuzzFile first(".xml");
    if (!input.Write(data, size)) return 0;
    CqdPreferences loaded;
    if (!CqdLoadPreferencesFile(loaded, CqdString(input.Path()))) return 0;
    if (!CqdSavePreferencesFile(loaded, CqdString(first.Path()))) std::abort();
    CqdPreferences reloaded;
    if (!CqdLoadPreferencesFile(reloaded, CqdString(first.Path()))) {
        std::fprintf(stderr, "saved preferences do not load\n");
        std::abort();
    }
    // The file names itself, so the second save goes to the same place.
    const std::string firstBytes = Contents(first.Path());
    if (!CqdSavePreferencesFile(reloaded, CqdString(first.Path()))) std::abort();
    const std::string secondBytes = Contents(first.Path());
    if (firstBytes != secondBytes) {
        std::fprintf(stderr, "preferences change from one save to the next\n--- first\n%s\n--- second\n%s\n",
                     firstBytes.c_str(), secondBytes.c_str());
        std::abort();
    }
    return 0;
}
