// One photograph of a panorama, or one series of frames taken from one place: its image source (a
// numbered file pattern, opened as an image sequence), its camera with one record per frame, an
// optional mask, its place and index in its stitch, its equalisation table and coefficient, and a
// few display settings. Shots are registered in the project database under ids of type 1 and own
// their sequences, their equalisation table and, for a panorama source, the cube shot made from
// it. A shot and its cube shot form a chain: field mode, pixel format and the camera reset act on
// both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/CqdElement.h"
#include "core/CqdString.h"
#include "core/CqdVect2.h"
#include "geometry/CqdCamera.h"
#include "image/CqdEqualizationFunction.h"
#include "image/CqdImage.h"
#include "image/CqdImageSequence.h"

// What a shot's image source holds. A cube source has six frames, the faces front, left, back,
// right, up and down.
enum ShotSourceKind : int32_t {
    kNoSource = 0,
    kPlaneSource = 1,
    kCubeSource = 2,
    kSphericalPanoramaSource = 3,
    kCylindricalPanoramaSource = 4,
};

// Mask modes: 1 asks the mask to have the shot image's size; 2 and 3 make the shot an overlay,
// which is neither stitched nor equalised.
enum ShotMaskMode : int32_t { kMaskNoSizeRule = 0, kMaskSameSize = 1, kMaskOverlay1 = 2, kMaskOverlay2 = 3 };

// The image type mask a stored pixel-format code stands for; unknown codes stand for gray8 or
// RGB8, like code 10. Sequences are always given the mask, never the code.
int32_t ShotPixelFormatMask(int32_t code);

class CqdShot : public CqdElementNamed {
public:
    static constexpr int32_t kDefaultPixelFormat = 10;

    CqdShot();
    CqdShot(const CqdShot&) = delete;
    CqdShot& operator=(const CqdShot&) = delete;
    // Removes the cube-face files the shot made.
    ~CqdShot() override;

    // Every member back to its default; the sequences, the cube shot and its files go.
    void Reset();

    // Image source. Replaces the sequence (and drops the cube shot and its files), stores the
    // kind, frames and pattern, names the shot after the pattern's file when it has no display
    // name, and takes the image size from the sequence when the sequence could read its first
    // frame's header (no frame is decoded); a shot whose files are missing keeps the size it had.
    // Always true.
    bool SetImageSource(const CqdString& pattern, int32_t kind, int32_t first, int32_t last, int32_t step);
    // Another picture for the shot, of its source kind and frames, which keeps the size the shot's
    // cameras and points are in when that is known: a picture of another size is not taken for the
    // shot, whose size stays and whose sequence refuses every frame, saying so, until another
    // source is set (IsImageOfAnotherSize).
    void ReplaceImage(const CqdString& pattern);
    bool IsImageOfAnotherSize() const;
    // Plain stores, used before a source is opened.
    void SetSourceKind(int32_t kind) { m_sourceKind = kind; }
    void SetFrames(int32_t first, int32_t last, int32_t step);
    void SetImageSize(int32_t width, int32_t height);
    // Frame -1 is the sequence's first frame. The image belongs to the frame cache; null without
    // a sequence or when the frame cannot be read.
    CqdImage* GetImage(int32_t frame);
    CqdImage* GetMaskImage();
    // The pixel type GetImage gives, known from the first frame's header without decoding it;
    // ImageTypeFloat while the shot has no open sequence.
    ImageTypeCode GetFrameType() const { return m_sequence ? m_sequence->GetFrameType() : ImageTypeFloat; }
    // Frames first, first + step, ... up to last; 0 when last is below first. A step below 1
    // counts as 1.
    int32_t GetFrameCount() const;

    void SetFieldMode(int32_t mode);
    void SetPixelFormat(int32_t code);
    void SetAuxFieldMode(int32_t mode);
    void SetAuxPixelFormat(int32_t code);
    void SetAuxPattern(const CqdString& pattern) { m_auxPattern = pattern; }
    void SetAuxName(const CqdString& name) { m_auxName = name; }
    void SetMaskFieldMode(int32_t mode);
    void SetMaskPixelFormat(int32_t code);

    // Mask: the source is refused (and no mask sequence remains) when it breaks the size rule;
    // a mode that would break it is refused and the previous mode kept.
    bool SetMaskSource(const CqdString& pattern);
    bool SetMaskMode(int32_t mode);
    // False only in mode 1 with both sequences present and of different sizes.
    bool IsMaskCompatible() const;

    void SetDisplayName(const CqdString& name) { m_displayName = name; }
    void SetLevelCount(int32_t count) { m_levelCount = count; }
    void SetViewUp(int32_t code) { m_viewUp = code; }
    void SetTfFlag(bool flag) { m_tfFlag = flag; }
    void SetZ(double z) { m_z = z; }
    // Row and column of the thumbnail in the image strip, in cells; (0, 0) leaves it to the strip.
    void SetStripPosition(double row, double column) { m_stripPosition = {row, column}; }
    void SetStitchIndex(int32_t index) { m_stitchIndex = index; }
    void SetCoefficient(float coefficient) { m_coefficient = coefficient; }
    // The shot owns the table from here on; the one it held is deleted.
    void SetEqualizationFunction(std::unique_ptr<CqdEqualizationFunction> function);

