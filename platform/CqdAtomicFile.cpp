#include "platform/CqdAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/CqdTemporaries.h"

CqdAtomicFile::CqdAtomicFile(std::string target, const std::string& suffix) : m_target(std::move(target)) {
    if (m_target.empty() || m_target.back() == '/') {
        m_error = m_target.empty() ? "no file name" : "\"" + m_target + "\" names a folder, not a file";
        return;
    }
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (uint64_t(getpid()) << 32));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = CqdMakeTemporaryName(m_target, suffix, random());
        // Listed before it exists, so that no moment passes with the file there and not listed.
        CqdRegisterTemporary(name);
        // O_EXCL: never take over a file someone else made; 0666 lets the umask decide, as for
        // any newly created file.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) CqdUnregisterTemporary(name);
        if (fd >= 0) {
            // A replaced file keeps its permissions: saving must not make a private project readable.
            struct stat old {};
            if (::stat(m_target.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
            m_tempName = std::move(name);
            return;
        }
        if (errno != EEXIST) {
            m_error = "a temporary file cannot be made beside \"" + m_target + "\": " + std::strerror(errno);
            return;
        }
    }
    m_error = "no temporary file name is free beside \"" + m_target + "\"";
}

CqdAtomicFile::~CqdAtomicFile() {
    if (!IsReady() || m_committed) return;
    std::remove(m_tempName.c_str());
    CqdUnregisterTemporary(m_tempName);
}

bool CqdAtomicFile::Commit() {
    if (!IsReady() || m_committed) return false;
    if (std::rename(m_tempName.c_str(), m_target.c_str()) != 0) {
        m_error = "the new file cannot take the place of \"" + m_target + "\": " + std::strerror(errno);
        return false;
    }
    m_committed = true;
    CqdUnregisterTemporary(m_tempName);
    return true;
}
