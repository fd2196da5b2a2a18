// Parametric primitives centred on the origin: a grid, a plane and a disc; and a sphere, a
// cylinder and a cone built ring by ring from fans and bands.
// Parameters are single precision, as are the radii, heights and steps derived from them;
// positions are stored as doubles. Parameters below a primitive's minimum are refused with false
// before anything is made.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "scene/CqdEditSupport.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"

using namespace mesh_edit;

namespace {

constexpr float kPiF = static_cast<float>(M_PI);
// Neighbouring floats near 6.28 lie about 4.8e-7 apart, so the tolerance of 1e-10 in IsFullTurn
// admits this one value. A sweep has to be rounded to float in the same way to count as closed;
// the double value of 2 pi differs from it by about 1.7e-7.
constexpr float kTwoPiF = static_cast<float>(2 * M_PI);

// A sweep is a full turn when it is the single-precision value of 2 pi.
bool IsFullTurn(float sweep) { return std::fabs(static_cast<double>(sweep) - static_cast<double>(kTwoPiF)) < 1e-10; }

}  // namespace

// Lays the vertices out first and then visits them row by row, making edges and quads as it goes.
// The plane number is the axis whose coordinate stays 0: 0 for x, 1 for y, 2 for z. A negative
// count is taken by its magnitude.
bool CqdTopoMeshCreator::MakeGrid(float spacing, std::int32_t count, std::int32_t plane) {
    if (!m_mesh || plane < 0 || plane > 2) return false;
    const std::int32_t n = count < 0 ? -count : count;
    // Halved as a double so that odd counts stay centred: with count 3 and spacing 2, h is 1.5 and
    // the positions run -3, -1, 1, 3.
    const double h = n / 2.0;
    const std::size_t side = static_cast<std::size_t>(n) + 1;
    // The grid owns its vertices until the end, when those with a half-edge are released to the
    // mesh and the others are destroyed with the vector.
    std::vector<std::unique_ptr<CqdVertex>> grid;
    grid.reserve(side * side);
    for (std::int32_t i = 0; i <= n; ++i)
        for (std::int32_t j = 0; j <= n; ++j) {
            const double u = spacing * (i - h);
            const double v = spacing * (j - h);
            if (plane == 0) grid.push_back(std::make_unique<CqdVertex>(0.0, u, v));
            if (plane == 1) grid.push_back(std::make_unique<CqdVertex>(u, 0.0, v));
            if (plane == 2) grid.push_back(std::make_unique<CqdVertex>(u, v, 0.0));
        }
    const auto at = [&](std::int32_t i, std::int32_t j) { return grid[static_cast<std::size_t>(i) * side + j].get(); };
    for (std::int32_t i = 0; i <= n; ++i)
        for (std::int32_t j = 0; j <= n; ++j) {
            // Each vertex is linked to its predecessors in i and j. By the time a quad is made at
            // (i, j), its two far sides already exist from the visits to (i, j - 1) and (i - 1,
            // j).
            if (i > 0) FindOrMakeEdge(at(i - 1, j), at(i, j));
            if (j > 0) FindOrMakeEdge(at(i, j - 1), at(i, j));
            if (i == 0 || j == 0) continue;
            CqdCollection<CqdVertex*> quad;
            // With u along x and v along z, the order used for the other planes would wind about
            // -y. Listing the corners the other way round makes this grid face +y, as the others
            // face +x and +z.
            if (plane == 1) {
                quad.Append(at(i - 1, j));
                quad.Append(at(i, j));
                quad.Append(at(i, j - 1));
                quad.Append(at(i - 1, j - 1));
            } else {
                quad.Append(at(i - 1, j - 1));
                quad.Append(at(i, j - 1));
                quad.Append(at(i, j));
                quad.Append(at(i - 1, j));
            }
            MakeFace(quad);
        }
    // The mesh holds the vertices that got an edge; the others (a grid of count 0) were never
    // part of it.
    for (auto& v : grid)
        if (v->GetFirstHalfEdge()) v.release();
    return true;
}

