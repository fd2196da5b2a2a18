/*
 * Runs one table of file-system objects through MvIsRegularFile, MvOpenRegularFileStream and
 * MvOpenRegularFile and checks that the three agree on which paths open. The fixture makes a
 * scratch directory, which the test fills with a file, a link, a folder, a named pipe and a bound
 * socket. For the refused paths the first two calls must also give the same reason, and the stream
 * opener must set errno.
 */
#include "platform/MvRegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class RegularFileTest : public testing::Test {
protected:
    RegularFileTest() {
        std::string pattern = (fs::temp_directory_path() / "mvregular-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, hence the mutable string. On failure m_dir
        // stays empty, which the test asserts against first.
        if (mkdtemp(pattern.data())) m_dir = pattern;
    }
    ~RegularFileTest() override {
        std::error_code error;
        // The error_code overload reports a failed removal instead of throwing out of the
        // destructor.
        fs::remove_all(m_dir, error);
    }
    std::string Path(const char* name) const { return (fs::path(m_dir) / name).string(); }

    fs::path m_dir;
};

TEST_F(RegularFileTest, OnlyRegularFilesAreOpenedAndEverythingElseSaysWhatItIs) {
    ASSERT_FALSE(m_dir.empty());
    std::ofstream(Path("file")) << "bytes";
    fs::create_symlink(Path("file"), Path("link"));
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    // A socket bound in the folder (the name must fit a socket address).
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket");
    // Strictly less, because strcpy also writes the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    struct Case {
        const char* name;
        std::string path;
        bool opens;
        int error;
        const char* reason;
    } cases[] = {
        {"a file", Path("file"), true, 0, ""},
        {"a link to a file", Path("link"), true, 0, ""},
        {"nothing", Path("missing"), false, ENOENT, "No such file or directory"},
        {"a directory", Path("folder"), false, EISDIR, "it is a directory, not a file"},
        {"a named pipe nobody writes to", Path("pipe"), false, ENODEV, "it is a named pipe, not a file"},
        {"a socket", socketPath, false, ENODEV, "it is a socket, not a file"},
        {"a device", "/dev/zero", false, ENODEV, "it is a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(MvIsRegularFile(c.path, &why), c.opens);
        EXPECT_EQ(why, c.reason);
        why.clear();
        // Cleared so that the value checked below cannot be left over from an earlier call.
        errno = 0;
        std::FILE* stream = MvOpenRegularFileStream(c.path, &why);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream) {
            // Eight zeroed bytes for five of content, so the text stays terminated for the
            // comparison.
            char bytes[8] = {};
            EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 5u);
            EXPECT_STREQ(bytes, "bytes");
            std::fclose(stream);
        } else {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(why, c.reason);
        }
        // A plain blocking open of the pipe for reading would wait for a writer and hang the test.
        const int fd = MvOpenRegularFile(c.path);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of the file block as usual";
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no program started later inherits it";
            ::close(fd);
        }
    }
    ::close(listener);
}

}  // namespace
