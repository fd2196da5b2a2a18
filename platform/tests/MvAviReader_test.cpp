/*
 * Has ffmpeg write tiny AVI movies into a temporary folder and reads them back through
 * MvAviReader, so ffmpeg must be on the PATH. Intact movies check the header values and the layout
 * of delivered frames. For the damaged ones, a good movie is loaded as bytes, cut short or given
 * false header fields, written out again and opened. The expected sizes all follow from the 16 x 8
 * picture and its three frames.
 */
#include "platform/MvAviReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class AviFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and templ holds
        // the real folder name only after the call.
        std::string templ = (fs::temp_directory_path() / "mvaviXXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A 16 x 8 movie of three frames from the encoder's test picture.
    std::string Movie(const std::string& name, const std::string& codecArgs) {
        const std::string path = (m_dir / name).string();
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=16x8:rate=5 -frames:v 3 " + codecArgs + " '" + path + "'";
        // A failed run is only recorded here; the path is still returned, and the command in the
        // message shows what went wrong.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    static std::vector<char> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::vector<char>& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a reader opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Overwrites the 32-bit field `offset` bytes into the data of every chunk with the given code.
    static void Patch(std::vector<char>& bytes, const char* code, size_t offset, std::uint32_t value) {
        // This scans bytes instead of walking the chunk tree, so it finds chunks at any nesting
        // depth. The 8 skips the chunk's code and size, and the bound keeps the whole field inside
        // the buffer. The value is stored low byte first: 1000 becomes E8 03 00 00.
        for (size_t i = 0; i + 8 + offset + 4 <= bytes.size(); ++i) {
            if (std::memcmp(&bytes[i], code, 4) != 0) continue;
            for (int b = 0; b < 4; ++b) bytes[i + 8 + offset + size_t(b)] = char(value >> (8 * b));
        }
    }

    fs::path m_dir;
};

TEST_F(AviFiles, HeaderGivesSizeCountAndLayout) {
    struct Case {
        const char* name;
        const char* args;
        int bitCount;
    };
    const Case cases[] = {
        {"bgr24", "-c:v rawvideo -pix_fmt bgr24", 24},
        {"pal8", "-c:v rawvideo -pix_fmt pal8", 8},
        {"bgra", "-c:v rawvideo -pix_fmt bgra", 32},
        {"mjpeg", "-c:v mjpeg", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = MvAviReader::Open(Movie(std::string(c.name) + ".avi", c.args));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetWidth(), 16);
        EXPECT_EQ(reader->GetHeight(), 8);
        EXPECT_EQ(reader->GetStart(), 0);
        EXPECT_EQ(reader->GetLength(), 3);
        EXPECT_EQ(reader->GetBitCount(), c.bitCount);

        std::vector<std::uint8_t> packed;
        // Rows are padded to a multiple of 4 bytes: 24 bits give 48, 8 bits give 16 and 32 bits
        // give 64. Only the 8-bit layout has a colour table, 256 entries of 4 bytes.
        const size_t rowBytes = (size_t(c.bitCount) / 8 * 16 + 3) & ~size_t{3};
        const size_t table = c.bitCount == 8 ? 1024 : 0;
        // Backwards, so that the reader has to start again from the beginning.
        for (int n : {2, 0, 1}) {
            ASSERT_TRUE(reader->GetFrame(n, packed)) << n;
            // A frame is a 40-byte bitmap header, the colour table and then the rows: 424 bytes
            // for bgr24, 1192 for pal8. The checks below read the low bytes of the header's size,
            // width, height and bit count, which is enough because the values are below 256.
            ASSERT_EQ(packed.size(), 40 + table + rowBytes * 8);
            EXPECT_EQ(packed[0], 40);
            EXPECT_EQ(packed[4], 16);
            EXPECT_EQ(packed[8], 8);
            EXPECT_EQ(packed[14], c.bitCount);
        }
        EXPECT_FALSE(reader->GetFrame(3, packed));
        EXPECT_FALSE(reader->GetFrame(-1, packed));
        // The buffer still held frame 1 after the loop, so a failed read has to clear it and not
        // leave an old picture behind.
        EXPECT_TRUE(packed.empty());
    }
}

TEST_F(AviFiles, OtherFilesDoNotOpen) {
    const std::string text = (m_dir / "notes.avi").string();
    // The RIFF signature is right but the form type is WAVE, so checking the first four bytes
    // alone would not be enough to refuse it.
    Write(text, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_EQ(MvAviReader::Open(text), nullptr);
    EXPECT_EQ(MvAviReader::Open((m_dir / "missing.avi").string()), nullptr);
    EXPECT_EQ(MvAviReader::Open(""), nullptr);
    // A movie in another container is not an AVI file, whatever its name.
    EXPECT_EQ(MvAviReader::Open(Movie("clip.avi", "-c:v mjpeg -f matroska")), nullptr);
}

TEST_F(AviFiles, DamagedMoviesFailCleanly) {
    const std::string good = Movie("good.avi", "-c:v rawvideo -pix_fmt bgr24");
    const std::vector<char> bytes = Read(good);
    // Read gives an empty vector for a missing file, so a failed ffmpeg run stops here, before
    // offsets are computed from the bytes.
    ASSERT_GT(bytes.size(), 2000u);
    std::vector<std::uint8_t> packed;

    // The movie list and the chunks of its three frames ("00db" or "00dc").
    auto find = [&](const char* code, size_t from) {
        const size_t length = std::strlen(code);
        for (size_t i = from; i + length <= bytes.size(); ++i)
            if (std::memcmp(&bytes[i], code, length) == 0) return i;
        // The size of the file means "not found", which is also what ends the frame search below.
        return bytes.size();
    };
    const size_t movi = find("movi", 0);
    std::vector<size_t> frames;
    // The search starts at the movie list and stops after three hits, because an index behind the
    // frames repeats the same chunk codes.
    for (size_t at = find("00d", movi); at < bytes.size() && frames.size() < 3; at = find("00d", at + 8))
        frames.push_back(at);
    ASSERT_EQ(frames.size(), 3u);
    struct Cut {
        const char* name;
        size_t keep;
        bool opens;
        int delivered;  // whole frames read back
    };
    // Each raw frame has 384 bytes behind its 8-byte chunk header, so a cut 200 bytes into a frame
    // chunk keeps 192 of them, and only the frames before it count. The last cut takes 40 bytes
    // off the end and still expects all three frames, so reading must not depend on the file's
    // tail.
    const Cut cuts[] = {
        {"inside the file header", 64, false, 0},          {"before the movie data", movi - 20, false, 0},
        {"in the second frame", frames[1] + 200, true, 1}, {"in the third frame", frames[2] + 200, true, 2},
        {"before the index", bytes.size() - 40, true, 3},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        const std::string cut = (m_dir / "cut.avi").string();
        Write(cut, std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.keep)));
        auto reader = MvAviReader::Open(cut);
        int delivered = 0;
        // A null reader leaves the count at 0, which is what the cuts that do not open expect.
        // GetLength may still report frames that were cut off, so successful reads are counted
        // instead.
        if (reader)
            for (int n = 0; n < reader->GetLength(); ++n)
                if (reader->GetFrame(n, packed)) {
                    ++delivered;
                    EXPECT_EQ(packed.size(), 40 + 48u * 8);
                }
        EXPECT_EQ(reader != nullptr, c.opens);
        EXPECT_EQ(delivered, c.delivered);
    }

    // Header claiming a thousand frames: the three real ones come, the rest give none.
    {
        std::vector<char> lying = bytes;
        // The frame count stands in both the main header and the stream header, so both are
        // changed to keep them in agreement.
        Patch(lying, "avih", 16, 1000);
        Patch(lying, "strh", 32, 1000);
        const std::string path = (m_dir / "long.avi").string();
        Write(path, lying);
        auto reader = MvAviReader::Open(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->GetFrame(2, packed));
        EXPECT_FALSE(reader->GetFrame(500, packed));
        // After the failed read of frame 500 the reader must still be able to go back and deliver
        // a real frame.
        EXPECT_TRUE(reader->GetFrame(1, packed));
    }

    // Header claiming a wider frame than the data hold: no frame is delivered.
    {
        std::vector<char> lying = bytes;
        // At 32 pixels a row needs 96 bytes and a frame 768, while each chunk holds 384.
        Patch(lying, "avih", 32, 32);
        Patch(lying, "strf", 4, 32);
        const std::string path = (m_dir / "wide.avi").string();
        Write(path, lying);
        auto reader = MvAviReader::Open(path);
        // The header is believed; the frames then hold too few bytes for it.
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetWidth(), 32);
        for (int n = 0; n < reader->GetLength(); ++n) {
            EXPECT_FALSE(reader->GetFrame(n, packed)) << n;
        }
    }

    // Header claiming a huge frame: refused before anything is allocated for it.
    for (std::uint32_t side : {std::uint32_t{70000}, std::uint32_t{60000}, std::uint32_t{0x80000000u}}) {
        // The sides strain the size arithmetic in different ways: 70000 squared exceeds 32 bits,
        // 60000 squared fits in an unsigned 32-bit number but not once multiplied by 3 bytes a
        // pixel, and 0x80000000 is negative when read as a signed 32-bit number.
        std::vector<char> lying = bytes;
        Patch(lying, "avih", 32, side);
        Patch(lying, "avih", 36, side);
        Patch(lying, "strf", 4, side);
        Patch(lying, "strf", 8, side);
        const std::string path = (m_dir / "huge.avi").string();
        Write(path, lying);
        EXPECT_EQ(MvAviReader::Open(path), nullptr) << side;
    }
}

}  // namespace
