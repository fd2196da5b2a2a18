// The profile: whatever the file holds, reading it and writing a value back gives a file that reads
// to the same values and, written again, to the same bytes; the value written is read back as it
// was, whatever characters it holds.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzInput.h"
#include "toolkit/CtkProfile.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kSection = "Bar]Settings\\Normal";
const std::string kName = "[Layout=1";
const std::string kValue = "a=b|c\\d\nline\r";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file(".ini");
    if (!file.Write(data, size)) return 0;
    CtkProfile first(file.Path());
    if (!first.WriteString(kSection, kName, kValue)) std::abort();
    const std::string firstBytes = Contents(file.Path());

    CtkProfile second(file.Path());
    if (second.GetString(kSection, kName, "") != kValue) {
        std::fprintf(stderr, "a written value reads back otherwise\n");
        std::abort();
    }
    if (!second.WriteString(kSection, kName, kValue)) std::abort();
    const std::string secondBytes = Contents(file.Path());
    if (firstBytes != secondBytes) {
        std::fprintf(stderr, "the profile changes from one write to the next\n--- first\n%s\n--- second\n%s\n",
                     firstBytes.c_str(), secondBytes.c_str());
        std::abort();
    }
    return 0;
}
