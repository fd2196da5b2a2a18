/*
 * Keeps the stitch model as parallel maps keyed by shot id, so each property can be read or
 * replaced alone. Adding a shot fills the maps, and the size map decides whether an id can be
 * removed. Stitch indices group the shots, with 0 meaning not indexed, while links are stored
 * separately as flags in both directions. The getters look ids up without inserting them, so a
 * query does not alter the model.
 */
#include "project/CqdMosaic.h"

#include "image/CqdEqualizationFunction.h"

CqdMosaic::CqdMosaic() = default;
CqdMosaic::~CqdMosaic() = default;

void CqdMosaic::AddShot(double width, double height, int32_t id, int32_t maskMode, int32_t stitchIndex,
                        std::unique_ptr<CqdEqualizationFunction> function, float coefficient, int32_t levelCount,
                        CqdCamera* camera) {
    m_sizes[id] = {width, height};
    m_maskModes[id] = maskMode;
    m_stitchIndices[id] = stitchIndex;
    if (function) m_functions[id] = std::move(function);
    m_coefficients[id] = coefficient;
    m_levelCounts[id] = levelCount;
    m_cameras[id] = camera;
}

bool CqdMosaic::RemoveShot(int32_t id) {
    // The size entry decides whether the shot exists; an unknown id returns here before the other
    // maps are touched.
    if (!m_sizes.erase(id)) return false;
    m_maskModes.erase(id);
    m_stitchIndices.erase(id);
    m_functions.erase(id);
    m_coefficients.erase(id);
    m_levelCounts.erase(id);
    m_cameras.erase(id);
    m_links.erase(id);
    return true;
}

namespace {
template <class M, class V>
V ValueOr(const M& map, int32_t id, V fallback) {
    auto it = map.find(id);
    return it == map.end() ? fallback : V(it->second);
}
}  // namespace

CqdVect2<double> CqdMosaic::GetShotSize(int32_t id) const { return ValueOr(m_sizes, id, CqdVect2<double>(0.0)); }
int32_t CqdMosaic::GetShotMaskMode(int32_t id) const { return ValueOr(m_maskModes, id, int32_t{0}); }
int32_t CqdMosaic::GetShotLevelCount(int32_t id) const { return ValueOr(m_levelCounts, id, int32_t{0}); }
double CqdMosaic::GetShotCoefficient(int32_t id) const { return ValueOr(m_coefficients, id, 0.0); }
int32_t CqdMosaic::GetShotStitchIndex(int32_t id) const { return ValueOr(m_stitchIndices, id, int32_t{0}); }
CqdCamera* CqdMosaic::FindShotCamera(int32_t id) const {
    return ValueOr(m_cameras, id, static_cast<CqdCamera*>(nullptr));
}

void CqdMosaic::ReplaceStitchIndex(int32_t from, int32_t to) {
    // If some shots already carry the target index, the two groups become one and cannot be told
    // apart afterwards.
    for (auto& [id, index] : m_stitchIndices)
        if (index == from) index = to;
}

int32_t CqdMosaic::CollectStitchIndices(std::set<int32_t>& indices) const {
    indices.clear();
    int32_t largest = 0;
    for (const auto& [id, index] : m_stitchIndices) {
        indices.insert(index);
        if (index > largest) largest = index;
    }
    // One above the largest index, not the first gap: indices 0, 2 and 5 give 6. With no shots, or
    // only index 0, the result is 1.
    return largest + 1;
}

int32_t CqdMosaic::CountIndexedShots() const {
    int32_t n = 0;
    for (const auto& [id, index] : m_stitchIndices) n += index > 0 ? 1 : 0;
    return n;
}

CqdEqualizationFunction* CqdMosaic::GetEqualizationFunction(int32_t id) const {
    auto it = m_functions.find(id);
    return it == m_functions.end() ? nullptr : it->second.get();
}

void CqdMosaic::SetEqualizationFunction(int32_t id, const CqdEqualizationFunction& table) {
    // The table is copied, so the caller keeps its own; any earlier table of this shot is
    // destroyed, and pointers to it become invalid.
    m_functions[id] = std::make_unique<CqdEqualizationFunction>(table);
}

// The entry stays with a null pointer, which GetEqualizationFunction returns just as it does for a
// missing one.
void CqdMosaic::DeleteEqualizationFunction(int32_t id) { m_functions[id].reset(); }

void CqdMosaic::LinkShots(int32_t a, int32_t b) {
    m_links[a][b] = true;
    m_links[b][a] = true;
}

void CqdMosaic::UnlinkShots(int32_t a, int32_t b) {
    // Unlinking stores false instead of erasing, so the pair remains visible in GetLinks; readers
    // must test the value, not just the presence of an entry.
    m_links[a][b] = false;
    m_links[b][a] = false;
}

bool CqdMosaic::AreShotsLinked(int32_t a, int32_t b) const {
    auto row = m_links.find(a);
    if (row == m_links.end()) return false;
    auto it = row->second.find(b);
    return it != row->second.end() && it->second;
}

bool CqdMosaic::IsShotLinked(int32_t a) const {
    auto row = m_links.find(a);
    if (row == m_links.end()) return false;
    // A row may hold nothing but false flags after unlinking, so having a row does not make a shot
    // linked.
    for (const auto& [b, flag] : row->second)
        if (flag) return true;
    return false;
}
