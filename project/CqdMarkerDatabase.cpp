/*
 * Adds to the four-key marker array its cursors, the per-shot id ranges and the file form. The
 * cursor functions all go through one helper and differ only in the key they leave free. Write
 * dumps the array's columns directly, so its layout and Read's must change together. Read builds a
 * separate database, checks its links and has it sorted again, and only then moves it over this
 * one, so a failure at any step leaves the current markers and ranges as they were.
 */
#include "project/CqdMarkerDatabase.h"

#include <vector>

#include "geometry/CqdBinaryIO.h"

namespace {
constexpr int32_t kMarkerDatabaseVersion = 1;
constexpr int kDimensions = 4;
// A growth step beyond this asks for absurd allocations on the next add.
constexpr int32_t kMaxGrowthStep = 1 << 16;
}  // namespace

CqdMarkerCursor CqdMarkerDatabase::Cursor(int free, int32_t set, int32_t frame, int32_t shot, int32_t id) {
    // The order of this array must match MarkerKey, because free is a position in the same four
    // keys.
    const int32_t keys[kDimensions] = {set, frame, shot, id};
    return GetCursorFree(free, keys);
}

CqdMarkerCursor CqdMarkerDatabase::GetCursor(int32_t set, int32_t frame, int32_t shot, int32_t id) {
    return Cursor(kMarkerIdKey, set, frame, shot, id);
}
CqdMarkerCursor CqdMarkerDatabase::GetCursorFree0(int32_t set, int32_t frame, int32_t shot, int32_t id) {
    return Cursor(kMarkerSetKey, set, frame, shot, id);
}
CqdMarkerCursor CqdMarkerDatabase::GetCursorFree1(int32_t set, int32_t frame, int32_t shot, int32_t id) {
    return Cursor(kMarkerFrameKey, set, frame, shot, id);
}
CqdMarkerCursor CqdMarkerDatabase::GetCursorFree2(int32_t set, int32_t frame, int32_t shot, int32_t id) {
    return Cursor(kMarkerShotKey, set, frame, shot, id);
}

void CqdMarkerDatabase::SetShotIdRange(int32_t shot, int32_t first, int32_t last) {
    m_firstIds[shot] = first;
    m_lastIds[shot] = last;
}

bool CqdMarkerDatabase::GetShotIdRange(int32_t shot, int32_t& first, int32_t& last) const {
    // The outputs are zeroed before the lookups, so a caller that ignores the result still gets
    // defined values.
    first = last = 0;
    const auto f = m_firstIds.find(shot);
    const auto l = m_lastIds.find(shot);
    if (f != m_firstIds.end()) first = f->second;
    if (l != m_lastIds.end()) last = l->second;
    return f != m_firstIds.end() && l != m_lastIds.end();
}

void CqdMarkerDatabase::RemoveShotIdRange(int32_t shot) {
    m_firstIds.erase(shot);
    m_lastIds.erase(shot);
}

// The base class knows nothing of the ranges, so they are cleared here; otherwise ranges of
// removed markers would outlive them.
void CqdMarkerDatabase::Clear() {
    CqdMultiDimArray<CqdMarker>::Clear();
    m_firstIds.clear();
    m_lastIds.clear();
}

bool CqdMarkerDatabase::Write(std::FILE* file) const {
    using namespace CqdBinaryIO;
    if (!WriteInt32(file, kMarkerDatabaseVersion) || !WriteInt32(file, m_n) || !WriteInt32(file, m_capacity) ||
        !WriteInt32(file, m_count) || !WriteInt32(file, m_growth))
        return false;
    for (int32_t p = 0; p < m_count; ++p)
        if (!m_values[size_t(p)].Write(file)) return false;
    // One buffer serves each dimension in turn, with 8 bytes per position: key first, link after
    // it. Position 3 has its key at byte 24 and its link at byte 28.
    std::vector<unsigned char> column(size_t(m_count) * 8);
    for (int d = 0; d < m_n; ++d) {
        for (int32_t p = 0; p < m_count; ++p) {
            PutInt32(&column[size_t(p) * 8], m_keys[size_t(d)][size_t(p)]);
            PutInt32(&column[size_t(p) * 8 + 4], m_links[size_t(d)][size_t(p)]);
        }
        // With no markers the column is empty and there is nothing to write, so the write is
        // skipped.
        if (!column.empty() && !WriteBytes(file, column.data(), column.size())) return false;
    }
    // Ranges are counted and listed by their first ids; a shot without a last id gets 0 there,
    // which keeps every entry at three integers.
    if (!WriteInt32(file, int32_t(m_firstIds.size()))) return false;
    for (const auto& [shot, first] : m_firstIds) {
        const auto last = m_lastIds.find(shot);
        if (!WriteInt32(file, shot) || !WriteInt32(file, first) ||
            !WriteInt32(file, last == m_lastIds.end() ? 0 : last->second))
            return false;
    }
    return true;
}

