/*
 * Fills six cube face slots, either from six sibling image files or by resampling one spherical
 * panorama. The file name suggests a set, and opening all six files confirms it; a path that fails
 * either test is loaded as a single sphere picture and cut. Faces are numbered 2 to 7 in file
 * names' terms and 0 to 5 as slots, in the order front, right, back, left, up, down. A failed load
 * or cut leaves all slots empty.
 */
#include "output/CmosCubeFaceFiles.h"

#include <unistd.h>

#include <cstdio>

#include "core/CqdPath.h"
#include "geometry/SphereToCube.h"
#include "image/CqdImageConversion.h"
#include "image/CqdImageFlip.h"
#include "image/CqdLoaderRegistry.h"
#include "platform/MvRegularFile.h"

namespace CmosOutput {

namespace {

// Both tables are indexed by face - 2, so face 5 is '4' in a numbered set and 'l' in a lettered
// one.
constexpr char16_t kFaceDigits[] = u"123456";
constexpr char16_t kFaceLetters[] = u"frblud";

bool CanOpen(const CqdString& path) {
    const int fd = MvOpenRegularFile(path.GetMultiByte());
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Drops faces already loaded, so a caller never receives part of a cube. It returns false to let
// callers fail in one statement, and error may be null.
bool Fail(CubeFaceSlots& slots, std::string* error, std::string why) {
    for (auto& slot : slots) slot.reset();
    if (error) *error = std::move(why);
    return false;
}

// RGBA8 with the first row in memory the picture's bottom row; false when the memory for the
// conversion cannot be had.
bool MakeMovieFace(std::unique_ptr<CqdImage>& face) {
    if (!ConvertImageType(face, ImageTypeRGBA8)) return false;
    FlipImageRows(*face);
    return true;
}

}  // namespace

// Judges the name alone and opens nothing.
FaceFileSetKind NamedFaceFileSet(const CqdString& path) {
    const CqdString title = CqdGetFileTitle(path);
    const int length = title.GetLength();
    // A one-character title has no stem the faces could share.
    if (length < 2) return kNoFaceSet;
    const char16_t last = title[length - 1];
    if (last >= u'1' && last <= u'6') return kNumberedFaceSet;
    // The digit test comes first, so "room_3" is numbered. Any other last character after an
    // underscore counts as lettered, even in "room_x"; DetectFaceFileSet then looks for the real
    // face names.
    return title[length - 2] == u'_' ? kLetteredFaceSet : kNoFaceSet;
}

FaceFileSetKind DetectFaceFileSet(const CqdString& path) {
    const FaceFileSetKind kind = NamedFaceFileSet(path);
    if (kind == kNoFaceSet) return kNoFaceSet;
    for (int32_t face = 2; face <= 7; ++face)
        if (!CanOpen(MakeFaceFileName(path, face, kind))) return kNoFaceSet;
    return kind;
}

// Replaces the last character of the title: "room_f.jpg" with face 5 and the lettered kind gives
// "room_l.jpg". A face outside 2 to 7 returns the path unchanged.
CqdString MakeFaceFileName(const CqdString& path, int32_t face, int32_t kind) {
    if (face < 2 || face > 7) return path;
    CqdString drive, directory, title, extension;
    CqdSplitPath(path, drive, directory, title, extension);
    const char16_t mark = kind == kNumberedFaceSet ? kFaceDigits[face - 2] : kFaceLetters[face - 2];
    if (title.IsEmpty())
        title = CqdString(std::u16string(1, mark).c_str());
    else
        title[title.GetLength() - 1] = mark;
    return drive + directory + title + extension;
}

bool LoadCubeFaces(const CqdString& path, CubeFaceSlots& slots, int32_t* kindOut, bool makeRgba, std::string* error) {
    for (auto& slot : slots) slot.reset();
    const FaceFileSetKind kind = DetectFaceFileSet(path);
    // Set before any image is loaded, so the caller learns the kind even when loading fails.
    if (kindOut) *kindOut = kind;
    CqdLoaderRegistry& loaders = CqdLoaderRegistry::Instance();

    if (kind != kNoFaceSet) {
        for (int32_t face = 2; face <= 7; ++face) {
            const CqdString facePath = MakeFaceFileName(path, face, kind);
            std::string why;
            std::unique_ptr<CqdImage> image = loaders.Load(facePath.GetMultiByte(), &why);
            if (!image) return Fail(slots, error, std::string(facePath.GetMultiByte()) + ": " + why);
            if (makeRgba && !MakeMovieFace(image))
                return Fail(slots, error, std::string(facePath.GetMultiByte()) + ": not enough memory");
            slots[face - 2] = std::move(image);
        }
        return true;
    }

    std::string why;
    std::unique_ptr<CqdImage> panorama = loaders.Load(path.GetMultiByte(), &why);
    if (!panorama || !CutSphereIntoFaces(panorama, slots, makeRgba, 0, &why))
        return Fail(slots, error, std::string(path.GetMultiByte()) + ": " + why);
    return true;
}

bool CutSphereIntoFaces(std::unique_ptr<CqdImage>& panorama, CubeFaceSlots& slots, bool makeRgba, int32_t faceSide,
                        std::string* error) {
    for (auto& slot : slots) slot.reset();
    // The cast in the resampler call needs RGB8. The conversion works on the caller's own pointer,
    // so the panorama may come back changed.
    if (!ConvertImageType(panorama, ImageTypeRGB8)) return Fail(slots, error, "not enough memory");
    // This array is already in slot order, which is why the call passes index 3 second and index 1
    // fourth.
    std::array<std::unique_ptr<CqdImageRGB8>, 6> faces;
    // The resampler hands its faces out front, left, back, right, top, bottom.
    if (ConvertSphereToCubeFaces(static_cast<const CqdImageRGB8&>(*panorama), faces[0], faces[3], faces[2], faces[1],
                                 faces[4], faces[5], faceSide) != 0)
        return Fail(slots, error, "the faces are too large");
    for (size_t i = 0; i < faces.size(); ++i) {
        slots[i] = std::move(faces[i]);
        if (makeRgba && !MakeMovieFace(slots[i])) return Fail(slots, error, "not enough memory");
    }
    return true;
}

}  // namespace CmosOutput
