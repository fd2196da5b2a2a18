/*
 * Holds, stores and applies the render settings. Write and Read share one layout, a fixed head,
 * three texts and a fixed tail, so a field added or moved in one must change in the other and in
 * the size constants. OrientPixel stands apart from the binary form: it uses the output size, the
 * orientation code and the tile corner to place a rendered pixel.
 */
#include "geometry/CqdMerivaneRenderParams.h"

#include <algorithm>

#include "geometry/CqdBinaryIO.h"

using namespace CqdBinaryIO;

namespace {

// Fields before the texts: six ints, the camera record, two ints and a double, a flag,
// five ints, two flags, four ints.
constexpr int kHeadSize = 6 * 4 + CqdCameraParameters::kBinarySize + 4 + 4 + 8 + 1 + 5 * 4 + 1 + 1 + 4 * 4;
constexpr int kTailSize = 4 + 1;
// The fields other than the camera take 79 bytes in the head and 5 in the tail, so the camera
// record must be 137 bytes to reach 221. A field of another size stops the build instead of
// shifting what later reads find.
static_assert(kHeadSize + kTailSize == CqdMerivaneRenderParams::kFixedBinarySize);

}  // namespace

// The scalar members have no initialisers of their own, so a new one stays indeterminate unless
// SetDefaults sets it.
CqdMerivaneRenderParams::CqdMerivaneRenderParams() { SetDefaults(); }

void CqdMerivaneRenderParams::SetDefaults() {
    exportType = 0;
    projection = 0;
    imageFormat = 0;
    cubeFace = 0;
    warpMode = 0;
    outputOrientation = 0;
    renderMethod = 0;
    referenceWidth = 0;
    referenceHeight = 0;
    referenceFocal = 0.0;
    writeCameraFile = false;
    outputWidth = 0;
    outputHeight = 0;
    channelCount = 3;
    bitsPerChannel = 8;
    borderMargin = 0;
    tileOutput = false;
    tile = false;
    tileLeft = 0;
    tileTop = 0;
    tileWidth = 0;
    tileHeight = 0;
    outputDirectory.Empty();
    reservedText.Empty();
    outputName.Empty();
    faceNaming = 0;
    addExtension = true;
}

bool CqdMerivaneRenderParams::OrientPixel(int32_t x, int32_t y, int32_t& outX, int32_t& outY) const {
    const int32_t w = outputWidth, h = outputHeight;
    switch (outputOrientation) {
        case 0:
            outX = x, outY = y;
            break;
        case 1:
            // A quarter turn counter-clockwise with y pointing down, giving an image h wide and w
            // high. With w = 4 and h = 3, (3, 0) goes to (0, 0) and (0, 0) to (0, 3).
            outX = y, outY = w - 1 - x;
            break;
        case 2:
        case 6:
            outX = w - 1 - x, outY = h - 1 - y;
            break;
        case 3:
            // Mirrors across the diagonal from bottom left to top right: with w = 4 and h = 3, (0,
            // 0) goes to (2, 3) while (3, 0) goes to (2, 0).
            outX = h - 1 - y, outY = w - 1 - x;
            break;
        case 4:
            outX = w - 1 - x, outY = y;
            break;
        case 5:
            outX = x, outY = h - 1 - y;
            break;
        default:
            return false;
    }
    // The corner is subtracted after the turn, so it is measured in the turned image. With
    // tileLeft 100 an outX of 130 becomes 30 and one of 90 becomes -10, still with true; the
    // bounds are the caller's to check.
    if (tileOutput) {
        outX -= std::max(tileLeft, 0);
        outY -= std::max(tileTop, 0);
    }
    return true;
}

bool CqdMerivaneRenderParams::Write(FILE* file) const {
    unsigned char head[kHeadSize];
    unsigned char* p = head;
    auto putInt = [&p](int32_t v) { PutInt32(p, v), p += 4; };
    auto putFlag = [&p](bool v) { *p++ = v ? 1 : 0; };
    for (int32_t v : {exportType, projection, imageFormat, cubeFace, warpMode, outputOrientation}) putInt(v);
    viewingCamera.Encode(p);
    p += CqdCameraParameters::kBinarySize;
    putInt(referenceWidth);
    putInt(referenceHeight);
    PutDouble(p, referenceFocal);
    p += 8;
    putFlag(writeCameraFile);
    for (int32_t v : {outputWidth, outputHeight, channelCount, bitsPerChannel, borderMargin}) putInt(v);
    putFlag(tileOutput);
    putFlag(tile);
    for (int32_t v : {tileLeft, tileTop, tileWidth, tileHeight}) putInt(v);

    unsigned char tail[kTailSize];
    PutInt32(tail, faceNaming);
    tail[4] = addExtension ? 1 : 0;
    // The chain stops at the first failure, and what was written before it stays in the file.
    return WriteBytes(file, head, sizeof head) && outputDirectory.Write(file) && reservedText.Write(file) &&
           outputName.Write(file) && WriteBytes(file, tail, sizeof tail);
}

// The copy also carries over renderMethod, which the stream does not hold. After a failure the
// record is unchanged, but the stream has moved on.
bool CqdMerivaneRenderParams::Read(FILE* file) {
    unsigned char head[kHeadSize];
    if (!ReadBytes(file, head, sizeof head)) return false;
    // Everything lands in a copy first, so that a failure part-way leaves this record
    // untouched; texts stored empty keep the copy's text.
    CqdMerivaneRenderParams r(*this);
    const unsigned char* p = head;
    auto getInt = [&p]() {
        const int32_t v = GetInt32(p);
        p += 4;
        return v;
    };
    auto getFlag = [&p]() { return *p++ != 0; };
    r.exportType = getInt();
    r.projection = getInt();
    r.imageFormat = getInt();
    r.cubeFace = getInt();
    r.warpMode = getInt();
    r.outputOrientation = getInt();
    r.viewingCamera.Decode(p);
    p += CqdCameraParameters::kBinarySize;
    r.referenceWidth = getInt();
    r.referenceHeight = getInt();
    r.referenceFocal = GetDouble(p);
    p += 8;
    r.writeCameraFile = getFlag();
    r.outputWidth = getInt();
    r.outputHeight = getInt();
    r.channelCount = getInt();
    r.bitsPerChannel = getInt();
    r.borderMargin = getInt();
    r.tileOutput = getFlag();
    r.tile = getFlag();
    r.tileLeft = getInt();
    r.tileTop = getInt();
    r.tileWidth = getInt();
    r.tileHeight = getInt();
    if (!r.outputDirectory.Read(file) || !r.reservedText.Read(file) || !r.outputName.Read(file)) return false;
    unsigned char tail[kTailSize];
    if (!ReadBytes(file, tail, sizeof tail)) return false;
    r.faceNaming = GetInt32(tail);
    r.addExtension = tail[4] != 0;
    *this = r;
    return true;
}
