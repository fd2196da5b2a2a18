/*
 * Puts image files on disk, loads them through the process-wide loader registry and compares the
 * result with an expected picture. Traffic runs both ways: files from outside tools are loaded
 * here, and files of ours are read back by those tools through netpbm output. LoadFileBytes adds a
 * header cross-check to a load, and PrefixesThatLoad repeats its loads over truncated input. Where
 * a tool produces the file under test, the old file is removed first, so a leftover cannot pass
 * for a fresh result.
 */
#include <cstdio>

#include "FileFormatTestSupport.h"
#include "image/CqdLoaderRegistry.h"

testing::AssertionResult HeaderTellsWhatLoads(const std::string& path, const CqdImage& loaded) {
    CqdImageInfo info;
    std::string why;
    if (!CqdLoaderRegistry::Instance().ReadInfo(path, info, &why))
        return testing::AssertionFailure() << "the header read fails: " << why;
    if (info.width != loaded.width || info.height != loaded.height || info.type != loaded.GetType())
        return testing::AssertionFailure()
               << "the header tells " << info.width << " x " << info.height << " of type " << info.type
               << ", the load gives " << loaded.width << " x " << loaded.height << " of type " << loaded.GetType();
    return testing::AssertionSuccess();
}

std::unique_ptr<CqdImage> LoadFileBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
    WriteBytes(path, bytes);
    std::unique_ptr<CqdImage> image = CqdLoaderRegistry::Instance().Load(path);
    if (image) {
        // A header mismatch is recorded as a non-fatal test failure and the image is still
        // returned, so a non-null result alone does not mean that the header agreed.
        EXPECT_TRUE(HeaderTellsWhatLoads(path, *image));
    }
    return image;
}

std::unique_ptr<CqdImage> LoadFileRegion(const std::vector<uint8_t>& bytes, const std::string& path, int x, int y,
                                         int w, int h) {
    WriteBytes(path, bytes);
    return CqdLoaderRegistry::Instance().LoadRegion(path, x, y, w, h);
}

std::vector<size_t> PrefixesThatLoad(const std::vector<uint8_t>& bytes, const std::string& path, int width,
                                     int height) {
    std::vector<size_t> loaded;
    // Cuts run from 0 to size - 1: for 3 bytes the lengths 0, 1 and 2 are tried, so the empty file
    // is included and the complete one is not. The region load runs only when the whole load gave
    // nothing, and a length is listed once at most.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(cut));
        if (LoadFileBytes(prefix, path) || (width > 0 && LoadFileRegion(prefix, path, 0, 0, width, height)))
            loaded.push_back(cut);
    }
    return loaded;
}

// The ASSERT macros return from this function alone: a failed command or load skips the remaining
// cases, while the calling test carries on unless it checks for fatal failures itself.
void ExpectToolFilesLoad(const ScratchDir& dir, const std::string& file, const std::vector<ToolFile>& cases,
                         const Rectangle* region) {
    const std::string path = dir / file;
    for (const ToolFile& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        ASSERT_TRUE(RunTool("cd " + dir.Path() + " && " + c.command));
        std::string why;
        auto loaded = CqdLoaderRegistry::Instance().Load(path, &why);
        ASSERT_NE(loaded, nullptr) << why;
        EXPECT_TRUE(HeaderTellsWhatLoads(path, *loaded));
        if (c.expected) {
            EXPECT_TRUE(SamePixels(*loaded, *c.expected));
        }
        if (!region) continue;
        auto part = CqdLoaderRegistry::Instance().LoadRegion(path, region->x, region->y, region->w, region->h, &why);
        ASSERT_NE(part, nullptr) << why;
        // The region is compared with a crop of the whole load, not with c.expected, so it is
        // checked even when the case has no expected picture. The crop is dereferenced directly,
        // so the rectangle must fit the picture of each case.
        EXPECT_TRUE(SamePixels(*part, *loaded->Crop(region->x, region->y, region->w, region->h, nullptr)));
    }
}

testing::AssertionResult SameAsRaw(const CqdImage& image, const std::vector<uint8_t>& raw) {
    const int channels = image.GetChannelCount();
    if (image.GetBitsPerChannel() != 8) return testing::AssertionFailure() << "not an 8-bit image";
    // Besides checking the size, this keeps raw[at] in range below, since the loops advance at
    // once per sample.
    if (raw.size() != size_t(image.width) * image.height * channels)
        return testing::AssertionFailure() << "raw size " << raw.size();
    size_t at = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < channels; ++c, ++at) {
                // Raw files are red first; images hold blue first.
                const int m = channels >= 3 && c < 3 ? 2 - c : c;
                // For RGBA, c = 0, 1, 2, 3 reads m = 2, 1, 0, 3, so alpha stays in place; grey
                // reads m = 0.
                const int v = image.rows[y][x * channels + m];
                if (v != raw[at])
                    return testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": " << v << " and " << int(raw[at]);
            }
    return testing::AssertionSuccess();
}

testing::AssertionResult ToolReadsAs(const std::string& command, const std::string& pnm, const CqdImage& expected) {
    std::remove(pnm.c_str());
    if (!RunTool(command)) return testing::AssertionFailure() << "the tool failed: " << command;
    std::unique_ptr<CqdImage> read = ReadNetpbm(pnm);
    if (!read) return testing::AssertionFailure() << "the tool wrote no picture: " << command;
    return SamePixels(*read, expected);
}

testing::AssertionResult OiioReadsRgba(const std::string& file, const CqdImage& rgba) {
    if (rgba.GetType() != ImageTypeRGBA8) return testing::AssertionFailure() << "not an RGBA8 image";
    auto alpha = std::make_unique<CqdImageGray8>(rgba.width, rgba.height);
    for (int y = 0; y < rgba.height; ++y)
        for (int x = 0; x < rgba.width; ++x) alpha->rows[y][x] = rgba.rows[y][4 * x + 3];
    // One run writes both: OpenImageIO's start-up costs far more than the reading.
    const std::string colour = file + ".ppm";
    const std::string alphas = file + ".pgm";
    // ToolReadsAs clears only the colour file, so the alpha file of an earlier run has to be
    // removed here.
    std::remove(alphas.c_str());
    if (auto read = ToolReadsAs("oiiotool " + file + " --ch R,G,B -o " + colour + " " + file + " --ch A -o " + alphas,
                                colour, CqdImageRGB8(rgba, nullptr));
        !read)
        return read << " (colour)";
    // No second run is needed: the command above has already written the alpha file along with the
    // colour one.
    std::unique_ptr<CqdImage> read = ReadNetpbm(alphas);
    if (!read) return testing::AssertionFailure() << "the tool wrote no alpha picture";
    if (auto same = SamePixels(*read, *alpha); !same) return same << " (alpha)";
    return testing::AssertionSuccess();
}
