// "MOSAIC": one stitch of the project: its name, its member shots ("sl", the shots' ids), its
// stitching links ("STITCH"), its shared camera ("CFRM") and its panorama output settings ("PAN").
// Child of the root "QDML", which keeps the first one as the project's mosaic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CxmlTranscoder.h"
#include "qdml/CqdmlElement.h"

class CqdmlCameraFrame;
class CqdmlPanorama;

// "STITCH": a stitched member shot "s1", linked to the shot "s2" (0 for none).
class CqdmlStitching final : public CqdmlElementT<CqdmlStitching> {
public:
    static constexpr const char* kTag = "STITCH";

    CqdmlStitching() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlStitching>& Attributes();

    std::uint32_t GetFirstShotId() const { return m_firstShotId; }
    void SetFirstShotId(std::uint32_t id) { m_firstShotId = id; }
    std::uint32_t GetSecondShotId() const { return m_secondShotId; }
    void SetSecondShotId(std::uint32_t id) { m_secondShotId = id; }

private:
    std::uint32_t m_firstShotId;
    std::uint32_t m_secondShotId;
};

class CqdmlMosaic final : public CqdmlElementT<CqdmlMosaic> {
public:
    static constexpr const char* kTag = "MOSAIC";

    CqdmlMosaic() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlMosaic>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "ci": carried from a template's mosaic.
    std::uint32_t GetCi() const { return m_ci; }
    void SetCi(std::uint32_t ci) { m_ci = ci; }
    // "sl": ids of the member shots in member order.
    void AddShotId(std::int32_t id) { m_shotIds.push_back(id); }
    std::size_t GetShotIdCount() const { return m_shotIds.size(); }
    std::int32_t GetShotId(std::size_t index) const;

    CqdmlStitching* NewStitching() { return m_stitchings.New(*this); }
    std::size_t GetStitchingCount() const { return m_stitchings.GetCount(); }
    CqdmlStitching* GetStitching(std::size_t index) { return m_stitchings.Get(index); }
    const CqdmlStitching* GetStitching(std::size_t index) const { return m_stitchings.Get(index); }

    // The first "CFRM" and "PAN" created stay the mosaic's.
    CqdmlCameraFrame* NewCameraFrame();
    CqdmlCameraFrame* GetCameraFrame() { return m_cameraFrame.Get(); }
    const CqdmlCameraFrame* GetCameraFrame() const { return m_cameraFrame.Get(); }
    CqdmlPanorama* NewPanorama();
    CqdmlPanorama* GetPanorama() { return m_panorama.Get(); }
    const CqdmlPanorama* GetPanorama() const { return m_panorama.Get(); }

private:
    std::string m_name;
    std::uint32_t m_ci;
    CxmlIntList m_shotIds;
    QdmlChildList<CqdmlStitching> m_stitchings;
    QdmlChildSlot<CqdmlCameraFrame> m_cameraFrame;
    QdmlChildSlot<CqdmlPanorama> m_panorama;
};
