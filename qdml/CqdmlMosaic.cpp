/*
 * Maps mosaics and stitchings to attributes, reads single shot ids from a mosaic's list, and
 * creates its camera frame and panorama through the members that keep track of them.
 */
#include "qdml/CqdmlMosaic.h"

#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/QdmlIntList.h"

const QdmlAttributeTable<CqdmlStitching>& CqdmlStitching::Attributes() {
    using A = QdmlAttribute<CqdmlStitching>;
    // The first shot id is written even at 0, the second only when it is not 0, so a missing "s2"
    // stands for 0.
    static const QdmlAttributeTable<CqdmlStitching> table{
        A::Unsigned("s1", &CqdmlStitching::m_firstShotId, 0, QdmlWritten::Always),
        A::Unsigned("s2", &CqdmlStitching::m_secondShotId, 0, QdmlWritten::WhenNotDefault),
    };
    return table;
}

const QdmlAttributeTable<CqdmlMosaic>& CqdmlMosaic::Attributes() {
    using A = QdmlAttribute<CqdmlMosaic>;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    static const QdmlAttributeTable<CqdmlMosaic> table{
        A::String("n", &CqdmlMosaic::m_name, "", kChanged),
        A::Unsigned("ci", &CqdmlMosaic::m_ci, 0, kChanged),
        A::IntList("sl", &CqdmlMosaic::m_shotIds, kChanged),
    };
    return table;
}

// The argument is a place in the mosaic's shot list, not a shot id.
std::int32_t CqdmlMosaic::GetShotId(std::size_t index) const { return QdmlIntListEntry(m_shotIds, index); }

CqdmlCameraFrame* CqdmlMosaic::NewCameraFrame() { return m_cameraFrame.New(*this); }

CqdmlPanorama* CqdmlMosaic::NewPanorama() { return m_panorama.New(*this); }
