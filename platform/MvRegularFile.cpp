#include "platform/MvRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory, not a file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    return "it is not a regular file";
}

bool Fail(std::string* why, int number) {
    if (why) *why = std::strerror(number);
    errno = number;
    return false;
}

// False, with the reason, unless mode is a regular file's.
bool Regular(mode_t mode, std::string* why) {
    if (S_ISREG(mode)) return true;
    if (why) *why = KindOf(mode);
    errno = S_ISDIR(mode) ? EISDIR : ENODEV;
    return false;
}

}  // namespace

bool MvIsRegularFile(const std::string& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Fail(why, errno);
    return Regular(info.st_mode, why);
}

int MvOpenRegularFile(const std::string& path, std::string* why) {
    // Looked at before the open, which may already act on a device; opened without blocking in
    // case the path was replaced by a pipe meanwhile, and looked at again through the descriptor.
    if (!MvIsRegularFile(path, why)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Fail(why, errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !Regular(info.st_mode, why)) {
        const int number = errno;
        ::close(fd);
        errno = number;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* MvOpenRegularFileStream(const std::string& path, std::string* why) {
    const int fd = MvOpenRegularFile(path, why);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int number = errno;
        ::close(fd);
        Fail(why, number);
    }
    return stream;
}
