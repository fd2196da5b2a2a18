// Helpers shared by the image tests: a scratch folder per test, whole-file reads and writes,
// running an outside tool, test pictures, and reading the netpbm files those tools write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/CqdImage.h"

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }
    // Names of the files in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::string m_path;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a shell command; true when it exits with status 0.
bool RunTool(const std::string& command);
// A picture with smooth gradients and a hard edge in every channel, the same for every call.
std::unique_ptr<CqdImage> MakePattern(ImageTypeCode type, int w, int h);
// Reads a binary PGM or PPM (maxval up to 65535) into gray8/RGB8/gray16/RGB16, or null.
std::unique_ptr<CqdImage> ReadNetpbm(const std::string& path);
// Writes a gray8, RGB8, gray16 or RGB16 image as binary PGM/PPM.
bool WriteNetpbm(const CqdImage& image, const std::string& path);
// Success when both images have the same type, size and pixels; names the first difference.
testing::AssertionResult SamePixels(const CqdImage& a, const CqdImage& b);
// Standard output of a shell command (standard error dropped).
std::string ToolOutput(const std::string& command);
