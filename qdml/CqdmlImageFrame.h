// "IFRM": the markers ("M") measured in one image, or in one cube face, of a shot, and stencil
// masks ("MASK") given as lists of positions ("P"). Child of "IPLN".
#pragma once

#include <cstddef>
#include <cstdint>

#include "qdml/CqdmlElement.h"

class CqdmlMarker;
class CqdmlPosition;

// "MASK": a stencil mask, a list of positions. It has no attributes of its own.
class CqdmlStencilMask final : public CqdmlElementT<CqdmlStencilMask> {
public:
    static constexpr const char* kTag = "MASK";

    CqdmlStencilMask() : CqdmlElementT(kTag) {}
    static const QdmlAttributeTable<CqdmlStencilMask>& Attributes();

    CqdmlPosition* NewPosition();
    std::size_t GetPositionCount() const { return m_positions.GetCount(); }
    CqdmlPosition* GetPosition(std::size_t index) { return m_positions.Get(index); }
    const CqdmlPosition* GetPosition(std::size_t index) const { return m_positions.Get(index); }

private:
    QdmlChildList<CqdmlPosition> m_positions;
};

class CqdmlImageFrame final : public CqdmlElementT<CqdmlImageFrame> {
public:
    static constexpr const char* kTag = "IFRM";

    CqdmlImageFrame() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlImageFrame>& Attributes();

    // "t": face number (0 front, 1 left, 2 back, 3 right, 4 up, 5 down) of a frame whose "f" is "na".
    std::uint32_t GetFaceIndex() const { return m_faceIndex; }
    void SetFaceIndex(std::uint32_t index) { m_faceIndex = index; }
    // "f": QdmlCubeFace the markers were measured in; 0 ("na") for a frame not tied to a face.
    int GetFace() const { return m_face; }
    void SetFace(int face) { m_face = face; }
    // "rl": the shot's number of resolution levels minus one.
    std::uint32_t GetRl() const { return m_rl; }
    void SetRl(std::uint32_t rl) { m_rl = rl; }

    CqdmlMarker* NewMarker();
    std::size_t GetMarkerCount() const { return m_markers.GetCount(); }
    CqdmlMarker* GetMarker(std::size_t index) { return m_markers.Get(index); }
    const CqdmlMarker* GetMarker(std::size_t index) const { return m_markers.Get(index); }

    CqdmlStencilMask* NewStencilMask() { return m_masks.New(*this); }
    std::size_t GetStencilMaskCount() const { return m_masks.GetCount(); }
    CqdmlStencilMask* GetStencilMask(std::size_t index) { return m_masks.Get(index); }
    const CqdmlStencilMask* GetStencilMask(std::size_t index) const { return m_masks.Get(index); }

private:
    std::uint32_t m_faceIndex;
    int m_face;
    std::uint32_t m_rl;
    QdmlChildList<CqdmlMarker> m_markers;
    QdmlChildList<CqdmlStencilMask> m_masks;
};