    int32_t GetSourceKind() const { return m_sourceKind; }
    CqdCamera& GetCamera() { return m_camera; }
    const CqdCamera& GetCamera() const { return m_camera; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetFirstFrame() const { return m_first; }
    int32_t GetLastFrame() const { return m_last; }
    int32_t GetFrameStep() const { return m_step; }
    const CqdString& GetPattern() const { return m_pattern; }
    const CqdString& GetDisplayName() const { return m_displayName; }
    int32_t GetFieldMode() const { return m_fieldMode; }
    int32_t GetPixelFormat() const { return m_pixelFormat; }
    CqdImageSequence* GetImageSequence() const { return m_sequence.get(); }
    const CqdString& GetCubeFaceBase() const { return m_cubeFaceBase; }
    const CqdString& GetAuxPattern() const { return m_auxPattern; }
    const CqdString& GetAuxName() const { return m_auxName; }
    int32_t GetAuxFieldMode() const { return m_auxFieldMode; }
    int32_t GetAuxPixelFormat() const { return m_auxPixelFormat; }
    int32_t GetLevelCount() const { return m_levelCount; }
    int32_t GetViewUp() const { return m_viewUp; }
    CqdVect2<double> GetStripPosition() const { return m_stripPosition; }
    bool GetTfFlag() const { return m_tfFlag; }
    double GetZ() const { return m_z; }
    const CqdString& GetMaskPattern() const { return m_maskPattern; }
    const CqdString& GetMaskName() const { return m_maskName; }
    int32_t GetMaskFieldMode() const { return m_maskFieldMode; }
    int32_t GetMaskMode() const { return m_maskMode; }
    int32_t GetMaskPixelFormat() const { return m_maskPixelFormat; }
    CqdImageSequence* GetMaskSequence() const { return m_maskSequence.get(); }
    int32_t GetStitchIndex() const { return m_stitchIndex; }
    CqdEqualizationFunction* GetEqualizationFunction() const { return m_equalization.get(); }
    float GetCoefficient() const { return m_coefficient; }

    // For this shot and its cube shot: default camera records for every frame number from the
    // first to the last frame, counting by 1; frames outside that range stay.
    void ResetCameraFrames();

    // The six cube faces of the source: the shot itself for a cube source, none for a plane
    // source, and for a panorama source a cube shot built on first use from face files in the
    // temporary folder (its first frame follows the shot's camera). Null when it cannot be made.
    CqdShot* GetCubeShot();
    // Resamples the first frame of a panorama source into six faces, writes them as uncompressed
    // TIFF files beside a new temporary base name and opens them as the cube shot. On any failure
    // every file written is removed and there is no cube shot.
    bool BuildCubeFaces();
    // Drops the cube shot and removes its face files and its temporary base file.
    void DeleteCubeFaces();

    // Version 2: camera, sizes, frames, texts, formats and modes, equalisation table, coefficient,
    // source kind (version 1 lacks the kind). Read accepts versions 1 and 2, takes a whole record
    // or changes nothing, then opens the mask and image sources it names.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file);

private:
    int32_t m_sourceKind = kNoSource;
    CqdCamera m_camera;
    int32_t m_width = -1;
    int32_t m_height = -1;
    int32_t m_first = -1;
    int32_t m_last = -1;
    int32_t m_step = 1;
    CqdString m_pattern;
    CqdString m_displayName;
    int32_t m_fieldMode = 0;
    int32_t m_pixelFormat = kDefaultPixelFormat;
    std::unique_ptr<CqdImageSequence> m_sequence;
    std::unique_ptr<CqdShot> m_cubeShot;
    CqdString m_cubeFaceBase;
    CqdString m_auxPattern;
    CqdString m_auxName;
    int32_t m_auxFieldMode = 0;
    int32_t m_auxPixelFormat = kDefaultPixelFormat;
    std::unique_ptr<CqdImageSequence> m_auxSequence;
    int32_t m_levelCount = 1;
    int32_t m_viewUp = 0;
    CqdVect2<double> m_stripPosition;
    bool m_tfFlag = true;
    double m_z = 0.0;
    CqdString m_maskPattern;
    CqdString m_maskName;
    int32_t m_maskFieldMode = 0;
    int32_t m_maskMode = kMaskNoSizeRule;
    int32_t m_maskPixelFormat = kDefaultPixelFormat;
    std::unique_ptr<CqdImageSequence> m_maskSequence;
    int32_t m_stitchIndex = 0;
    std::unique_ptr<CqdEqualizationFunction> m_equalization;
    float m_coefficient = 1.0f;
};
