#include "project/CqdStitch.h"

#include <vector>

#include "geometry/CqdBinaryIO.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"

namespace {
constexpr int32_t kStitchVersion = 1;
}

void CqdStitch::AddShot(CqdShot* shot) {
    if (shot) m_members[shot->GetElementId()] = shot;
}

bool CqdStitch::HasShot(const CqdShot* shot) const {
    for (const auto& [id, member] : m_members)
        if (member == shot) return true;
    return false;
}

int CqdStitch::GetIndexedShotCount() const {
    int count = 0;
    for (const auto& [id, shot] : m_members) count += shot && shot->GetStitchIndex() != 0 ? 1 : 0;
    return count;
}

bool CqdStitch::IsLinked(int32_t a, int32_t b) const {
    const auto row = m_links.find(a);
    if (row == m_links.end()) return false;
    const auto flag = row->second.find(b);
    return flag != row->second.end() && flag->second;
}

void CqdStitch::AssignStitchIndices() {
    std::vector<int32_t> ids;
    std::vector<CqdShot*> shots;
    for (const auto& [id, shot] : m_members) {
        ids.push_back(id);
        shots.push_back(shot);
    }
    const size_t m = ids.size();
    int32_t n = 1;
    std::set<size_t> pending;

    // Singles: linked to themselves and to nothing else.
    for (size_t i = 0; i < m; ++i) {
        bool self = false, other = false;
        if (const auto row = m_links.find(ids[i]); row != m_links.end()) {
            for (const auto& [b, flag] : row->second) {
                if (!flag) continue;
                (b == ids[i] ? self : other) = true;
            }
        }
        if (self && !other) {
            m_links[ids[i]][ids[i]] = false;
            m_indices.insert(n);
            if (shots[i]) shots[i]->SetStitchIndex(n);
            ++n;
        } else {
            pending.insert(i);
        }
    }

    // Reachability between members through links (Warshall's closure); links to shots that are
    // not members reach nobody who could receive an index.
    std::vector<char> reach(m * m, 0);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j) reach[i * m + j] = IsLinked(ids[i], ids[j]) ? 1 : 0;
    for (size_t k = 0; k < m; ++k)
        for (size_t i = 0; i < m; ++i) {
            if (!reach[i * m + k]) continue;
            for (size_t j = 0; j < m; ++j)
                if (reach[k * m + j]) reach[i * m + j] = 1;
        }

    // Groups, by their smallest pending member; a member without links uses up an index alone.
    while (!pending.empty()) {
        const size_t o = *pending.begin();
        for (size_t j = 0; j < m; ++j) {
            if (!reach[o * m + j]) continue;
            if (shots[j]) shots[j]->SetStitchIndex(n);
            pending.erase(j);
        }
        pending.erase(o);
        m_indices.insert(n);
        ++n;
    }
}

bool CqdStitch::Write(std::FILE* file) const {
    using namespace CqdBinaryIO;
    if (!WriteInt32(file, kStitchVersion) || !WriteInt32(file, int32_t(m_members.size()))) return false;
    for (const auto& [id, shot] : m_members)
        if (!WriteInt32(file, id) || !WriteInt32(file, shot ? shot->GetElementId() : 0)) return false;
    if (!WriteInt32(file, int32_t(m_links.size()))) return false;
    for (const auto& [a, row] : m_links) {
        if (!WriteInt32(file, a) || !WriteInt32(file, int32_t(row.size()))) return false;
        for (const auto& [b, flag] : row)
            if (!WriteInt32(file, b) || !WriteByte(file, flag ? 1 : 0)) return false;
    }
    return m_viewingCamera.Write(file) && WriteDouble(file, m_focal) && WriteDouble(file, m_distortion) &&
           WriteInt32(file, m_focalState) && WriteInt32(file, m_distortionState);
}

bool CqdStitch::Read(std::FILE* file, CqdDatabase& database) {
    using namespace CqdBinaryIO;
    int32_t version = 0, count = 0;
    if (!ReadInt32(file, version) || version != kStitchVersion || !ReadInt32(file, count) || count < 0) return false;

    // Read aside; the stitch changes only once the whole record is there and every member is a
    // shot of the database.
    Members members;
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0, shotId = 0;
        if (!ReadInt32(file, key) || !ReadInt32(file, shotId)) return false;
        // An exact id: -1 would otherwise stand for the database's first shot.
        if (key != shotId || ElementTypeOf(shotId) != kShotElement) return false;
        CqdShot* shot = database.FindShot(shotId);
        if (!shot) return false;
        members[key] = shot;
    }
    Links links;
    int32_t rows = 0;
    if (!ReadInt32(file, rows) || rows < 0) return false;
    for (int32_t i = 0; i < rows; ++i) {
        int32_t a = 0, entries = 0;
        if (!ReadInt32(file, a) || !ReadInt32(file, entries) || entries < 0) return false;
        auto& row = links[a];
        for (int32_t j = 0; j < entries; ++j) {
            int32_t b = 0;
            uint8_t flag = 0;
            if (!ReadInt32(file, b) || !ReadByte(file, flag)) return false;
            row[b] = flag != 0;
        }
    }
    CqdCameraParameters viewingCamera = m_viewingCamera;
    double focal = 0, distortion = 0;
    int32_t focalState = 0, distortionState = 0;
    if (!viewingCamera.Read(file) || !ReadDouble(file, focal) || !ReadDouble(file, distortion) ||
        !ReadInt32(file, focalState) || !ReadInt32(file, distortionState))
        return false;

    for (const auto& [id, shot] : members) {
        m_members[id] = shot;
        if (shot->GetStitchIndex() > 0) m_indices.insert(shot->GetStitchIndex());
    }
    for (const auto& [a, row] : links)
        for (const auto& [b, flag] : row) m_links[a][b] = flag;
    m_viewingCamera = viewingCamera;
    m_focal = focal;
    m_distortion = distortion;
    m_focalState = focalState;
    m_distortionState = distortionState;
    return true;
}
