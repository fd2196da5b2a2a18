// "CINF": one camera device of the project: image size, film back, horizontal field of view,
// radial distortion and principal point, each parameter group with a CameraParameterState. A
// "SHOT" names the device it uses by this element's "i"; the factory registers it in the document.
//
// The film-back default of the element (32 by 24) is not that of a new camera device (36 by 24):
// a "CINF" read without "fbw" describes a 32-wide film back.
#pragma once

#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlCameraInfo final : public CqdmlElementT<CqdmlCameraInfo> {
public:
    static constexpr const char* kTag = "CINF";

    CqdmlCameraInfo() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlCameraInfo>& Attributes();

    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "sw", "sh": image size in pixels.
    std::uint32_t GetImageWidth() const { return m_imageWidth; }
    void SetImageWidth(std::uint32_t width) { m_imageWidth = width; }
    std::uint32_t GetImageHeight() const { return m_imageHeight; }
    void SetImageHeight(std::uint32_t height) { m_imageHeight = height; }
    // "fbs", "fbw", "fbh"
    int GetFilmBackState() const { return m_filmBackState; }
    void SetFilmBackState(int state) { m_filmBackState = state; }
    double GetFilmBackWidth() const { return m_filmBackWidth; }
    void SetFilmBackWidth(double width) { m_filmBackWidth = width; }
    double GetFilmBackHeight() const { return m_filmBackHeight; }
    void SetFilmBackHeight(double height) { m_filmBackHeight = height; }
    // "fovs", "fovx": horizontal field of view in degrees.
    int GetFovState() const { return m_fovState; }
    void SetFovState(int state) { m_fovState = state; }
    double GetFovX() const { return m_fovX; }
    void SetFovX(double fovX) { m_fovX = fovX; }
    // "ds", "rd"
    int GetDistortionState() const { return m_distortionState; }
    void SetDistortionState(int state) { m_distortionState = state; }
    double GetRadialDistortion() const { return m_radialDistortion; }
    void SetRadialDistortion(double distortion) { m_radialDistortion = distortion; }
    // "pps", "ppx", "ppy": principal point as fractions of the image size.
    int GetPrincipalPointState() const { return m_principalPointState; }
    void SetPrincipalPointState(int state) { m_principalPointState = state; }
    double GetPrincipalPointX() const { return m_principalPointX; }
    void SetPrincipalPointX(double x) { m_principalPointX = x; }
    double GetPrincipalPointY() const { return m_principalPointY; }
    void SetPrincipalPointY(double y) { m_principalPointY = y; }

private:
    std::uint32_t m_id;
    std::string m_name;
    std::uint32_t m_imageWidth;
    std::uint32_t m_imageHeight;
    int m_filmBackState;
    double m_filmBackWidth;
    double m_filmBackHeight;
    int m_fovState;
    double m_fovX;
    int m_distortionState;
    double m_radialDistortion;
    int m_principalPointState;
    double m_principalPointX;
    double m_principalPointY;
};
