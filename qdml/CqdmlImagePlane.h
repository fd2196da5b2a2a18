// "IPLN": the image plane of a shot: the kind of its source image, its image file (relative to the
// project file's folder), its field mode, three numbers that templates carry, its image frames
// ("IFRM", which hold the markers) and its equalisation table ("LUT"). Child of "SHOT".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlImageFrame;
class CqdmlLuminanceTable;

class CqdmlImagePlane final : public CqdmlElementT<CqdmlImagePlane> {
public:
    static constexpr const char* kTag = "IPLN";

    CqdmlImagePlane() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlImagePlane>& Attributes();

    // "k": QdmlProjection of the source image.
    int GetProjection() const { return m_projection; }
    void SetProjection(int projection) { m_projection = projection; }
    // "img": image file or numbered file pattern.
    const std::string& GetImagePath() const { return m_imagePath; }
    void SetImagePath(const std::string& path) { m_imagePath = path; }
    // "b", "e", "s": carried for templates.
    std::uint32_t GetBegin() const { return m_begin; }
    void SetBegin(std::uint32_t begin) { m_begin = begin; }
    std::uint32_t GetEnd() const { return m_end; }
    void SetEnd(std::uint32_t end) { m_end = end; }
    std::uint32_t GetStep() const { return m_step; }
    void SetStep(std::uint32_t step) { m_step = step; }
    // "im": QdmlInterlaceMode, the field mode of the image sequence.
    int GetInterlaceMode() const { return m_interlaceMode; }
    void SetInterlaceMode(int mode) { m_interlaceMode = mode; }

    CqdmlImageFrame* NewImageFrame();
    std::size_t GetImageFrameCount() const { return m_imageFrames.GetCount(); }
    CqdmlImageFrame* GetImageFrame(std::size_t index) { return m_imageFrames.Get(index); }
    const CqdmlImageFrame* GetImageFrame(std::size_t index) const { return m_imageFrames.Get(index); }

    // The first "LUT" created stays the plane's.
    CqdmlLuminanceTable* NewLuminanceTable();
    CqdmlLuminanceTable* GetLuminanceTable() { return m_luminanceTable.Get(); }
    const CqdmlLuminanceTable* GetLuminanceTable() const { return m_luminanceTable.Get(); }

private:
    int m_projection;
    std::string m_imagePath;
    std::uint32_t m_begin;
    std::uint32_t m_end;
    std::uint32_t m_step;
    int m_interlaceMode;
    QdmlChildList<CqdmlImageFrame> m_imageFrames;
    QdmlChildSlot<CqdmlLuminanceTable> m_luminanceTable;
};
