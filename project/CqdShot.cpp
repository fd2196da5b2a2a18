/*
 * Keeps a shot's stored settings and its opened image sequences in step. Settings are stored first
 * and given to a sequence when SetImageSource or SetMaskSource opens one; format and field mode
 * setters also pass later changes to an open sequence. For a panorama, GetCubeShot leads to
 * BuildCubeFaces, which writes temporary face files and opens them as a second shot owned by the
 * first; DeleteCubeFaces undoes this when the source changes or the shot ends. Read loads a record
 * into locals, commits it, then reopens the sources through the same two methods.
 */
#include "project/CqdShot.h"

#include <cstdio>
#include <new>

#include "core/CqdPath.h"
#include "geometry/CqdBinaryIO.h"
#include "geometry/CylinderToCube.h"
#include "geometry/SphereToCube.h"
#include "image/TIFFLoader.h"

namespace {

// Write stores this number, while Read tests for 1 and 2 literally, so a new record layout needs a
// change in both places.
constexpr int32_t kShotVersion = 2;

// Face files in the order the conversions deliver the faces (front, left, back, right, up,
// down); the cube shot's pattern names its frames 0 to 5 through the same letters.
const char* const kFaceSuffixes[6] = {"_f.tif", "_l.tif", "_b.tif", "_r.tif", "_u.tif", "_d.tif"};
const char* const kFacePattern = "_[flbrud].tif";

// The result is ignored on purpose of the callers' logic: DeleteCubeFaces tries all six face names
// even when saving stopped early and some were not written.
void RemoveFile(const CqdString& path) { std::remove(path.GetMultiByte()); }

}  // namespace

// Codes 0 to 5 select a single bit and the later ones combine bits: code 6 gives 9 (1 + 8), code 9
// gives 27 (9 + 18). Codes outside the table, such as -1 or 15, give 3, the same as code 10.
int32_t ShotPixelFormatMask(int32_t code) {
    static constexpr int32_t kMasks[15] = {1, 2, 4, 8, 16, 32, 9, 18, 36, 27, 3, 7, 24, 56, 63};
    return code >= 0 && code < 15 ? kMasks[code] : 3;
}

CqdShot::CqdShot() { Reset(); }

CqdShot::~CqdShot() { DeleteCubeFaces(); }

void CqdShot::Reset() {
    DeleteCubeFaces();
    m_sequence.reset();
    m_auxSequence.reset();
    m_maskSequence.reset();
    m_equalization.reset();
    m_sourceKind = kNoSource;
    m_camera.Clear();
    m_camera.SetDeviceId(0);
    m_width = m_height = -1;
    m_first = m_last = -1;
    m_step = 1;
    m_pattern = CqdString();
    m_displayName = CqdString();
    m_fieldMode = 0;
    m_pixelFormat = kDefaultPixelFormat;
    m_auxPattern = m_auxName = CqdString();
    m_auxFieldMode = 0;
    m_auxPixelFormat = kDefaultPixelFormat;
    m_levelCount = 1;
    m_viewUp = 0;
    m_stripPosition = {};
    m_tfFlag = true;
    m_z = 0.0;
    m_maskPattern = m_maskName = CqdString();
    m_maskFieldMode = 0;
    m_maskMode = kMaskNoSizeRule;
    m_maskPixelFormat = kDefaultPixelFormat;
    m_stitchIndex = 0;
    m_coefficient = 1.0f;
}

// The field mode and pixel format must be stored before this call, because the new sequence is
// constructed with them. Read passes m_pattern itself as the argument, so the member must not be
// cleared before the pattern has been used.
bool CqdShot::SetImageSource(const CqdString& pattern, int32_t kind, int32_t first, int32_t last, int32_t step) {
    DeleteCubeFaces();
    m_sequence.reset();
    m_sourceKind = kind;
    m_first = first;
    m_last = last;
    m_step = step;
    m_pattern = pattern;
    // A name that is already there wins, so a display name restored by Read is not replaced by the
    // file name.
    if (m_displayName.IsEmpty()) m_displayName = CqdGetFileName(pattern);
    m_sequence =
        std::make_unique<CqdImageSequence>(pattern, first, last, step, m_fieldMode, ShotPixelFormatMask(m_pixelFormat));
    // A sequence that found no file knows no size: the size stored with the shot is kept, so a
    // project saved while its images are missing still records them as they were.
    if (m_sequence->IsOpen()) {
        m_width = m_sequence->GetWidth();
        m_height = m_sequence->GetHeight();
    }
    return true;
}