// Lets neighbouring cells share a side instead of each making its own. The order of a and b
// matters just for a new edge; an edge that is found keeps the direction it was made with.
CqdEdge* CqdTopoMeshCreator::FindOrNewEdge(CqdVertex* a, CqdVertex* b) {
    if (CqdEdge* found = FindEdge(a, b)) return found;
    auto* e = new CqdEdge(a, b);
    m_mesh->AddEdge(e);
    return e;
}

// Vertices run row by row from the top left corner, x rising with k and y falling with a. With
// size 4, 2 columns and 2 rows, both coordinates take the values -2, 0 and 2.
bool CqdTopoMeshCreator::MakePlane(float size, std::int32_t columns, std::int32_t rows) {
    if (!m_mesh || columns < 1 || rows < 1) return false;
    const float half = size / 2;
    std::vector<CqdVertex*> p;
    for (std::int32_t a = 0; a <= rows; ++a)
        for (std::int32_t k = 0; k <= columns; ++k)
            p.push_back(MakeVertex(static_cast<double>(k * size / columns - half),
                                   static_cast<double>(half - a * size / rows), 0.0));
    // A row holds columns + 1 vertices, one more than its cells, so this is the stride between
    // rows.
    const auto at = [&](std::int32_t k, std::int32_t a) { return p[static_cast<std::size_t>(a * (columns + 1) + k)]; };
    CqdEdge* entry = nullptr;
    for (std::int32_t a = 0; a < rows; ++a)
        for (std::int32_t k = 0; k < columns; ++k) {
            CqdCollection<CqdEdge*> sides;
            sides.Append(FindOrNewEdge(at(k, a), at(k + 1, a)));
            sides.Append(FindOrNewEdge(at(k, a), at(k, a + 1)));
            sides.Append(FindOrNewEdge(at(k, a + 1), at(k + 1, a + 1)));
            // The cell to the right asks for this same side in the opposite direction, so sharing
            // it depends on FindEdge matching an edge either way round.
            sides.Append(FindOrNewEdge(at(k + 1, a + 1), at(k + 1, a)));
            if (!entry) entry = sides.GetAt(0);
            MakeFaceFromEdges(sides);
        }
    // Set after the loop, so the entry ends on the top side of the first cell whatever the
    // building of faces did to it. At least one cell exists here, so entry is not null.
    m_mesh->SetEntryHalfEdge(entry->GetFirstHalfEdge());
    return true;
}

// One ring of k vertices at the angles -sweep q / segments, placed by place(angle), with its edges
// from each vertex to the one before (and, for a closed ring, from the first to the last) in the
// chain convention of the bands.
std::vector<CqdVertex*> CqdTopoMeshCreator::MakeRing(std::int32_t k, bool closed, double sweep, std::int32_t segments,
                                                     const std::function<CqdVect3<double>(double)>& place,
                                                     CqdCollection<CqdEdge*>& chain) {
    std::vector<CqdVertex*> ring;
    for (std::int32_t q = 0; q < k; ++q) {
        // The negative sign makes the angles fall as q grows. For a full turn of 4 segments, k is
        // 4 and the angles are 0, -90, -180 and -270 degrees; for an open sweep k is 5 and the
        // last vertex lies exactly at -sweep.
        const CqdVect3<double> p = place(-sweep * q / segments);
        ring.push_back(MakeVertex(p.x, p.y, p.z));
    }
    for (std::int32_t q = 1; q < k; ++q) {
        auto* e = new CqdEdge(ring[static_cast<std::size_t>(q)], ring[static_cast<std::size_t>(q - 1)]);
        m_mesh->AddEdge(e);
        chain.Append(e);
    }
    if (closed) {
        // Vertex 0 takes the place of vertex k, so the closing edge keeps the convention: its
        // second vertex is the last of the ring and its first is x(0). A closed chain thus has k
        // edges, an open one k - 1. The chain is appended to, so it must arrive empty.
        auto* e = new CqdEdge(ring.front(), ring.back());
        m_mesh->AddEdge(e);
        chain.Append(e);
    }
    return ring;
}

