/*
 * Turns a ring of 3D corners into triangles: Triangulate finds the polygon's normal, projects the
 * corners into its plane and then clips one corner per round until three are left. The working
 * ring is m_indices, a shrinking list of positions in m_corners. ClassifyCorners writes a rank
 * into each corner, and the loop picks the next one to clip by that rank. The corners must all be
 * added before Triangulate runs, and a Reset belongs between two polygons.
 */
#include "scene/CqdTesselator.h"

#include <cmath>

namespace {

// Lengths and areas at or below this are taken as zero.
constexpr double kEpsilon = 2.220446e-16;

}  // namespace

void CqdTesselator::Reset() { m_corners.clear(); }

void CqdTesselator::Reserve(std::int32_t n) {
    if (n > 0) m_corners.reserve(static_cast<std::size_t>(n));
}

bool CqdTesselator::AddPolygon(const std::int32_t*, std::int32_t) { return false; }

// The normal and texture fields keep their zeros; Triangulate fills the projection and the rank
// later.
void CqdTesselator::AddCorner(const CqdVect3<double>& position, void* user) {
    CornerRecord corner;
    corner.position[0] = position.x;
    corner.position[1] = position.y;
    corner.position[2] = position.z;
    corner.user = user;
    m_corners.push_back(corner);
}

// Neighbours are taken through m_indices, so a corner is judged against the ring as earlier clips
// left it. The area passed in must be the doubled area of that ring, because it is compared with
// doubledArea.
std::int32_t CqdTesselator::ClassifyCorners(std::int32_t start, std::int32_t count, double area) {
    const auto n = static_cast<std::int32_t>(m_indices.size());
    std::int32_t counted = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t at = (start + k) % n;
        CornerRecord& c = m_corners[static_cast<std::size_t>(m_indices[static_cast<std::size_t>(at)])];
        const CornerRecord& p =
            m_corners[static_cast<std::size_t>(m_indices[static_cast<std::size_t>((at + n - 1) % n)])];
        const CornerRecord& q = m_corners[static_cast<std::size_t>(m_indices[static_cast<std::size_t>((at + 1) % n)])];
        const double ax = p.projectedX - c.projectedX, ay = p.projectedY - c.projectedY;
        const double bx = q.projectedX - c.projectedX, by = q.projectedY - c.projectedY;
        const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
        // A corner that coincides with a neighbour has no angle, and the division by la * lb would
        // break down. The negated form catches NaN lengths too.
        if (!(la > kEpsilon) || !(lb > kEpsilon)) {
            c.rank = kDegenerate;
            c.doubledArea = 0.0;
            ++counted;
            continue;
        }
        // Twice the ear's area, positive at a convex corner. With p (0,0), c (1,0) and q (1,1), a
        // is (-1,0), b is (0,1) and the result is 0 * 0 - (-1) * 1 = 1.
        const double doubled = ay * bx - ax * by;
        c.doubledArea = doubled;
        if (doubled < 0.0) {
            c.rank = kReflex;
            ++counted;
            continue;
        }
        // 0 for the sharpest corner, up to 0xFFFFFF for a straight one: sharp ears go first,
        // since clipping them leaves the best-shaped rest.
        const double cosine = (ax * bx + ay * by) / (la * lb);
        c.rank = static_cast<std::uint32_t>((1.0 - cosine) * 8388607.5);
        // An ear with over three quarters of the remaining area waits behind the ordinary ones.
        // Its rank is at most 0x08FFFFFF, still below the 0x10000000 limit of the search, so it
        // can be chosen when nothing else is left.
        if (doubled > 0.75 * area) c.rank += kLargeEar;
    }
    return counted;
}

bool CqdTesselator::EarHoldsAnotherCorner(std::size_t position) const {
    const std::size_t n = m_indices.size();
    const CornerRecord& e = m_corners[static_cast<std::size_t>(m_indices[position])];
    const CornerRecord& p = m_corners[static_cast<std::size_t>(m_indices[(position + n - 1) % n])];
    const CornerRecord& q = m_corners[static_cast<std::size_t>(m_indices[(position + 1) % n])];
    const CornerRecord* sides[3][2] = {{&e, &q}, {&q, &p}, {&p, &e}};
    // Offsets 0, 1 and n - 1 are the ear's own corners and are left out.
    for (std::size_t k = 2; k + 1 < n; ++k) {
        const CornerRecord& c = m_corners[static_cast<std::size_t>(m_indices[(position + k) % n])];
        bool allAbove = true, allBelow = true;
        for (const auto& side : sides) {
            const CornerRecord& a = *side[0];
            const CornerRecord& b = *side[1];
            // Positive when c lies to the left of the side from a to b. Three values of one sign
            // mean inside, whichever way the ear turns.
            const double value = (c.projectedY - a.projectedY) * (b.projectedX - a.projectedX) -
                                 (c.projectedX - a.projectedX) * (b.projectedY - a.projectedY);
            allAbove = allAbove && value >= 0.0;
            allBelow = allBelow && value <= 0.0;
        }
        // A corner on the ear's boundary counts as inside.
        if (allAbove || allBelow) return true;
    }
    return false;
}