void CqdShot::ReplaceImage(const CqdString& pattern) {
    // SetImageSource overwrites the size with that of the new picture, so the old one is saved
    // first. With 4000 x 3000 stored and a new picture of 3000 x 2000, the members briefly hold
    // 3000 x 2000, the sequence is held to 4000 x 3000, and that size is put back.
    const int32_t width = m_width, height = m_height;
    SetImageSource(pattern, m_sourceKind, m_first, m_last, m_step);
    // Nothing needs holding when no size was known (-1 after Reset) or when the size did not
    // change, which includes a new pattern whose files were not found.
    if (width <= 0 || height <= 0 || (m_width == width && m_height == height)) return;
    m_sequence->HoldToSize(width, height);
    m_width = width;
    m_height = height;
}

bool CqdShot::IsImageOfAnotherSize() const {
    return m_sequence && m_sequence->IsOpen() &&
           (m_sequence->GetWidth() != m_width || m_sequence->GetHeight() != m_height);
}

// An open sequence keeps the frame range it was constructed with; these values reach a sequence
// through the next SetImageSource.
void CqdShot::SetFrames(int32_t first, int32_t last, int32_t step) {
    m_first = first;
    m_last = last;
    m_step = step;
}

void CqdShot::SetImageSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
}

CqdImage* CqdShot::GetImage(int32_t frame) {
    if (!m_sequence) return nullptr;
    return m_sequence->GetFrame(frame == -1 ? m_sequence->GetFirstFrame() : frame);
}

CqdImage* CqdShot::GetMaskImage() {
    if (!m_maskSequence) return nullptr;
    return m_maskSequence->GetFrame(m_maskSequence->GetFirstFrame());
}

int32_t CqdShot::GetFrameCount() const {
    if (m_last < m_first) return 0;
    // The subtraction below is done in 64 bits, so that distant ends cannot overflow it. Frames 1
    // to 10 with step 3 give 9 / 3 + 1 = 4, namely 1, 4, 7 and 10.
    const int64_t step = m_step < 1 ? 1 : m_step;
    return static_cast<int32_t>((int64_t{m_last} - m_first) / step + 1);
}

// The loop visits this shot and then its cube shot, if there is one; the chain ends there because
// a cube source never builds faces of its own. The mode is stored even without a sequence, ready
// for the next one opened.
void CqdShot::SetFieldMode(int32_t mode) {
    for (CqdShot* shot = this; shot; shot = shot->m_cubeShot.get()) {
        shot->m_fieldMode = mode;
        if (shot->m_sequence) shot->m_sequence->SetFieldMode(mode);
    }
}

void CqdShot::SetPixelFormat(int32_t code) {
    for (CqdShot* shot = this; shot; shot = shot->m_cubeShot.get()) {
        shot->m_pixelFormat = code;
        if (shot->m_sequence) shot->m_sequence->SetTypeMask(ShotPixelFormatMask(code));
    }
}

void CqdShot::SetAuxFieldMode(int32_t mode) {
    m_auxFieldMode = mode;
    if (m_auxSequence) m_auxSequence->SetFieldMode(mode);
}

void CqdShot::SetAuxPixelFormat(int32_t code) {
    m_auxPixelFormat = code;
    if (m_auxSequence) m_auxSequence->SetTypeMask(ShotPixelFormatMask(code));
}

void CqdShot::SetMaskFieldMode(int32_t mode) {
    m_maskFieldMode = mode;
    if (m_maskSequence) m_maskSequence->SetFieldMode(mode);
}

void CqdShot::SetMaskPixelFormat(int32_t code) {
    m_maskPixelFormat = code;
    if (m_maskSequence) m_maskSequence->SetTypeMask(ShotPixelFormatMask(code));
}