// The first ring around a pole or centre: each vertex made with its spoke, each triangle from the
// ring edge and two spokes (running vertex q, vertex q - 1, centre), the entry half-edge following
// the last triangle.
void CqdTopoMeshCreator::MakeCentreRing(CqdVertex* centre, std::int32_t k, bool closed, double sweep,
                                        std::int32_t segments, const std::function<CqdVect3<double>(double)>& place,
                                        CqdCollection<CqdEdge*>& chain) {
    std::vector<CqdVertex*> ring;
    std::vector<CqdEdge*> spokes;
    const auto triangle = [&](CqdEdge* ringEdge, CqdEdge* previousSpoke, CqdEdge* spoke) {
        CqdCollection<CqdEdge*> sides;
        sides.Append(ringEdge);
        sides.Append(previousSpoke);
        sides.Append(spoke);
        // When the sides do not link, no face comes back and the entry stays on the triangle
        // before.
        if (CqdFace* f = AddDirectFace(sides)) m_mesh->SetEntryHalfEdge(f->GetFirstHalfEdge());
    };
    for (std::int32_t q = 0; q < k; ++q) {
        const CqdVect3<double> p = place(-sweep * q / segments);
        ring.push_back(MakeVertex(p.x, p.y, p.z));
        auto* spoke = new CqdEdge(ring.back(), centre);
        m_mesh->AddEdge(spoke);
        spokes.push_back(spoke);
        // Vertex 0 has just a spoke; the first ring edge and triangle need vertex 1.
        if (q == 0) continue;
        auto* e = new CqdEdge(ring[static_cast<std::size_t>(q)], ring[static_cast<std::size_t>(q - 1)]);
        m_mesh->AddEdge(e);
        chain.Append(e);
        triangle(e, spokes[static_cast<std::size_t>(q - 1)], spoke);
    }
    if (closed) {
        auto* e = new CqdEdge(ring.front(), ring.back());
        m_mesh->AddEdge(e);
        chain.Append(e);
        // In the closing triangle the last spoke is the previous one, and the first spoke serves
        // again as the spoke of vertex k.
        triangle(e, spokes.back(), spokes.front());
    }
}

bool CqdTopoMeshCreator::MakeDisc(float radius, float sweep, std::int32_t segments, std::int32_t rings) {
    const bool full = IsFullTurn(sweep);
    // A full turn of one segment would join a vertex to itself.
    if (!m_mesh || segments < 1 || rings < 1 || (full && segments < 2)) return false;
    // An open sweep needs one more vertex than segments to reach its far end; a full turn returns
    // to vertex 0. Either way the chain has as many edges as there are segments.
    const std::int32_t k = full ? segments : segments + 1;
    const float spacing = radius / rings;
    CqdVertex* centre = MakeVertex(0, 0, 0);
    CqdCollection<CqdEdge*> previous;
    MakeCentreRing(
        centre, k, full, sweep, segments,
        [&](double angle) { return CqdVect3<double>(spacing * std::cos(angle), spacing * std::sin(angle), 0.0); },
        previous);
    // The inner ring goes first into each band. A band runs along its first chain forwards and
    // along its second backwards, so a ring that was second in one band and is first in the next
    // is used once in each direction, and neighbouring faces wind alike. The centre triangles also
    // run backwards along their ring, which suits the first band.
    for (std::int32_t v = 2; v <= rings; ++v) {
        const float r = v * spacing;
        CqdCollection<CqdEdge*> chain;
        MakeRing(
            k, full, sweep, segments,
            [&](double angle) { return CqdVect3<double>(r * std::cos(angle), r * std::sin(angle), 0.0); }, chain);
        if (full)
            MakeBand(previous, chain);
        else
            MakeOpenBand(previous, chain);
        previous = chain;
    }
    return true;
}

