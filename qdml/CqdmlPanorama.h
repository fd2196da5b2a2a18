// "PAN": the panorama output settings of a stitch: export type, image format, output path
// (relative to the project file's folder), add-extension flag, cube-face naming, output size and
// camera-file flag. Child of "MOSAIC". A panorama at its defaults is left out of the file.
//
// The enumerations number things their own way: QdmlPanoramaFormat 0..7 are the export types
// 1, 2, 3, 4, 6, 8, 7, 5 and QdmlImageFormat 0..7 the image formats 2, 1, 3, 4, 5, 6, 7, 8 of the
// render settings; QdmlCubeFaceNaming 0 ("num") is face naming 1 and 1 ("qd") face naming 0.
#pragma once

#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlPanorama final : public CqdmlElementT<CqdmlPanorama> {
public:
    static constexpr const char* kTag = "PAN";

    CqdmlPanorama() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlPanorama>& Attributes();

    // "pf": QdmlPanoramaFormat, 7 ("pln") by default.
    int GetFormat() const { return m_format; }
    void SetFormat(int format) { m_format = format; }
    // "if": QdmlImageFormat, 0 ("jpg") by default.
    int GetImageFormat() const { return m_imageFormat; }
    void SetImageFormat(int format) { m_imageFormat = format; }
    // "path": output directory and name.
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    // "fx": add-extension flag, true by default.
    bool GetFx() const { return m_fx; }
    void SetFx(bool fx) { m_fx = fx; }
    // "cx": QdmlCubeFaceNaming, 1 ("qd") by default.
    int GetCubeFaceNaming() const { return m_cubeFaceNaming; }
    void SetCubeFaceNaming(int naming) { m_cubeFaceNaming = naming; }
    std::uint32_t GetWidth() const { return m_width; }
    void SetWidth(std::uint32_t width) { m_width = width; }
    std::uint32_t GetHeight() const { return m_height; }
    void SetHeight(std::uint32_t height) { m_height = height; }
    // "cam": write a camera description file beside the output.
    bool GetCam() const { return m_cam; }
    void SetCam(bool cam) { m_cam = cam; }

protected:
    bool IsDefaultValue() const override { return AttributesAtDefault(); }

private:
    int m_format;
    int m_imageFormat;
    std::string m_path;
    bool m_fx;
    int m_cubeFaceNaming;
    std::uint32_t m_width;
    std::uint32_t m_height;
    bool m_cam;
};
