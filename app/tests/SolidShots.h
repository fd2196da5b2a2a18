// Shots whose pictures are one colour, placed by turning a camera: what the views' tests and the
// stitching window's benchmark draw.
#pragma once

#include <cmath>
#include <string>

#include "geometry/CqdMatrix33.h"
#include "image/CqdImage.h"
#include "image/TIFFLoader.h"

namespace apptest {

// A w x h picture of one colour as a TIFF file, LZW-compressed when asked (large pictures stay
// small on disk).
inline bool WriteSolid(const std::string& path, int w, int h, const CqdColor& color, bool compressed = false) {
    CqdImageRGB8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.At(x, y) = color;
    CqdTIFFSaver saver;
    if (compressed) saver.compression = 1;
    return saver.Save(image, path);
}

// The world-to-camera rotation of a camera turned right by yaw and up by pitch (degrees), looking
// along its +z with y down: its optical axis is (sin yaw, 0, cos yaw) before the pitch, which
// turns it towards -y.
inline CqdMatrix33 Turned(double yawDegrees, double pitchDegrees = 0) {
    const double a = yawDegrees * M_PI / 180, b = pitchDegrees * M_PI / 180;
    const CqdMatrix33 yaw(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a));
    const CqdMatrix33 pitch(1, 0, 0, 0, std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b));
    return Matrix33Multiply(pitch, yaw);
}

}  // namespace apptest