bool CqdShot::SetMaskSource(const CqdString& pattern) {
    m_maskSequence.reset();
    m_maskPattern = pattern;
    // The mask is opened as the single frame 0 before the check, because IsMaskCompatible reads
    // the size from m_maskSequence.
    m_maskSequence =
        std::make_unique<CqdImageSequence>(pattern, 0, 0, 1, m_maskFieldMode, ShotPixelFormatMask(m_maskPixelFormat));
    if (IsMaskCompatible()) return true;
    m_maskSequence.reset();
    return false;
}

bool CqdShot::SetMaskMode(int32_t mode) {
    const int32_t previous = m_maskMode;
    // The mode is stored before the check because IsMaskCompatible reads the member; a refusal
    // restores the previous value and leaves the mask sequence alone.
    m_maskMode = mode;
    if (IsMaskCompatible()) return true;
    m_maskMode = previous;
    return false;
}

bool CqdShot::IsMaskCompatible() const {
    if (m_maskMode != kMaskSameSize || !m_sequence || !m_maskSequence) return true;
    // The mask is measured against the shot's stored size, so after ReplaceImage has held a shot
    // to its old size, that old size still counts.
    return m_maskSequence->GetWidth() == m_width && m_maskSequence->GetHeight() == m_height;
}

void CqdShot::SetEqualizationFunction(std::unique_ptr<CqdEqualizationFunction> function) {
    m_equalization = std::move(function);
}

// The frame counter is 64 bits wide: with a last frame of INT32_MAX, a 32-bit counter would
// overflow before the loop could end.
void CqdShot::ResetCameraFrames() {
    for (CqdShot* shot = this; shot; shot = shot->m_cubeShot.get())
        for (int64_t frame = shot->m_first; frame <= shot->m_last; ++frame)
            shot->m_camera.Set(static_cast<int32_t>(frame), CqdCameraParameters());
}

CqdShot* CqdShot::GetCubeShot() {
    switch (m_sourceKind) {
        case kCubeSource:
            return this;
        case kSphericalPanoramaSource:
        case kCylindricalPanoramaSource:
            break;
        default:
            return nullptr;
    }
    // A cube shot built just now has already taken over the camera, so the update below is for one
    // kept from an earlier call.
    if (!m_cubeShot) return BuildCubeFaces() ? m_cubeShot.get() : nullptr;
    CqdCameraParameters record;
    if (m_camera.GetParameters(record, -1)) m_cubeShot->m_camera.SetParameters(record, -1);
    // This must follow the copy of the record, since the faces have their own size and centre. A
    // face 1024 pixels wide gets 512; integer division turns 1023 into 511.
    m_cubeShot->m_camera.SetPrincipalPoint(m_cubeShot->m_width / 2, m_cubeShot->m_height / 2, -1);
    return m_cubeShot.get();
}