// Works inwards from the rim with bands and closes the middle with a fan. The chain is taken by
// value because it is replaced by each inner ring, while the caller goes on using the rim. With
// steps 0 or 1 the loop does not run and the fan covers the whole cap.
void CqdTopoMeshCreator::MakeCap(CqdVertex* centre, CqdCollection<CqdEdge*> outer, std::int32_t steps, bool full) {
    // Inner rings from the rim inwards, each at a fraction of the way from the centre to the rim.
    std::vector<CqdVertex*> rim;
    // Collects x(0) to x(n), one more than the edges. On a closed rim x(n) is x(0) again, which is
    // why the loop below reuses made.front() for it instead of making a second vertex there.
    for (std::int32_t i = 0; i <= outer.Count(); ++i) {
        CqdVertex* first = nullptr;
        CqdVertex* second = nullptr;
        outer.GetAt(i < outer.Count() ? i : outer.Count() - 1)->GetVertices(first, second);
        rim.push_back(i < outer.Count() ? second : first);
    }
    const CqdVect3<double> c = centre->GetPosition();
    for (std::int32_t step = steps - 1; step >= 1; --step) {
        // The fraction applies to the original rim, not to the ring before, so the rings are
        // evenly spaced: 3 steps give 2/3 and then 1/3.
        const double f = static_cast<double>(step) / steps;
        CqdCollection<CqdEdge*> inner;
        std::vector<CqdVertex*> made;
        for (std::size_t i = 0; i < rim.size(); ++i) {
            if (full && i + 1 == rim.size()) {
                made.push_back(made.front());
            } else {
                const CqdVect3<double> p = c.Add(rim[i]->GetPosition().Subtract(c).Scale(f));
                made.push_back(MakeVertex(p.x, p.y, p.z));
            }
            if (i == 0) continue;
            auto* e = new CqdEdge(made[i], made[i - 1]);
            m_mesh->AddEdge(e);
            inner.Append(e);
        }
        if (full)
            MakeBand(outer, inner);
        else
            MakeOpenBand(outer, inner);
        outer = inner;
    }
    if (full)
        MakeFan(centre, outer);
    else
        MakeOpenFan(centre, outer);
}

