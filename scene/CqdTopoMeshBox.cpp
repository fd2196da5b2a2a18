// Boxes and tables of the mesh creator: grids of quadrilaterals on the six sides of a box.
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdVertex.h"

namespace {

// The grid points of one box, made on the surface only, by (r, i, j) along x, y and z.
class BoxGrid {
public:
    // Holds a slot for every grid point, the interior ones included; Make fills a slot only when
    // called for it, so the others stay null. The counts must be at least 1, since the steps
    // divide by them.
    BoxGrid(const float (&x)[2], const float (&y)[2], const float (&z)[2], int nx, int ny, int nz)
        : m_nx(nx), m_ny(ny), m_nz(nz), m_points(std::size_t(nx + 1) * (ny + 1) * (nz + 1), nullptr) {
        // Single precision, as the box's parameters are.
        m_start[0] = x[0];
        m_start[1] = y[0];
        m_start[2] = z[0];
        // A step is negative on an axis that runs high to low: y from 1 to -1 with ny = 4 gives
        // -0.5, so the rows lie at 1, 0.5, 0, -0.5 and -1.
        m_step[0] = (x[1] - x[0]) / float(nx);
        m_step[1] = (y[1] - y[0]) / float(ny);
        m_step[2] = (z[1] - z[0]) / float(nz);
    }

    // r runs fastest, then i, then j: with nx = 2 and ny = 1, the point (1, 1, 1) is slot (1 * 2 +
    // 1) * 3 + 1 = 10.
    CqdVertex*& At(int r, int i, int j) { return m_points[(std::size_t(j) * (m_ny + 1) + i) * (m_nx + 1) + r]; }
    void Make(CqdTopoMeshCreator& creator, int r, int i, int j) {
        CqdVertex*& v = At(r, i, j);
        // Points on the box's edges and corners are asked for by more than one side; a second
        // vertex there would keep the sides from sharing edges.
        if (v) return;
        const float x = m_start[0] + float(r) * m_step[0];
        const float y = m_start[1] + float(i) * m_step[1];
        const float z = m_start[2] + float(j) * m_step[2];
        v = creator.MakeVertex(x, y, z);
    }
    // Neighbouring grid points differ in one index: the side between them lies on one of the box's
    // twelve edges when the other two indices are both at an end of their axis.
    bool OnOutline(int r0, int i0, int j0, int r1, int i1, int j1) const {
        const bool rEnd = r0 == r1 && (r0 == 0 || r0 == m_nx);
        const bool iEnd = i0 == i1 && (i0 == 0 || i0 == m_ny);
        const bool jEnd = j0 == j1 && (j0 == 0 || j0 == m_nz);
        // The index that differs gives false, so the sum is at most 2. With two segments per axis,
        // (0,0,0)-(0,0,1) gives 2, while (1,0,0)-(1,0,1) gives 1 and is a subdivision line.
        return rEnd + iEnd + jEnd == 2;
    }

private:
    int m_nx, m_ny, m_nz;
    float m_start[3];
    float m_step[3];
    std::vector<CqdVertex*> m_points;
};

struct GridPoint {
    int r, i, j;
};

}  // namespace

bool CqdTopoMeshCreator::MakeBox(float s, int nx, int ny, int nz) {
    if (nx < 1 || ny < 1 || nz < 1) return false;
    const float h = s / 2;
    BuildBox({-h, h}, {h, -h}, {h, -h}, nx, ny, nz, false);
    return true;
}