bool CqdShot::BuildCubeFaces() {
    if (m_sourceKind != kSphericalPanoramaSource && m_sourceKind != kCylindricalPanoramaSource) return false;
    DeleteCubeFaces();
    CqdImage* image = GetImage(-1);
    if (!image) return false;

    std::unique_ptr<CqdImageRGB8> faces[6];
    // Zero means success, so starting at -1 makes an attempt cut short by an allocation failure
    // count as failed.
    int converted = -1;
    try {
        // The conversions read 8-bit colour; other pixel types are converted first.
        std::unique_ptr<CqdImageRGB8> copy;
        const CqdImageRGB8* rgb = dynamic_cast<const CqdImageRGB8*>(image);
        if (!rgb) {
            copy = std::make_unique<CqdImageRGB8>(*image, nullptr);
            rgb = copy.get();
        }
        // Cylindrical panoramas of this system are true cylinders (the row offset grows with the
        // tangent of the elevation), so that is how a cylindrical source is read.
        converted = m_sourceKind == kSphericalPanoramaSource
                        ? ConvertSphereToCubeFaces(*rgb, faces[0], faces[1], faces[2], faces[3], faces[4], faces[5])
                        : ConvertPerspectiveCylinderToCubeFaces(*rgb, faces[0], faces[1], faces[2], faces[3], faces[4],
                                                                faces[5]);
    } catch (const std::bad_alloc&) {
        converted = -1;
    }
    // This has to wait until the conversion is over, since rgb may point straight at the cached
    // image. It also runs after a failed conversion, because the allocation failure was caught
    // above.
    if (m_sequence) m_sequence->FlushFrame(m_sequence->GetFirstFrame());
    if (converted != 0) return false;
    for (const auto& face : faces)
        if (!face || face->IsEmpty()) return false;

    // The base name goes into the member before any face is saved, so that DeleteCubeFaces can
    // find the files if a later save fails. If the third save fails, the first two faces and the
    // base file are removed with it.
    m_cubeFaceBase = CqdGetTempFileName();
    if (m_cubeFaceBase.IsEmpty()) return false;
    CqdTIFFSaver saver;
    saver.compression = 0;
    for (int i = 0; i < 6; ++i) {
        if (!saver.Save(*faces[i], (m_cubeFaceBase + CqdString(kFaceSuffixes[i])).GetMultiByte())) {
            DeleteCubeFaces();
            return false;
        }
    }

    auto cube = std::make_unique<CqdShot>();
    // Both settings come before SetImageSource, which hands them to the sequence it constructs.
    cube->SetFieldMode(m_fieldMode);
    cube->SetPixelFormat(m_pixelFormat);
    cube->SetImageSource(m_cubeFaceBase + CqdString(kFacePattern), kCubeSource, 0, 5, 1);
    // This relies on the range 0 to 5 stored by SetImageSource, and gives those six frames default
    // records. The first frame then receives the panorama's camera values, so the reset must not
    // move below them.
    cube->ResetCameraFrames();
    CqdCamera& camera = cube->m_camera;
    camera.SetPosition(m_camera.GetFirstPosition(), -1);
    camera.SetFocal(m_camera.GetFirstFocal(), -1);
    camera.SetAspect(m_camera.GetFirstAspect(), -1);
    camera.SetDistortion(m_camera.GetFirstDistortion(), -1);
    camera.SetRotation(m_camera.GetFirstRotation(), -1);
    camera.SetPrincipalPoint(cube->m_width / 2, cube->m_height / 2, -1);
    // The cube shot is attached once it is complete. The face files stay the property of this
    // shot: the cube shot's own m_cubeFaceBase is empty, so destroying it removes no files.
    m_cubeShot = std::move(cube);
    return true;
}

void CqdShot::DeleteCubeFaces() {
    // The cube shot goes first, so that its sequence no longer exists when the files behind it are
    // removed.
    m_cubeShot.reset();
    if (m_cubeFaceBase.IsEmpty()) return;
    for (const char* suffix : kFaceSuffixes) RemoveFile(m_cubeFaceBase + CqdString(suffix));
    // The base file only reserved the unique name of the faces.
    RemoveFile(m_cubeFaceBase);
    // Clearing the name makes a second call return early, as happens when Reset is followed by the
    // destructor.
    m_cubeFaceBase = CqdString();
}

// The order of the fields is the file format and must match Read. The && chain stops at the first
// failed write, which can leave a partial record in the file. The view-up code, strip position and
// cube faces are not stored.
bool CqdShot::Write(std::FILE* file) const {
    using namespace CqdBinaryIO;
    return WriteInt32(file, kShotVersion) && m_camera.Write(file) && WriteInt32(file, m_width) &&
           WriteInt32(file, m_height) && WriteInt32(file, m_first) && WriteInt32(file, m_last) &&
           WriteInt32(file, m_step) && m_pattern.Write(file) && m_displayName.Write(file) &&
           WriteInt32(file, m_fieldMode) && WriteInt32(file, m_pixelFormat) && m_auxPattern.Write(file) &&
           m_auxName.Write(file) && WriteInt32(file, m_auxFieldMode) && WriteInt32(file, m_auxPixelFormat) &&
           WriteInt32(file, m_levelCount) && WriteByte(file, m_tfFlag ? 1 : 0) && WriteDouble(file, m_z) &&
           m_maskPattern.Write(file) && m_maskName.Write(file) && WriteInt32(file, m_maskFieldMode) &&
           WriteInt32(file, m_maskPixelFormat) && WriteInt32(file, m_maskMode) && WriteInt32(file, m_stitchIndex) &&
           WriteInt32(file, m_equalization ? 1 : 0) && (!m_equalization || m_equalization->Write(file)) &&
           WriteFloat(file, m_coefficient) && WriteInt32(file, m_sourceKind);
}

