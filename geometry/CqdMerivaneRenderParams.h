// The render settings of a project: what kind of output, in which projection, format
// and size, seen through which viewing camera, where the files go and how they are
// named, and, during a render, the cube face and tile being computed. A plain value
// copied whole between the project database, the mosaic kernel's working copy and the
// renderers; it validates nothing, the code that sets a field keeps it in range.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/CqdString.h"
#include "geometry/CqdCameraParameters.h"

enum CqdProjectionType : int32_t {
    kProjectionPlane = 1,
    kProjectionCylinder = 2,
    kProjectionCube = 3,
    kProjectionSphere = 4,
};

enum CqdCubeFace : int32_t {
    kCubeFaceFront = 2,
    kCubeFaceRight = 3,
    kCubeFaceBack = 4,
    kCubeFaceLeft = 5,
    kCubeFaceTop = 6,
    kCubeFaceBottom = 7,
};

class CqdMerivaneRenderParams {
public:
    // Size of the binary form without its three texts; an empty text adds four bytes.
    static constexpr int kFixedBinarySize = 221;

    CqdMerivaneRenderParams();
    virtual ~CqdMerivaneRenderParams() = default;
    CqdMerivaneRenderParams(const CqdMerivaneRenderParams&) = default;
    CqdMerivaneRenderParams& operator=(const CqdMerivaneRenderParams&) = default;

    // Every field to its default except the viewing camera.
    void SetDefaults();
    CqdString& GetOutputDirectory() { return outputDirectory; }
    const CqdString& GetOutputDirectory() const { return outputDirectory; }

    // Where output pixel (x, y) of the width x height output lands in the output image
    // under the output orientation, relative to the tile's corner when the tile-output
    // flag is set. False for an orientation code outside 0 to 6.
    bool OrientPixel(int32_t x, int32_t y, int32_t& outX, int32_t& outY) const;

    // Every field but the render method, little-endian. False at the first incomplete
    // write.
    bool Write(FILE* file) const;
    // Reads the same form; false, with the record unchanged, when the stream ends early
    // or holds an impossible text. A text stored empty leaves the record's text as it is.
    bool Read(FILE* file);

    int32_t exportType;   // 1 cylindrical QTVR, 2 cubic QTVR, 3 Shockwave 3D, 4 VRML, 5 planar, 6 cube faces,
                          // 7 spherical, 8 cylindrical; 0 not chosen yet
    int32_t projection;   // CqdProjectionType
    int32_t imageFormat;  // 1 iff, 2 jpg, 3 pic, 4 png, 5 ppm, 6 sgi, 7 tga, 8 tif
    int32_t cubeFace;     // CqdCubeFace while a cube is rendered
    int32_t warpMode;     // 0 cells of 20 pixels, 1 every pixel
    int32_t outputOrientation;
    int32_t renderMethod;  // 0 with the marker-driven morph, 1 without; not stored in the binary form
    CqdCameraParameters viewingCamera;
    int32_t referenceWidth;
    int32_t referenceHeight;
    double referenceFocal;
    bool writeCameraFile;
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t channelCount;
    int32_t bitsPerChannel;
    int32_t borderMargin;
    bool tileOutput;  // the output image holds the tile only
    bool tile;        // only the tile rectangle is rendered
    int32_t tileLeft;
    int32_t tileTop;
    int32_t tileWidth;
    int32_t tileHeight;
    CqdString outputDirectory;
    CqdString reservedText;
    CqdString outputName;
    int32_t faceNaming;  // 0 lettered, 1 numbered face files
    bool addExtension;
};
