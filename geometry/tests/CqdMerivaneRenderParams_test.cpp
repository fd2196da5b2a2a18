/*
 * Exercises the render settings in two ways: as a binary record written to and read from a stream,
 * and as the rule that places a panorama pixel in the output image. The record cases go through
 * two helpers that turn settings into bytes and bytes back into settings, using temporary files.
 * One settings object with many non-default values serves the layout, round-trip and truncation
 * cases. The orientation case predicts where every pixel goes from three corners alone and
 * compares that with the object's own mapping.
 */
#include "geometry/CqdMerivaneRenderParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using MerivaneRenderParamsBytes = std::vector<unsigned char>;

MerivaneRenderParamsBytes MerivaneRenderParamsWritten(const CqdMerivaneRenderParams& r) {
    FILE* f = std::tmpfile();
    // EXPECT is used rather than ASSERT because gtest's fatal assertions return without a value
    // and cannot be used in a function that returns one.
    EXPECT_TRUE(r.Write(f));
    // Right after writing, the stream position equals the number of bytes written, so it has to be
    // read before the rewind.
    MerivaneRenderParamsBytes bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

bool MerivaneRenderParamsReadFrom(const MerivaneRenderParamsBytes& bytes, CqdMerivaneRenderParams& r) {
    FILE* f = std::tmpfile();
    // An empty vector may hand out a null data pointer, so the write is skipped and the reader
    // simply meets an empty stream.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Going from writing to reading on one stream needs a repositioning call in between; the
    // rewind provides it and also sets the start for Read.
    std::rewind(f);
    const bool ok = r.Read(f);
    std::fclose(f);
    return ok;
}

CqdMerivaneRenderParams Filled() {
    CqdMerivaneRenderParams r;
    // A field left out of a record test can go unnoticed if it equals its default, so values here
    // are set away from known defaults, such as 4 channels instead of 3, 16 bits instead of 8 and
    // addExtension false instead of true. Extend this together with the field comparison below
    // when a stored field is added.
    r.exportType = 6;
    r.projection = kProjectionCube;
    r.imageFormat = 2;
    r.cubeFace = kCubeFaceLeft;
    r.warpMode = 1;
    r.outputOrientation = 5;
    r.renderMethod = 1;
    r.viewingCamera.focal = 1234.5;
    r.viewingCamera.cfFlag = 1;
    r.referenceWidth = 640;
    r.referenceHeight = 480;
    r.referenceFocal = 700.25;
    r.writeCameraFile = true;
    r.outputWidth = 4000;
    r.outputHeight = 2000;
    r.channelCount = 4;
    r.bitsPerChannel = 16;
    r.borderMargin = 3;
    r.tileOutput = true;
    r.tile = true;
    r.tileLeft = 10;
    r.tileTop = 20;
    r.tileWidth = 300;
    r.tileHeight = 400;
    r.outputDirectory = "/tmp/out";
    r.reservedText = "x";
    r.outputName = "pano";
    r.faceNaming = 1;
    r.addExtension = false;
    return r;
}

// Leaves out renderMethod, which the record does not carry, so two objects can pass here and still
// differ in it.
void ExpectSameStoredFields(const CqdMerivaneRenderParams& a, const CqdMerivaneRenderParams& b) {
    EXPECT_EQ(a.exportType, b.exportType);
    EXPECT_EQ(a.projection, b.projection);
    EXPECT_EQ(a.imageFormat, b.imageFormat);
    EXPECT_EQ(a.cubeFace, b.cubeFace);
    EXPECT_EQ(a.warpMode, b.warpMode);
    EXPECT_EQ(a.outputOrientation, b.outputOrientation);
    EXPECT_EQ(a.viewingCamera, b.viewingCamera);
    EXPECT_EQ(a.referenceWidth, b.referenceWidth);
    EXPECT_EQ(a.referenceHeight, b.referenceHeight);
    EXPECT_EQ(a.referenceFocal, b.referenceFocal);
    EXPECT_EQ(a.writeCameraFile, b.writeCameraFile);
    EXPECT_EQ(a.outputWidth, b.outputWidth);
    EXPECT_EQ(a.outputHeight, b.outputHeight);
    EXPECT_EQ(a.channelCount, b.channelCount);
    EXPECT_EQ(a.bitsPerChannel, b.bitsPerChannel);
    EXPECT_EQ(a.borderMargin, b.borderMargin);
    EXPECT_EQ(a.tileOutput, b.tileOutput);
    EXPECT_EQ(a.tile, b.tile);
    EXPECT_EQ(a.tileLeft, b.tileLeft);
    EXPECT_EQ(a.tileTop, b.tileTop);
    EXPECT_EQ(a.tileWidth, b.tileWidth);
    EXPECT_EQ(a.tileHeight, b.tileHeight);
    EXPECT_TRUE(a.outputDirectory == b.outputDirectory);
    EXPECT_TRUE(a.reservedText == b.reservedText);
    EXPECT_TRUE(a.outputName == b.outputName);
    EXPECT_EQ(a.faceNaming, b.faceNaming);
    EXPECT_EQ(a.addExtension, b.addExtension);
}

TEST(CqdMerivaneRenderParams, DefaultsAndSize) {
    const CqdMerivaneRenderParams r;
    EXPECT_EQ(r.exportType, 0);
    EXPECT_EQ(r.channelCount, 3);
    EXPECT_EQ(r.bitsPerChannel, 8);
    EXPECT_TRUE(r.addExtension);
    EXPECT_FALSE(r.tile);
    EXPECT_TRUE(r.outputName.IsEmpty());
    EXPECT_EQ(r.viewingCamera.focal, 622.222);
    // An empty text is stored as its four-byte count alone, with no terminating zero: 221 + 3·4 =
    // 233.
    EXPECT_EQ(MerivaneRenderParamsWritten(r).size(), 233u);

    CqdMerivaneRenderParams changed = Filled();
    changed.viewingCamera.focal = 1000;
    // SetDefaults clears the output settings but leaves the viewing camera alone, so a focal
    // length chosen earlier survives it.
    changed.SetDefaults();
    EXPECT_EQ(changed.viewingCamera.focal, 1000.0);
    EXPECT_EQ(changed.outputWidth, 0);
    EXPECT_EQ(changed.outputHeight, 0);
    EXPECT_TRUE(changed.GetOutputDirectory().IsEmpty());
}

TEST(CqdMerivaneRenderParams, BinaryLayout) {
    const MerivaneRenderParamsBytes b = MerivaneRenderParamsWritten(Filled());
    // 221 fixed bytes and three texts of 8, 1 and 4 characters with their counts and
    // terminating zeros.
    ASSERT_EQ(b.size(), 221u + (4 + 9 * 2) + (4 + 2 * 2) + (4 + 5 * 2));
    EXPECT_EQ(b[0], 6);         // export type
    EXPECT_EQ(b[20], 5);        // output orientation
    // Six four-byte integers come first, so the camera block begins at byte 24. Its flag is at 24
    // + 136 = 160, directly before the reference width at 161.
    EXPECT_EQ(b[24 + 136], 1);  // camera cf flag
    // Integers are stored low byte first, so 640 appears as 0x80 followed by 0x02.
    EXPECT_EQ(b[161], 0x80);    // reference width 640 = 0x280
    EXPECT_EQ(b[162], 0x02);
    EXPECT_EQ(b[177], 1);           // write camera file
    EXPECT_EQ(b[198], 1);           // tile-output flag
    EXPECT_EQ(b[199], 1);           // tile flag
    // The count is in characters, not bytes, and leaves out the terminating zero: "/tmp/out" gives
    // 8 although 18 bytes follow.
    EXPECT_EQ(b[216], 8);           // output directory length
    // The last five bytes are the four of the face naming and the one of addExtension, which come
    // after the variable-length texts and so are addressed from the end.
    EXPECT_EQ(b[b.size() - 5], 1);  // face naming
    EXPECT_EQ(b.back(), 0);         // add extension
}

TEST(CqdMerivaneRenderParams, RoundTripKeepsTheReadersRenderMethod) {
    const CqdMerivaneRenderParams source = Filled();
    CqdMerivaneRenderParams target;
    // The source has renderMethod 1, so a value of 0 after reading shows that Read leaves the
    // target's own choice in place.
    target.renderMethod = 0;
    ASSERT_TRUE(MerivaneRenderParamsReadFrom(MerivaneRenderParamsWritten(source), target));
    ExpectSameStoredFields(target, source);
    EXPECT_EQ(target.renderMethod, 0);
}

TEST(CqdMerivaneRenderParams, EmptyStoredTextKeepsTheTargetsText) {
    CqdMerivaneRenderParams target;
    target.outputDirectory = "/keep";
    // A stored count of zero means "no text given" to the reader, not "clear the text". A caller
    // who wants empty texts after a read must start from an object whose texts are empty.
    ASSERT_TRUE(MerivaneRenderParamsReadFrom(MerivaneRenderParamsWritten(CqdMerivaneRenderParams()), target));
    EXPECT_TRUE(target.outputDirectory == "/keep");
}

TEST(CqdMerivaneRenderParams, TruncatedStreamsChangeNothing) {
    const MerivaneRenderParamsBytes good = MerivaneRenderParamsWritten(Filled());
    // Runs through every proper prefix, from no bytes at all to a record lacking only its last
    // byte. Read must therefore hold back its results until the final byte has arrived; assigning
    // fields as they come in would leave a half-changed target.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        CqdMerivaneRenderParams target;
        EXPECT_FALSE(MerivaneRenderParamsReadFrom(MerivaneRenderParamsBytes(good.begin(), good.begin() + cut), target))
            << "cut at " << cut;
        ExpectSameStoredFields(target, CqdMerivaneRenderParams());
    }
    // A text count far beyond the stream.
    MerivaneRenderParamsBytes hostile = good;
    // Bytes 216 to 219 are the directory's count, low byte first, so this claims 0x0FFFFFFF =
    // 268435455 characters. The read has to fail when the stream cannot supply them.
    hostile[216] = 0xFF, hostile[217] = 0xFF, hostile[218] = 0xFF, hostile[219] = 0x0F;
    CqdMerivaneRenderParams target;
    EXPECT_FALSE(MerivaneRenderParamsReadFrom(hostile, target));
    EXPECT_EQ(target.exportType, 0);
}