// Counterpart of MakeCap for a rim whose edges the side faces have already run along forwards. The
// base has to use them backwards, so it walks the rim in reverse and builds its own quads and
// triangles instead of calling the bands and fans.
void CqdTopoMeshCreator::MakeBase(CqdVertex* centre, const CqdCollection<CqdEdge*>& ring, std::int32_t steps,
                                  bool full) {
    // The rim in reverse chain order: edge j runs from y(j) to y(j + 1).
    std::vector<CqdEdge*> outer(ring.begin(), ring.end());
    std::reverse(outer.begin(), outer.end());
    std::vector<CqdVertex*> y;
    for (CqdEdge* e : outer) {
        CqdVertex* first = nullptr;
        CqdVertex* second = nullptr;
        e->GetVertices(first, second);
        if (y.empty()) y.push_back(first);
        y.push_back(second);
    }
    const CqdVect3<double> c = centre->GetPosition();
    // Spacing of the inner rings, measured at one rim vertex, so the rim is expected to lie at one
    // distance from the centre. With a rim of radius 6 and 3 steps, s is 2 and the rings lie at 4
    // and 2. With steps 0 the value goes unused, since the loop does not run.
    const double s = Distance(c, y[0]->GetPosition()) / steps;
    for (std::int32_t step = steps - 1; step >= 1; --step) {
        const auto inward = [&](CqdVertex* v) {
            const CqdVect3<double> p = c.Add(Unit(v->GetPosition().Subtract(c)).Scale(step * s));
            return MakeVertex(p.x, p.y, p.z);
        };
        std::vector<CqdVertex*> inner{inward(y[0])};
        std::vector<CqdEdge*> rungs;
        rungs.push_back(new CqdEdge(y[0], inner[0]));
        m_mesh->AddEdge(rungs[0]);
        std::vector<CqdEdge*> innerEdges;
        for (std::size_t j = 0; j < outer.size(); ++j) {
            // On a closed rim the last quad comes back to the first inner vertex and the first
            // rung; new ones would leave a seam.
            if (full && j + 1 == outer.size()) {
                inner.push_back(inner[0]);
                rungs.push_back(rungs[0]);
            } else {
                inner.push_back(inward(y[j + 1]));
                rungs.push_back(new CqdEdge(y[j + 1], inner.back()));
                m_mesh->AddEdge(rungs.back());
            }
            // Runs from inner(j) to inner(j + 1), the same direction as the outer edges, so that
            // this ring can take the place of the outer one in the next pass.
            auto* e = new CqdEdge(inner[j], inner[j + 1]);
            m_mesh->AddEdge(e);
            innerEdges.push_back(e);
            CqdCollection<CqdEdge*> sides;
            sides.Append(e);
            sides.Append(rungs[j]);
            sides.Append(outer[j]);
            sides.Append(rungs[j + 1]);
            MakeFaceFromEdges(sides);
        }
        outer = innerEdges;
        y = inner;
    }
    // The triangles around the centre use the innermost ring, or the rim itself when no ring was
    // made. On a closed rim the first spoke also ends the last triangle.
    auto* first = new CqdEdge(centre, y[0]);
    m_mesh->AddEdge(first);
    CqdEdge* previous = first;
    for (std::size_t j = 0; j < outer.size(); ++j) {
        CqdEdge* spoke = first;
        if (!(full && j + 1 == outer.size())) {
            spoke = new CqdEdge(centre, y[j + 1]);
            m_mesh->AddEdge(spoke);
        }
        MakeFaceFromEdges(previous, outer[j], spoke);
        previous = spoke;
    }
}

bool CqdTopoMeshCreator::MakeSphere(float radius, float sweep, std::int32_t segments, std::int32_t steps) {
    // Bands and fans refuse fewer than three edges, and a chain here has one edge per segment,
    // open or closed. Two steps are the least that leave a ring between the poles.
    if (!m_mesh || segments < 3 || steps < 2) return false;
    const bool full = IsFullTurn(sweep);
    const std::int32_t k = full ? segments : segments + 1;
    CqdVertex* north = MakeVertex(0, 0, radius);
    const auto latitude = [&](std::int32_t q) {
        const float polar = q * kPiF / steps;
        const float r = radius * std::sin(polar);
        const float z = radius * std::cos(polar);
        // The returned function keeps r and z by value, since both locals are gone by the time a
        // ring calls it. With 4 steps, rings 1, 2 and 3 lie at 45, 90 and 135 degrees from the
        // north pole.
        return [r, z](double angle) { return CqdVect3<double>(r * std::cos(angle), r * std::sin(angle), z); };
    };
    CqdCollection<CqdEdge*> previous;
    MakeCentreRing(north, k, full, sweep, segments, latitude(1), previous);
    for (std::int32_t q = 2; q <= steps - 1; ++q) {
        CqdCollection<CqdEdge*> chain;
        MakeRing(k, full, sweep, segments, latitude(q), chain);
        if (full)
            MakeBand(previous, chain);
        else
            MakeOpenBand(previous, chain);
        previous = chain;
    }
    CqdVertex* south = MakeVertex(0, 0, -static_cast<double>(radius));
    CqdVertex* first = nullptr;
    CqdVertex* second = nullptr;
    previous.GetAt(0)->GetVertices(first, second);
    // The southern triangles run forwards along the last ring, which the faces above it have used
    // backwards. The first spoke goes to x(0), and on a full turn it also closes the last
    // triangle.
    auto* firstSpoke = new CqdEdge(south, second);
    m_mesh->AddEdge(firstSpoke);
    CqdEdge* spoke = firstSpoke;
    for (std::int32_t i = 0; i < previous.Count(); ++i) {
        CqdEdge* e = previous.GetAt(i);
        CqdEdge* next = firstSpoke;
        if (!(full && i + 1 == previous.Count())) {
            e->GetVertices(first, second);
            // After GetVertices, first is x(i + 1), the far end of edge i.
            next = new CqdEdge(south, first);
            m_mesh->AddEdge(next);
        }
        CqdCollection<CqdEdge*> sides;
        sides.Append(spoke);
        sides.Append(e);
        sides.Append(next);
        AddDirectFace(sides);
        spoke = next;
    }
    return true;
}

