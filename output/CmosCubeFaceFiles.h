// Cube panoramas on disk: either six face images whose names differ only in the last character
// of the file title ("room_f.jpg" .. "room_d.jpg", or "room1.jpg" .. "room6.jpg"), or one
// spherical panorama image covering 360 degrees. These functions recognise such a set from the
// name of any one of its files, name its six files, and load the six faces (resampling them from
// the spherical image when the name belongs to no set). The panorama conversion reads its source
// through them, and the export loads the preview faces of a cubic movie with them.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/CqdString.h"
#include "image/CqdImage.h"

namespace CmosOutput {

// `FaceFileSetKind`.
enum FaceFileSetKind : int32_t {
    kNoFaceSet = 0,
    kNumberedFaceSet = 1,  // the title ends in "1" to "6"
    kLetteredFaceSet = 2,  // the title's last character but one is "_"
};

// Slot i holds face code i + 2: front, right, back, left, top, bottom.
using CubeFaceSlots = std::array<std::unique_ptr<CqdImage>, 6>;

// The kind of set the file belongs to; kNoFaceSet unless all six files of the set can be opened
// for reading.
FaceFileSetKind DetectFaceFileSet(const CqdString& path);
// The kind of set the file's name would belong to, whether or not its files exist: numbered when
// the title ends in "1" to "6", otherwise lettered when its last character but one is "_";
// kNoFaceSet for a title of one character.
FaceFileSetKind NamedFaceFileSet(const CqdString& path);

// The path of face `face` (2 to 7) of the set `path` belongs to: the last character of the file
// title becomes the face's digit (numbered) or letter "f" "r" "b" "l" "u" "d" (any other kind).
CqdString MakeFaceFileName(const CqdString& path, int32_t face, int32_t kind);

// Loads the six faces of the set `path` belongs to, or resamples the image at `path` into six
// square faces when it belongs to none. With makeRgba every face is RGBA8 with its rows in reverse
// order, as the movie maker takes them. False, with every slot empty and `error` (when given)
// saying which file, when an image does not load or cannot be converted; `kindOut` (when given)
// receives the set's kind in every case.
bool LoadCubeFaces(const CqdString& path, CubeFaceSlots& slots, int32_t* kindOut, bool makeRgba,
                   std::string* error = nullptr);

// Resamples one spherical panorama into the six slots, as LoadCubeFaces does for a name of no
// set: faces `faceSide` pixels square, or of the panorama's own side for 0. The panorama becomes
// RGB8 in its holder on the way. False, with every slot empty and `error` (when given) saying why,
// when the faces would be too large or the memory cannot be had.
bool CutSphereIntoFaces(std::unique_ptr<CqdImage>& panorama, CubeFaceSlots& slots, bool makeRgba, int32_t faceSide = 0,
                        std::string* error = nullptr);

}  // namespace CmosOutput
