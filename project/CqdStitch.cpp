#include "project/CqdStitch.h"

#include <algorithm>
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
    ids.reserve(m_members.size());
    shots.reserve(m_members.size());
    for (const auto& [id, shot] : m_members) {
        ids.push_back(id);
        shots.push_back(shot);
    }
    const size_t m = ids.size();
    int32_t n = 1;
    std::vector<char> pending(m, 0);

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
            pending[i] = 1;
        }
    }

    // The links between members as lists of successors (positions in ids); links to shots that
    // are not members reach nobody who could receive an index. Time and memory stay in
    // proportion to the members and links, however many there are.
    std::vector<size_t> first(m + 1, 0), successors;
    for (size_t i = 0; i < m; ++i) {
        if (const auto row = m_links.find(ids[i]); row != m_links.end()) {
            for (const auto& [b, flag] : row->second) {
                if (!flag) continue;
                const auto at = std::lower_bound(ids.begin(), ids.end(), b);
                if (at != ids.end() && *at == b) successors.push_back(size_t(at - ids.begin()));
            }
        }
        first[i + 1] = successors.size();
    }
    // Marks every member reachable from o through one link or more that is not marked yet, and
    // hands each to visit. What a marked member reaches is marked already, so the walk stops there.
    std::vector<size_t> stack;
    auto walk = [&](size_t o, std::vector<char>& marked, auto&& visit) {
        stack.assign(successors.begin() + first[o], successors.begin() + first[o + 1]);
        while (!stack.empty()) {
            const size_t j = stack.back();
            stack.pop_back();
            if (marked[j]) continue;
            marked[j] = 1;
            visit(j);
            stack.insert(stack.end(), successors.begin() + first[j], successors.begin() + first[j + 1]);
        }
    };

    // Groups, by their smallest pending member: each takes the next index and leaves, with every
    // member it reaches, the pending ones. A member without links uses up an index alone.
    std::vector<size_t> roots;
    std::vector<char> reached(m, 0);
    for (size_t o = 0; o < m; ++o) {
        if (!pending[o]) continue;
        roots.push_back(o);
        walk(o, reached, [&](size_t j) { pending[j] = 0; });
        pending[o] = 0;
        m_indices.insert(n + int32_t(roots.size()) - 1);
    }
    // Along one-way links a member may be reached from several groups; the last group to reach
    // it gives it its index. Walking the groups from the last, each member is indexed by the
    // first walk that finds it.
    std::vector<char> indexed(m, 0);
    for (size_t r = roots.size(); r-- > 0;) {
        const int32_t index = n + int32_t(r);
        walk(roots[r], indexed, [&](size_t j) {
            if (shots[j]) shots[j]->SetStitchIndex(index);
        });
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
