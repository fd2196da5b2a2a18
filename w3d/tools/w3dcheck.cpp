// w3dcheck: reads a ".w3d" file, checks its structure and every block, and prints the scene it
// holds. Exit status 0 for a sound file, 1 for a damaged one (with the reason on standard error),
// 2 for a usage error.
//
//     w3dcheck [-q] file.w3d
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "w3d/tools/W3dFileReader.h"

int main(int argc, char** argv) {
    bool quiet = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-q") == 0)
            quiet = true;
        else if (!path)
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (!path) {
        std::cerr << "usage: w3dcheck [-q] file.w3d\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "w3dcheck: " << path << ": cannot be opened\n";
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    W3dFile file;
    std::string error;
    if (!W3dReadFile(bytes.data(), bytes.size(), &file, &error)) {
        std::cerr << "w3dcheck: " << path << ": " << error << "\n";
        return 1;
    }
    if (!quiet) std::cout << W3dDescribeFile(file);
    return 0;
}