bool CqdShot::Read(std::FILE* file) {
    using namespace CqdBinaryIO;
    int32_t version = 0;
    if (!ReadInt32(file, version) || (version != 1 && version != 2)) return false;

    // Everything is read aside first; the shot changes only once the whole record is there.
    CqdCamera camera(m_camera);
    int32_t width = 0, height = 0, first = 0, last = 0, step = 0;
    CqdString pattern(m_pattern), displayName(m_displayName);
    int32_t fieldMode = 0, pixelFormat = 0;
    CqdString auxPattern(m_auxPattern), auxName(m_auxName);
    int32_t auxFieldMode = 0, auxPixelFormat = 0, levelCount = 0;
    uint8_t tfFlag = 0;
    double z = 0.0;
    CqdString maskPattern(m_maskPattern), maskName(m_maskName);
    int32_t maskFieldMode = 0, maskPixelFormat = 0, maskMode = 0, stitchIndex = 0, hasTable = 0;
    std::unique_ptr<CqdEqualizationFunction> table;
    float coefficient = 0.0f;
    // A version 1 record carries no kind, so the one the shot already has is kept; a caller can
    // set it with SetSourceKind before reading.
    int32_t kind = m_sourceKind;
    if (!camera.Read(file) || !ReadInt32(file, width) || !ReadInt32(file, height) || !ReadInt32(file, first) ||
        !ReadInt32(file, last) || !ReadInt32(file, step) || !pattern.Read(file) || !displayName.Read(file) ||
        !ReadInt32(file, fieldMode) || !ReadInt32(file, pixelFormat) || !auxPattern.Read(file) || !auxName.Read(file) ||
        !ReadInt32(file, auxFieldMode) || !ReadInt32(file, auxPixelFormat) || !ReadInt32(file, levelCount) ||
        !ReadByte(file, tfFlag) || !ReadDouble(file, z) || !maskPattern.Read(file) || !maskName.Read(file) ||
        !ReadInt32(file, maskFieldMode) || !ReadInt32(file, maskPixelFormat) || !ReadInt32(file, maskMode) ||
        !ReadInt32(file, stitchIndex) || !ReadInt32(file, hasTable))
        return false;
    // The flag decides whether a table follows, so any other value means the rest of the record
    // cannot be located reliably.
    if (hasTable != 0 && hasTable != 1) return false;
    if (hasTable) {
        table = std::make_unique<CqdEqualizationFunction>();
        if (!table->Read(file)) return false;
    }
    if (!ReadFloat(file, coefficient)) return false;
    if (version == 2 && !ReadInt32(file, kind)) return false;

    m_camera = std::move(camera);
    m_width = width;
    m_height = height;
    m_first = first;
    m_last = last;
    m_step = step;
    m_pattern = pattern;
    m_displayName = displayName;
    // The setters are used here rather than plain stores, so that sequences still open from before
    // also receive the new values.
    SetFieldMode(fieldMode);
    SetPixelFormat(pixelFormat);
    m_auxPattern = auxPattern;
    m_auxName = auxName;
    SetAuxFieldMode(auxFieldMode);
    SetAuxPixelFormat(auxPixelFormat);
    m_levelCount = levelCount;
    m_tfFlag = tfFlag != 0;
    m_z = z;
    m_maskName = maskName;
    m_maskFieldMode = maskFieldMode;
    m_maskPixelFormat = maskPixelFormat;
    m_maskMode = maskMode;
    m_maskPattern = maskPattern;
    // The mask's field mode, pixel format and mode are stored above because SetMaskSource opens
    // the mask with them and applies the size rule. Its result is not checked, so a refused mask
    // does not make Read fail.
    if (!maskPattern.IsEmpty()) SetMaskSource(maskPattern);
    m_stitchIndex = stitchIndex;
    if (table) m_equalization = std::move(table);
    m_coefficient = coefficient;
    m_sourceKind = kind;
    // This comes after the recorded size is stored: if the images are missing, that size stays,
    // and if they open, their own size replaces it. It also drops any cube shot made from the
    // previous source.
    if (!m_pattern.IsEmpty()) SetImageSource(m_pattern, kind, first, last, step);
    return true;
}