bool CqdTesselator::Triangulate() {
    const auto n = static_cast<std::int32_t>(m_corners.size());
    if (n < 3) return false;
    // The only possible triangle is handed out as given, before any area is computed.
    if (n == 3) {
        AddTriangle(0, 1, 2);
        return true;
    }

    // Newell normal; its length is twice the polygon's area.
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const CornerRecord& p = m_corners[static_cast<std::size_t>((i + n - 1) % n)];
        const CornerRecord& c = m_corners[static_cast<std::size_t>(i)];
        nx += (p.position[1] - c.position[1]) * (p.position[2] + c.position[2]);
        ny += (p.position[2] - c.position[2]) * (p.position[0] + c.position[0]);
        nz += (p.position[0] - c.position[0]) * (p.position[1] + c.position[1]);
    }
    double area = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Written so that a NaN area is refused as well.
    if (!(area >= kEpsilon)) return false;
    nx /= area;
    ny /= area;
    nz /= area;

    // Into the plane with a right-handed frame (projected x, projected y, normal), so that the
    // ring keeps its orientation.
    const double r = std::sqrt(nx * nx + ny * ny);
    const double e = -r;
    double f, d, g;
    if (e < -kEpsilon) {
        f = nx / r;
        d = -ny / r;
        g = nz;
    } else {
        // A normal along z leaves r near zero, useless as a divisor, so the frame is fixed. For a
        // normal pointing down, (x, y) becomes (x, -y), which keeps convex corners positive.
        d = 0.0;
        f = g = nz > 0.0 ? 1.0 : -1.0;
    }
    for (CornerRecord& c : m_corners) {
        const double x = c.position[0], y = c.position[1], z = c.position[2];
        c.projectedX = g * f * x - g * d * y + e * z;
        c.projectedY = f * y + d * x;
    }

    m_indices.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) m_indices[static_cast<std::size_t>(i)] = i;
    // From here on, remaining is the number of reflex and degenerate corners in the ring; at zero
    // the ring is convex.
    std::int32_t remaining = ClassifyCorners(0, n, area);

    std::vector<std::int32_t> rejected;
    for (;;) {
        // When the offer is declined, clipping goes on and the smaller ring is offered again in
        // the next round.
        if (remaining == 0 && AddPolygon(m_indices.data(), static_cast<std::int32_t>(m_indices.size()))) return true;

        // The corner to clip: a degenerate one at once (the last in the list), otherwise the
        // convex ear of smallest rank (the first of equals).
        const auto count = static_cast<std::int32_t>(m_indices.size());
        std::int32_t chosen = -1;
        bool degenerate = false;
        std::uint32_t best = 0;
        for (std::int32_t at = count - 1; at >= 0; --at) {
            const std::uint32_t rank =
                m_corners[static_cast<std::size_t>(m_indices[static_cast<std::size_t>(at)])].rank;
            if (rank == kDegenerate) {
                chosen = at;
                degenerate = true;
                break;
            }
            if (rank < 0x10000000 && (chosen < 0 || rank <= best)) {
                chosen = at;
                best = rank;
            }
        }
        if (chosen < 0) return false;
        if (degenerate) --remaining;

        const auto position = static_cast<std::size_t>(chosen);
        // In a convex ring no ear can hold another corner, so the test is skipped. A degenerate
        // corner is clipped untested and still yields a triangle, so n corners give n - 2
        // triangles unless AddPolygon takes the rest.
        if (!degenerate && remaining != 0 && EarHoldsAnotherCorner(position)) {
            // Out for this round only: the next clip may free the ear.
            m_corners[static_cast<std::size_t>(m_indices[position])].rank = kRejected;
            rejected.push_back(m_indices[position]);
            continue;
        }

        const std::size_t before = (position + m_indices.size() - 1) % m_indices.size();
        const std::size_t after = (position + 1) % m_indices.size();
        const std::int32_t p = m_indices[before], ear = m_indices[position], q = m_indices[after];
        AddTriangle(p, ear, q);
        // Both neighbours leave the count with their old class here, since ClassifyCorners adds
        // them again with their new one.
        for (std::int32_t neighbour : {p, q}) {
            const std::uint32_t rank = m_corners[static_cast<std::size_t>(neighbour)].rank;
            if (rank == kReflex || rank == kDegenerate) --remaining;
        }
        area -= m_corners[static_cast<std::size_t>(ear)].doubledArea;
        m_indices.erase(m_indices.begin() + chosen);
        const auto newCount = static_cast<std::int32_t>(m_indices.size());
        // p now sits just before the gap, or at the end of the list when entry 0 went. q follows
        // it cyclically, so one call covers both.
        const std::int32_t pAt = chosen == 0 ? newCount - 1 : chosen - 1;
        remaining += ClassifyCorners(pAt, 2, area);

        // Ears turned down in this round get their rank back.
        for (std::int32_t corner : rejected) {
            // A neighbour of the clipped ear already has a fresh rank; classifying it again could
            // count it twice.
            if (m_corners[static_cast<std::size_t>(corner)].rank != kRejected) continue;
            for (std::int32_t at = 0; at < newCount; ++at)
                if (m_indices[static_cast<std::size_t>(at)] == corner) remaining += ClassifyCorners(at, 1, area);
        }
        rejected.clear();

        if (newCount == 3) {
            AddTriangle(m_indices[0], m_indices[1], m_indices[2]);
            return true;
        }
    }
}

// Old triangles must go together with the corners, since their indices would otherwise point into
// the next polygon.
void CqdTesselator2::Reset() {
    CqdTesselator::Reset();
    m_triangles.clear();
}

// Only the triangle list is reserved here; the base's corner storage is not touched.
void CqdTesselator2::Reserve(std::int32_t n) {
    if (n > 0) m_triangles.reserve(static_cast<std::size_t>(n));
}

void CqdTesselator2::AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) { m_triangles.push_back({a, b, c}); }