bool CqdTopoMeshCreator::MakeTable(float a, float b, float c, int nx, int ny, int nz) {
    if (nx < 1 || ny < 1 || nz < 1) return false;
    // For a = 40, b = 30, c = 20, top is 1 and panel is 2: the top spans y 1 to -1, the panels y
    // -1 to -29, the first of them over x 18 to 20.
    const float top = a / 40;
    const float panel = c / 10;
    BuildBox({-a / 2, a / 2}, {top, -top}, {c / 2, -c / 2}, nx, 1, nz, true);
    // Each call has its own grid, so the panels share no vertices with the top, even where they
    // touch it. The mesh's entry half-edge ends up on the last box built.
    BuildBox({a / 2 - panel, a / 2}, {-top, -b + top}, {c / 2, -c / 2}, 1, ny, nz, true);
    BuildBox({-a / 2, -a / 2 + panel}, {-top, -b + top}, {c / 2, -c / 2}, 1, ny, nz, true);
    return true;
}

void CqdTopoMeshCreator::BuildBox(const float (&x)[2], const float (&y)[2], const float (&z)[2], int nx, int ny, int nz,
                                  bool sharpOutline) {
    BoxGrid grid(x, y, z, nx, ny, nz);
    for (int i = 0; i <= ny; ++i)
        for (int r = 0; r <= nx; ++r) {
            grid.Make(*this, r, i, 0);
            grid.Make(*this, r, i, nz);
        }
    for (int j = 0; j <= nz; ++j)
        for (int r = 0; r <= nx; ++r) {
            grid.Make(*this, r, 0, j);
            grid.Make(*this, r, ny, j);
        }
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= ny; ++i) {
            grid.Make(*this, 0, i, j);
            grid.Make(*this, nx, i, j);
        }

    CqdFace* first = nullptr;
    const auto face = [&](GridPoint p0, GridPoint p1, GridPoint p2, GridPoint p3) {
        const GridPoint corners[4] = {p0, p1, p2, p3};
        CqdCollection<CqdEdge*> edges;
        for (int k = 0; k < 4; ++k) {
            const GridPoint& from = corners[k];
            const GridPoint& to = corners[(k + 1) % 4];
            CqdVertex* a = grid.At(from.r, from.i, from.j);
            CqdVertex* b = grid.At(to.r, to.i, to.j);
            // The vertices are already listed but have no half-edges at first, so FindOrMakeEdge
            // would list them again; hence the direct lookup and creation.
            CqdEdge* edge = FindEdge(a, b);
            if (!edge) {
                edge = new CqdEdge(a, b);
                m_mesh->AddEdge(edge);
                // Setting the flag at creation is enough: a neighbouring face that finds this edge
                // has the same two end points.
                if (sharpOutline && grid.OnOutline(from.r, from.i, from.j, to.r, to.i, to.j)) edge->sharp = true;
            }
            edges.Append(edge);
        }
        CqdFace* made = MakeFaceFromEdges(edges);
        if (!first) first = made;
    };
    for (int i = 0; i < ny; ++i)
        for (int r = 0; r < nx; ++r) {
            // Index 0 on y and z is the high end, so this is the +z side, its corners
            // counter-clockwise seen from outside. The opposite side swaps the r order to face
            // outward too, and the loops below do likewise.
            face({r + 1, i, 0}, {r, i, 0}, {r, i + 1, 0}, {r + 1, i + 1, 0});
            face({r, i, nz}, {r + 1, i, nz}, {r + 1, i + 1, nz}, {r, i + 1, nz});
        }
    for (int r = 0; r < nx; ++r)
        for (int j = 0; j < nz; ++j) {
            face({r + 1, ny, j}, {r, ny, j}, {r, ny, j + 1}, {r + 1, ny, j + 1});
            face({r, 0, j}, {r + 1, 0, j}, {r + 1, 0, j + 1}, {r, 0, j + 1});
        }
    for (int i = 0; i < ny; ++i)
        for (int j = 0; j < nz; ++j) {
            face({nx, i, j + 1}, {nx, i, j}, {nx, i + 1, j}, {nx, i + 1, j + 1});
            face({0, i, j}, {0, i, j + 1}, {0, i + 1, j + 1}, {0, i + 1, j});
        }
    if (first) m_mesh->SetEntryHalfEdge(first->GetFirstHalfEdge());
}
