// The one place where topology is made from vertices: turns a vertex list into the edges and the
// face of a CqdTopoMesh, reusing an edge that already joins two vertices while its side for the
// new face is free, so that neighbouring faces share their edges. Made on the stack around each
// use; it owns nothing and keeps no state besides its mesh.
//
//     CqdTopoMeshCreator creator(mesh);
//     CqdFace* f = creator.MakeFace(vertices);   // null: refused, nothing of a face made
//
// Vertices given to the face operations may be new (made with new CqdVertex, in no list yet:
// the first edge made at a vertex lists it) or already in the mesh. A face operation that fails
// part way keeps what it made (listed vertices, edges without a face).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdFace;
class CqdTopoMesh;
class CqdUV;
class CqdVertex;

class CqdTopoMeshCreator {
public:
    explicit CqdTopoMeshCreator(CqdTopoMesh& mesh) : m_mesh(&mesh) {}
    virtual ~CqdTopoMeshCreator() = default;

    // A new vertex, listed at once. Give it edges only through operations that make edges
    // directly, never through FindOrMakeEdge, which would list it a second time.
    CqdVertex* MakeVertex(double x, double y, double z);
    // The edge whose side ending at b is free for a face running from a to b: an existing one,
    // or a new one (a second edge between the two only when the mesh allows duplicate edges).
    // Null when the side is taken, or when a and b are one vertex or either is null.
    CqdEdge* FindOrMakeEdge(CqdVertex* a, CqdVertex* b);
    // A face over the vertices in ring order; refused (null) for fewer than three vertices, a
    // vertex named twice, a side already taken, or a face the edges already bound.
    CqdFace* MakeFace(CqdCollection<CqdVertex*>& vertices);
    // The same, and the corner at vertex i takes uvs[i] (channel 0). uvs must hold at least as
    // many records as vertices (refused otherwise); the mesh's coordinate list is not touched.
    CqdFace* MakeFace(CqdCollection<CqdVertex*>& vertices, CqdCollection<CqdUV*>& uvs);
    CqdFace* MakeTriangle(CqdVertex* p0, CqdVertex* p1, CqdVertex* p2);
    // With a new coordinate record on each corner.
    CqdFace* MakeTriangle(CqdVertex* p0, const CqdVect3<double>& t0, CqdVertex* p1, const CqdVect3<double>& t1,
                          CqdVertex* p2, const CqdVect3<double>& t2);
    // A face over existing edges that chain; refused when they already bound a face.
    CqdFace* MakeFaceFromEdges(CqdEdge* e0, CqdEdge* e1, CqdEdge* e2);
    CqdFace* MakeFaceFromEdges(CqdCollection<CqdEdge*>& edges);

    // A box centred on the origin with sides of length s, divided into nx, ny and nz
    // quadrilaterals along x, y and z; every face points outward and no edge is sharp. False,
    // making nothing, for a segment count below 1.
    bool MakeBox(float s, int nx, int ny, int nz);
    // A table of three boxes: a top a/20 thick over x from -a/2 to a/2 and z from c/2 to -c/2 with
    // its upper face at y = a/40, and two end panels c/10 thick under it reaching down to y = -b +
    // a/40. The outline of each box is sharp, its subdivision lines are not. False, making
    // nothing, for a segment count below 1.
    bool MakeTable(float a, float b, float c, int nx, int ny, int nz);

    CqdTopoMesh& GetMesh() const { return *m_mesh; }

    // Fans, bands and lofts. Chains follow one convention: the first vertex of each edge (where
    // its first half-edge ends) is the second vertex of the next edge; with x(i) the second
    // vertex of edge i, edge i joins x(i) to x(i + 1). The apex and the chains' vertices are
    // already in the mesh. False when the arguments are refused, before anything is made.
    //
    // Triangles apex, x(i), x(i + 1) over a closed ring of at least three edges.
    bool MakeFan(CqdVertex* apex, CqdCollection<CqdEdge*>& ring);
    // The same over an open chain of at least three edges (n triangles, n + 1 spokes).
    bool MakeOpenFan(CqdVertex* apex, CqdCollection<CqdEdge*>& chain);
    // Quads b(i), a(i), a(i + 1), b(i + 1) between two closed rings of one length (at least 3).
    bool MakeBand(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b);
    // The same between two open chains (n quads, n + 1 rungs).
    bool MakeOpenBand(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b);
    // A strip of quads between two rows of new vertices (in no list yet) of one length, at least
    // three each; the vertices are listed interleaved a(0), b(0), a(1), b(1), ...
    bool LoftVertexRows(CqdCollection<CqdVertex*>& a, CqdCollection<CqdVertex*>& b);
    // A new vertex (in no list) at the fraction t of an open chain of total length length, and the
    // local fraction of the edge it lies on (from the point to the edge's end); null for t
    // outside [0, 1] or a target the chain does not reach.
    CqdVertex* PointAlongChain(CqdCollection<CqdEdge*>& chain, double length, double t, double& fraction);
    // Samples two open chains (at least three edges each) at t = i / n, i = 0..n, and lofts the
    // two rows. False, with nothing made, when a chain has no length to sample or the rows are
    // too short for a loft (n of 1).
    bool LoftEdgeChains(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b, std::int32_t n);