bool CqdTopoMeshCreator::MakeCylinder(float radius, float height, float sweep, std::int32_t segments,
                                      std::int32_t steps, std::int32_t capSteps) {
    if (!m_mesh || segments < 3 || steps < 1 || capSteps < 0) return false;
    const bool full = IsFullTurn(sweep);
    const std::int32_t k = full ? segments : segments + 1;
    const float half = height / 2;
    const auto level = [&](std::int32_t t) {
        // Levels go from the top down: with height 4 and 2 steps, y is 2, 0 and -2.
        const float y = half - height * t / steps;
        return [radius, y](double angle) {
            return CqdVect3<double>(radius * std::cos(angle), y, radius * std::sin(angle));
        };
    };
    CqdCollection<CqdEdge*> previous;
    for (std::int32_t t = 0; t <= steps; ++t) {
        CqdCollection<CqdEdge*> chain;
        MakeRing(k, full, sweep, segments, level(t), chain);
        if (t == 0) {
            CqdVertex* top = MakeVertex(0, half, 0);
            // The cap runs forwards along the top ring, so the first band must use that ring
            // backwards. For that reason the bands below take the new, lower ring first and the
            // upper one second, the reverse of the disc and the sphere.
            MakeCap(top, chain, capSteps, full);
            // The chains hold pointers, so this marks the rim edges themselves; the inner rings of
            // the cap stay unmarked.
            for (CqdEdge* e : chain) e->sharp = true;
        } else if (full) {
            MakeBand(chain, previous);
        } else {
            MakeOpenBand(chain, previous);
        }
        previous = chain;
    }
    for (CqdEdge* e : previous) e->sharp = true;
    CqdVertex* bottom = MakeVertex(0, -static_cast<double>(half), 0);
    // The bottom ring was the first chain of the last band and so was used forwards, which is what
    // MakeBase expects.
    MakeBase(bottom, previous, capSteps, full);
    return true;
}

bool CqdTopoMeshCreator::MakeCone(float radius, float height, std::int32_t segments, std::int32_t steps,
                                  std::int32_t capSteps) {
    if (!m_mesh || segments < 3 || steps < 1 || capSteps < 0) return false;
    const float half = height / 2;
    CqdVertex* apex = MakeVertex(0, half, 0);
    CqdCollection<CqdEdge*> previous;
    for (std::int32_t w = 1; w <= steps; ++w) {
        // Radius and height change in equal steps from the apex: with radius 3, height 6 and 3
        // steps, the rings have radii 1, 2, 3 at y = 1, -1, -3. The apex is a vertex of its own,
        // so w starts at 1.
        const float r = radius * w / steps;
        const float y = half - height * w / steps;
        CqdCollection<CqdEdge*> chain;
        MakeRing(
            segments, true, 2 * M_PI, segments,
            [r, y](double angle) { return CqdVect3<double>(r * std::cos(angle), y, r * std::sin(angle)); }, chain);
        // The fan runs forwards along the first ring, as the cylinder's cap does, so the bands
        // take their chains in the same order as there.
        if (w == 1)
            MakeFan(apex, chain);
        else
            MakeBand(chain, previous);
        previous = chain;
    }
    for (CqdEdge* e : previous) e->sharp = true;
    CqdVertex* base = MakeVertex(0, -static_cast<double>(half), 0);
    MakeBase(base, previous, capSteps, true);
    return true;
}
