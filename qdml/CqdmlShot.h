// "SHOT": one shot of the project: its id and name, the camera information ("CINF") it uses, the
// size of its images, the rotation its image is shown with, its place in the image strip and two
// values kept for the user interface; an optional time range ("TRNG"), its camera frames ("CFRM")
// and its image plane ("IPLN"). Child of the root "QDML"; the factory registers it under its "i".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlTimeRange;
class CqdmlCameraFrame;
class CqdmlImagePlane;

class CqdmlShot final : public CqdmlElementT<CqdmlShot> {
public:
    static constexpr const char* kTag = "SHOT";

    CqdmlShot() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlShot>& Attributes();

    // "i": low 24 bits of the shot's element id.
    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "ci": the "i" of the shot's "CINF".
    std::uint32_t GetCameraInfoId() const { return m_cameraInfoId; }
    void SetCameraInfoId(std::uint32_t id) { m_cameraInfoId = id; }
    // "w", "h": image size in pixels; always written.
    std::uint32_t GetWidth() const { return m_width; }
    void SetWidth(std::uint32_t width) { m_width = width; }
    std::uint32_t GetHeight() const { return m_height; }
    void SetHeight(std::uint32_t height) { m_height = height; }
    // "vup": QdmlImageRotation.
    int GetImageRotation() const { return m_imageRotation; }
    void SetImageRotation(int rotation) { m_imageRotation = rotation; }
    double GetZ() const { return m_z; }
    void SetZ(double z) { m_z = z; }
    // "tf": true by default, so only ever written as "0".
    bool GetTf() const { return m_tf; }
    void SetTf(bool tf) { m_tf = tf; }
    // "row", "col": thumbnail place in the image strip, in units of its thumbnail scale; written
    // rounded to 1/1000.
    double GetRow() const { return m_row; }
    void SetRow(double row) { m_row = row; }
    double GetColumn() const { return m_column; }
    void SetColumn(double column) { m_column = column; }

    // The first "TRNG" and "IPLN" created stay the shot's.
    CqdmlTimeRange* NewTimeRange();
    CqdmlTimeRange* GetTimeRange() { return m_timeRange.Get(); }
    const CqdmlTimeRange* GetTimeRange() const { return m_timeRange.Get(); }

    CqdmlCameraFrame* NewCameraFrame();
    std::size_t GetCameraFrameCount() const { return m_cameraFrames.GetCount(); }
    CqdmlCameraFrame* GetCameraFrame(std::size_t index) { return m_cameraFrames.Get(index); }
    const CqdmlCameraFrame* GetCameraFrame(std::size_t index) const { return m_cameraFrames.Get(index); }

    CqdmlImagePlane* NewImagePlane();
    CqdmlImagePlane* GetImagePlane() { return m_imagePlane.Get(); }
    const CqdmlImagePlane* GetImagePlane() const { return m_imagePlane.Get(); }

private:
    std::uint32_t m_id;
    std::string m_name;
    std::uint32_t m_cameraInfoId;
    std::uint32_t m_width;
    std::uint32_t m_height;
    int m_imageRotation;
    double m_z;
    bool m_tf;
    double m_row;
    double m_column;
    QdmlChildSlot<CqdmlTimeRange> m_timeRange;
    QdmlChildList<CqdmlCameraFrame> m_cameraFrames;
    QdmlChildSlot<CqdmlImagePlane> m_imagePlane;
};
