/*
 * Gives a test its own temporary folder, moves whole files in and out of memory, runs shell
 * commands, and makes, reads, writes and compares pictures. The netpbm reader and writer translate
 * between the file's samples, red first and high byte first, and the image rows, blue first and in
 * native byte order. SamePixels then works on the rows alone, so pictures from a tool and from a
 * loader can be compared directly.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ImageTestSupport.h"

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mvimgtest.XXXXXX").string();
    // mkdtemp replaces the X characters inside the buffer, so pattern holds the real name
    // afterwards. On failure m_path stays empty, which the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> ScratchDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting is what lets tests compare the list
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The parentheses make the redirection cover the whole command, including each part of a "cd dir
// && tool" chain.
bool RunTool(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

std::unique_ptr<CqdImage> MakePattern(ImageTypeCode type, int w, int h) {
    std::unique_ptr<CqdImage> image = CreateImage(type, w, h, true);
    const int channels = image->GetChannelCount();
    const bool wide = image->GetBitsPerChannel() == 16;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Gradients differ per channel; a hard edge at the middle column.
                uint32_t v = uint32_t(x * (37 + 11 * c) + y * (23 + 5 * c) + (x >= w / 2 ? 97 * c + 50 : 0));
                if (wide) {
                    // Spreads the value over both bytes of the sample. With w = 8, x = 4, y = 1, c
                    // = 1, v is 192 + 28 + 147 = 367; this gives 367 * 263 + 5 = 96526, kept as
                    // 30990. An 8-bit image stores 367 as 111.
                    v = (v * 263 + uint32_t(x ^ y)) & 0xFFFF;
                    reinterpret_cast<uint16_t*>(image->rows[y])[x * channels + c] = uint16_t(v);
                } else {
                    image->rows[y][x * channels + c] = uint8_t(v);
                }
            }
        }
    }
    return image;
}

namespace {
// Skips blanks and # comments, then reads decimal digits. It also consumes the one character after
// the last digit; after maxval that is the separator before the pixels, so the next fread starts
// exactly at the first sample. End of file before a digit gives false.
bool ReadNumber(std::FILE* f, long& v) {
    int c;
    do {
        c = std::fgetc(f);
        if (c == '#')
            while (c != '\n' && c != EOF) c = std::fgetc(f);
    } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (c < '0' || c > '9') return false;
    v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        c = std::fgetc(f);
    }
    return true;
}
}  // namespace

std::unique_ptr<CqdImage> ReadNetpbm(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::unique_ptr<CqdImage> image;
    char magic[2];
    long w, h, maxval;
    if (std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6') &&
        ReadNumber(f, w) && ReadNumber(f, h) && ReadNumber(f, maxval) && maxval > 0 && maxval < 65536) {
        const bool colour = magic[1] == '6';
        const bool wide = maxval > 255;
        const ImageTypeCode type =
            colour ? (wide ? ImageTypeRGB16 : ImageTypeRGB8) : (wide ? ImageTypeGray16 : ImageTypeGray8);
        // Samples are stored as they stand in the file, not rescaled by maxval, which only selects
        // 8 or 16 bits.
        image = CreateImage(type, int(w), int(h));
        const int channels = colour ? 3 : 1;
        std::vector<uint8_t> row(size_t(w) * channels * (wide ? 2 : 1));
        for (int y = 0; y < h && image; ++y) {
            // A file that ends early yields null rather than a partly filled picture.
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
                image.reset();
                break;
            }
            for (long x = 0; x < w; ++x) {
                for (int c = 0; c < channels; ++c) {
                    // Files are red first; images blue first.
                    const int to = colour ? 2 - c : 0;
                    // Counts samples, not bytes: a 16-bit sample occupies row[2 * at] and the byte
                    // after it, so 0x12 0x34 becomes 0x1234.
                    const size_t at = size_t(x) * channels + c;
                    if (wide)
                        reinterpret_cast<uint16_t*>(image->rows[y])[x * channels + to] =
                            uint16_t(row[2 * at] << 8 | row[2 * at + 1]);
                    else
                        image->rows[y][x * channels + to] = row[at];
                }
            }
        }
    }
    std::fclose(f);
    return image;
}

bool WriteNetpbm(const CqdImage& image, const std::string& path) {
    const int channels = image.GetChannelCount();
    const bool wide = image.GetBitsPerChannel() == 16;
    // Binary PGM and PPM hold one or three integer channels, so images with alpha and float images
    // are refused before a file is created.
    if ((channels != 1 && channels != 3) || image.GetType() == ImageTypeFloat) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P%c\n%d %d\n%d\n", channels == 3 ? '6' : '5', image.width, image.height, wide ? 65535 : 255);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int from = x * channels + (channels == 3 ? 2 - c : 0);
                if (wide) {
                    const uint16_t v = reinterpret_cast<const uint16_t*>(image.rows[y])[from];
                    std::fputc(v >> 8, f);
                    std::fputc(v & 0xFF, f);
                } else {
                    std::fputc(image.rows[y][from], f);
                }
            }
        }
    }
    // Closing flushes what is still buffered, so a write error can first show up here.
    return std::fclose(f) == 0;
}

testing::AssertionResult SamePixels(const CqdImage& a, const CqdImage& b) {
    if (a.GetType() != b.GetType())
        return testing::AssertionFailure() << "types " << a.GetType() << " and " << b.GetType();
    if (a.width != b.width || a.height != b.height)
        return testing::AssertionFailure()
               << "sizes " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
    // Only pixel bytes count, so anything beyond them in a row is not compared. The reported index
    // is a byte: in RGB16, at 6 bytes per pixel, byte 7 belongs to pixel 1.
    const size_t rowBytes = size_t(a.width) * a.GetChannelCount() * a.GetBitsPerChannel() / 8;
    for (int y = 0; y < a.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            if (a.rows[y][i] != b.rows[y][i])
                return testing::AssertionFailure()
                       << "row " << y << " byte " << i << ": " << int(a.rows[y][i]) << " and " << int(b.rows[y][i]);
    return testing::AssertionSuccess();
}

std::string ToolOutput(const std::string& command) {
    std::string out;
    // A command that cannot be started gives the same empty string as one that prints nothing.
    if (std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}