bool CqdMarkerDatabase::Read(std::FILE* file) {
    using namespace CqdBinaryIO;
    int32_t version = 0, n = 0, capacity = 0, count = 0, growth = 0;
    if (!ReadInt32(file, version) || version != kMarkerDatabaseVersion) return false;
    if (!ReadInt32(file, n) || !ReadInt32(file, capacity) || !ReadInt32(file, count) || !ReadInt32(file, growth))
        return false;
    if (n != kDimensions || count < 0 || capacity < count || growth < 1 || growth > kMaxGrowthStep) return false;
    // The markers and the key and link columns must all be there before anything is allocated.
    const long long remaining = RemainingBytes(file);
    // Each marker costs 24 bytes plus a key and a link in four dimensions, 56 in all. Two markers
    // therefore need 2 * 56 + 4 = 116 bytes, the 4 being the range count. A negative remaining
    // size skips this check, and the reads below then catch a short file.
    const long long recordBytes = CqdMarker::kBinarySize + 8LL * kDimensions;
    if (remaining >= 0 && remaining < count * recordBytes + 4) return false;

    CqdMarkerDatabase staged;
    staged.m_growth = growth;
    try {
        // The capacity read is only a hint: it is kept while it stays within one ordinary growth
        // step of what the markers need, so a forged header cannot ask for an absurd allocation.
        const int64_t room = std::max<int64_t>(count, kInitialCapacity) + kGrowthStep;
        // The result cannot fall below count, since capacity was checked against it and room is
        // larger still, so the writes by position below stay inside the arrays.
        staged.Reallocate(int32_t(std::min<int64_t>(capacity, room)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<unsigned char> bytes(CqdMarker::kBinarySize);
    for (int32_t p = 0; p < count; ++p) {
        if (!ReadBytes(file, bytes.data(), bytes.size())) return false;
        staged.m_values[size_t(p)].Decode(bytes.data());
    }
    bytes.resize(8);
    for (int d = 0; d < kDimensions; ++d) {
        std::vector<char> seen(size_t(count), 0);
        for (int32_t p = 0; p < count; ++p) {
            if (!ReadBytes(file, bytes.data(), 8)) return false;
            const int32_t link = GetInt32(bytes.data() + 4);
            // Links in range and without repeats, count of them, form a permutation. The range
            // test must come first because link indexes seen.
            if (link < 0 || link >= count || seen[size_t(link)]) return false;
            seen[size_t(link)] = 1;
            staged.m_keys[size_t(d)][size_t(p)] = GetInt32(bytes.data());
            staged.m_links[size_t(d)][size_t(p)] = link;
        }
    }
    staged.m_count = count;
    // Following the links once round from any position must come back to it, or the orders do
    // not describe the same values.
    for (int32_t p = 0; p < count; ++p) {
        int32_t position = p;
        // Each link leads from a position in one order to the position in the next, and the last
        // leads back to order 0. The range checks above keep every step inside the arrays.
        for (int d = 0; d < kDimensions; ++d) position = staged.m_links[size_t(d)][size_t(position)];
        if (position != p) return false;
    }
    int32_t ranges = 0;
    if (!ReadInt32(file, ranges) || ranges < 0) return false;
    for (int32_t i = 0; i < ranges; ++i) {
        int32_t shot = 0, first = 0, last = 0;
        if (!ReadInt32(file, shot) || !ReadInt32(file, first) || !ReadInt32(file, last)) return false;
        staged.SetShotIdRange(shot, first, last);
    }
    // Clearing the flag marks the stored orders as unsorted before Sort is called; if the flag is
    // still false afterwards, the record is refused.
    staged.m_sorted = false;
    staged.Sort();
    if (!staged.m_sorted) return false;
    *this = std::move(staged);
    return true;
}
