// "CFRM": the camera of one frame of a shot (field of view, radial distortion, pixel ratio,
// principal point, a flag) with its centre "T" and orientation "R"; under "MOSAIC" the shared
// camera of a stitch. "T" and "R" are also a scene node's translation and rotation under "XF".
//
// Angles are degrees. The field of view relates to a focal length f in pixels on an image w
// pixels wide as fovx = 2 atan(w / 2f); QdmlFovXFromFocalLength and QdmlFocalLengthFromFovX are
// the one place where every writer and reader of cameras converts.
#pragma once

#include <cstdint>

#include "qdml/CqdmlElement.h"
#include "qdml/QdmlTriple.h"

// "T": a camera centre or a translation; left out of the file when x, y and z are all 0.
class CqdmlTranslation final : public CqdmlTripleT<CqdmlTranslation> {
public:
    static constexpr const char* kTag = "T";
    static constexpr double kDefault = 0.0;
    static constexpr QdmlWritten kWritten = QdmlWritten::WhenNotDefault;

    CqdmlTranslation() : CqdmlTripleT(kTag) { ResetAttributes(); }
};

// "R": rotation angles about x, y and z in degrees; left out when all are 0.
class CqdmlRotation final : public CqdmlTripleT<CqdmlRotation> {
public:
    static constexpr const char* kTag = "R";
    static constexpr double kDefault = 0.0;
    static constexpr QdmlWritten kWritten = QdmlWritten::WhenNotDefault;

    CqdmlRotation() : CqdmlTripleT(kTag) { ResetAttributes(); }

    // A camera frame read without "R" keeps the rotation it had, so a writer that means zero
    // angles keeps the element: it is then written without attributes, as "<R/>".
    void SetKeptAtZero(bool kept) { m_keptAtZero = kept; }

protected:
    bool IsDefaultValue() const override { return !m_keptAtZero && CqdmlTripleT::IsDefaultValue(); }

private:
    bool m_keptAtZero = false;
};

class CqdmlCameraFrame final : public CqdmlElementT<CqdmlCameraFrame> {
public:
    static constexpr const char* kTag = "CFRM";

    CqdmlCameraFrame() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlCameraFrame>& Attributes();

    // "t": frame number of the shot's image sequence.
    std::uint32_t GetTime() const { return m_time; }
    void SetTime(std::uint32_t time) { m_time = time; }
    // "cf": the flag byte of the camera parameters.
    bool GetCfFlag() const { return m_cfFlag; }
    void SetCfFlag(bool flag) { m_cfFlag = flag; }
    // "fovx": horizontal field of view in degrees; always written.
    double GetFovX() const { return m_fovX; }
    void SetFovX(double fovX) { m_fovX = fovX; }
    double GetRadialDistortion() const { return m_radialDistortion; }
    void SetRadialDistortion(double distortion) { m_radialDistortion = distortion; }
    double GetPixelRatio() const { return m_pixelRatio; }
    void SetPixelRatio(double ratio) { m_pixelRatio = ratio; }
    // "ppx", "ppy": principal point as fractions of the image size.
    double GetPrincipalPointX() const { return m_principalPointX; }
    void SetPrincipalPointX(double x) { m_principalPointX = x; }
    double GetPrincipalPointY() const { return m_principalPointY; }
    void SetPrincipalPointY(double y) { m_principalPointY = y; }

    // The first "T" and "R" created stay the frame's.
    CqdmlTranslation* NewTranslation() { return m_translation.New(*this); }
    CqdmlTranslation* GetTranslation() { return m_translation.Get(); }
    const CqdmlTranslation* GetTranslation() const { return m_translation.Get(); }
    CqdmlRotation* NewRotation() { return m_rotation.New(*this); }
    CqdmlRotation* GetRotation() { return m_rotation.Get(); }
    const CqdmlRotation* GetRotation() const { return m_rotation.Get(); }

private:
    std::uint32_t m_time;
    bool m_cfFlag;
    double m_fovX;
    double m_radialDistortion;
    double m_pixelRatio;
    double m_principalPointX;
    double m_principalPointY;
    QdmlChildSlot<CqdmlTranslation> m_translation;
    QdmlChildSlot<CqdmlRotation> m_rotation;
};

// Horizontal field of view in degrees of a focal length in pixels on an image of the given width.
double QdmlFovXFromFocalLength(double focalLength, double width);
// Focal length in pixels of a horizontal field of view in degrees on an image of the given width.
double QdmlFocalLengthFromFovX(double fovX, double width);
