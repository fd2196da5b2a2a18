// w3dcheck: reads a ".w3d" file, checks its structure and every block, and prints the scene it
// holds. Exit status 0 for a sound file, 1 for a damaged one (with the reason on standard error),
// 2 for a usage error.
//
//     w3dcheck [-q] file.w3d
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "w3d/tools/W3dFileReader.h"

namespace {

// Only a regular file is read: a named pipe would hold the check until something writes to it,
// and a device may never end. Opened without blocking, then looked at through the descriptor.
std::FILE* OpenRegularFile(const char* path, std::string& why) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "it is a directory, not a file" : "it is not a regular file";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* in = ::fdopen(fd, "rb");
    if (!in) ::close(fd);
    return in;
}

}  // namespace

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
    std::string why;
    std::FILE* in = OpenRegularFile(path, why);
    if (!in) {
        std::cerr << "w3dcheck: " << path << ": cannot be opened: " << why << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        std::cerr << "w3dcheck: " << path << ": cannot be read\n";
        return 1;
    }
    W3dFile file;
    std::string error;
    if (!W3dReadFile(bytes.data(), bytes.size(), &file, &error)) {
        std::cerr << "w3dcheck: " << path << ": " << error << "\n";
        return 1;
    }
    if (!quiet) std::cout << W3dDescribeFile(file);
    return 0;
}