// Each orientation code turns or mirrors the whole panorama. It is stated here by where the four
// corners of a W x H panorama land among the corners of the output image (H wide and W high after
// a quarter turn or the anti-diagonal reflection); every other pixel follows its corners, and
// every pixel of the output image is written exactly once.
TEST(CqdMerivaneRenderParams, OutputOrientation) {
    enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
    struct Case {
        int32_t code;
        const char* meaning;
        bool turned;  // the output image is H wide and W high
        // Where the panorama's top-left, top-right, bottom-left and bottom-right corners land.
        Corner topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {0, "as rendered", false, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
        {1, "a quarter turn counter-clockwise", true, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
        {2, "a half turn", false, kBottomRight, kBottomLeft, kTopRight, kTopLeft},
        {3, "reflected in the anti-diagonal", true, kBottomRight, kTopRight, kBottomLeft, kTopLeft},
        {4, "mirrored left to right", false, kTopRight, kTopLeft, kBottomRight, kBottomLeft},
        {5, "mirrored top to bottom", false, kBottomLeft, kBottomRight, kTopLeft, kTopRight},
        {6, "a half turn", false, kBottomRight, kBottomLeft, kTopRight, kTopLeft},
    };
    // Unequal sides make a mix-up of width and height show, since a turned image is 50 wide and
    // 100 high.
    const int32_t W = 100, H = 50;
    CqdMerivaneRenderParams r;
    r.outputWidth = W;
    r.outputHeight = H;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + ", " + c.meaning);
        const int32_t ow = c.turned ? H : W, oh = c.turned ? W : H;
        // Turns a corner name into its pixel in the output image, using the output's own width and
        // height, which are already swapped for turned cases.
        auto at = [&](Corner k) {
            return std::pair<int32_t, int32_t>{k == kTopRight || k == kBottomRight ? ow - 1 : 0,
                                               k == kBottomLeft || k == kBottomRight ? oh - 1 : 0};
        };
        // Three corners fix a rigid map, so the fourth is kept out of the prediction and checked
        // on its own after the loop.
        const auto tl = at(c.topLeft), tr = at(c.topRight), bl = at(c.bottomLeft);
        std::vector<int> written(size_t(ow) * size_t(oh), 0);
        r.outputOrientation = c.code;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // The map is rigid: a step right moves as the top edge does, a step down as the left edge.
                const int32_t ex = tl.first + x * (tr.first - tl.first) / (W - 1) + y * (bl.first - tl.first) / (H - 1);
                // The integer divisions are exact because the corner differences along an edge are
                // zero or plus or minus that edge's length less one. For code 1 the top-left
                // corner lands at (0, 99) and the top-right at (0, 0), so ey = 99 + x·(−99)/99 =
                // 99 − x, while ex = y.
                const int32_t ey =
                    tl.second + x * (tr.second - tl.second) / (W - 1) + y * (bl.second - tl.second) / (H - 1);
                int32_t ox = -1, oy = -1;
                ASSERT_TRUE(r.OrientPixel(x, y, ox, oy));
                // A fatal check, so that one wrong code does not produce thousands of messages and
                // the index below is formed only from a position known to lie inside the image.
                ASSERT_EQ(std::pair(ox, oy), std::pair(ex, ey)) << "panorama pixel " << x << ", " << y;
                ++written[size_t(oy) * size_t(ow) + size_t(ox)];
            }
        // Counting the cells that hold exactly 1 and finding all 5000 rules out both gaps and
        // double writes.
        EXPECT_EQ(std::count(written.begin(), written.end(), 1), ow * oh);
        int32_t ox = -1, oy = -1;
        ASSERT_TRUE(r.OrientPixel(W - 1, H - 1, ox, oy));
        EXPECT_EQ(std::pair(ox, oy), at(c.bottomRight));
    }

    // Codes outside the table are refused through the return value.
    r.outputOrientation = 7;
    int32_t x = 0, y = 0;
    EXPECT_FALSE(r.OrientPixel(1, 1, x, y));

    // Tile output: positions relative to the tile, a negative corner counting as 0.
    r.outputOrientation = 0;
    r.tileOutput = true;
    r.tileLeft = 10;
    r.tileTop = -5;
    // The left edge of 10 is subtracted, while the top of −5 counts as 0: (15 − 10, 7 − 0) = (5,
    // 7).
    ASSERT_TRUE(r.OrientPixel(15, 7, x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
}

}  // namespace