    // Copies.
    //
    // A closed prism from face (which stays): the face's outline and its copy moved by d, joined
    // by quads, with the cap where d points carrying the face's coordinates and material ids.
    // False when d lies in the face's plane.
    bool ExtrudeFace(CqdFace* face, const CqdVect3<double>& d);
    // Appends the mirror image of source (which may be the target) across the plane through
    // point with normal (of any length but zero); faces stay outward.
    bool MirrorMesh(CqdTopoMesh* source, const CqdVect3<double>& point, const CqdVect3<double>& normal);
    // Appends copies of every mesh of the list (null entries skipped).
    bool CopyMeshes(CqdCollection<CqdTopoMesh*> meshes);
    // A surface of revolution: profile (at least two points) copied at steps (at least two)
    // equal turns about the axis through axisPoint, neighbouring copies joined by quads; an angle
    // of 0 is a full turn. Faces point away from the axis for a profile running along it.
    bool Revolve(const CqdCollection<CqdVect3<double>>& profile, const CqdVect3<double>& axis,
                 const CqdVect3<double>& axisPoint, std::int32_t steps, double angle);

    // Primitives, centred on the origin and facing outward; false for parameters below their
    // minimum (MakeBox and MakeTable above are primitives too).
    //
    // (n + 1)^2 vertices, spacing apart, in the plane x = 0, y = 0 or z = 0 (plane 0, 1, 2),
    // facing the positive axis; the absolute value of count is used.
    bool MakeGrid(float spacing, std::int32_t count, std::int32_t plane);
    // A size x size square in z = 0 facing +z, of columns x rows quads.
    bool MakePlane(float size, std::int32_t columns, std::int32_t rows);
    // A disc (or a sector of sweep radians) in z = 0 facing +z: triangles round the centre, then
    // rings of quads.
    bool MakeDisc(float radius, float sweep, std::int32_t segments, std::int32_t rings);
    // A sphere about z (or a slice of sweep radians) of segments meridians and steps latitude
    // steps (at least 3 and 2).
    bool MakeSphere(float radius, float sweep, std::int32_t segments, std::int32_t steps);
    // A cylinder about y (or a sector), steps rings along its height, capSteps rings in each cap;
    // the rims are sharp.
    bool MakeCylinder(float radius, float height, float sweep, std::int32_t segments, std::int32_t steps,
                      std::int32_t capSteps);
    // A cone about y with its apex at height / 2; the rim of its base is sharp.
    bool MakeCone(float radius, float height, std::int32_t segments, std::int32_t steps, std::int32_t capSteps);

private:
    // One box from its extent on each axis (start and end, x low to high, y and z high to low) and
    // its segment counts; the mesh's entry half-edge becomes the first of its first face.
    void BuildBox(const float (&x)[2], const float (&y)[2], const float (&z)[2], int nx, int ny, int nz,
                  bool sharpOutline);

    // Appends a face made from a chain of edges, unless it came out without ring.
    CqdFace* ListFace(CqdFace* face);
    // The bands: closed (quads built directly, the first rung closing the ring) or open.
    bool Band(CqdCollection<CqdEdge*>& a, CqdCollection<CqdEdge*>& b, bool closed);
    // A face built from edges without the face test (the fans' and bands' own); null, and nothing
    // listed, when the sides do not link.
    CqdFace* AddDirectFace(CqdCollection<CqdEdge*>& edges);
    // The edge joining a and b, or a new one from a to b.
    CqdEdge* FindOrNewEdge(CqdVertex* a, CqdVertex* b);
    std::vector<CqdVertex*> MakeRing(std::int32_t k, bool closed, double sweep, std::int32_t segments,
                                     const std::function<CqdVect3<double>(double)>& place,
                                     CqdCollection<CqdEdge*>& chain);
    void MakeCentreRing(CqdVertex* centre, std::int32_t k, bool closed, double sweep, std::int32_t segments,
                        const std::function<CqdVect3<double>(double)>& place, CqdCollection<CqdEdge*>& chain);
    void MakeCap(CqdVertex* centre, CqdCollection<CqdEdge*> outer, std::int32_t steps, bool full);
    void MakeBase(CqdVertex* centre, const CqdCollection<CqdEdge*>& ring, std::int32_t steps, bool full);

    CqdTopoMesh* m_mesh;
};
