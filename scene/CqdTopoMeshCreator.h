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

private:
    // One box from its extent on each axis (start and end, x low to high, y and z high to low) and
    // its segment counts; the mesh's entry half-edge becomes the first of its first face.
    void BuildBox(const float (&x)[2], const float (&y)[2], const float (&z)[2], int nx, int ny, int nz,
                  bool sharpOutline);

    // Appends a face made from a chain of edges, unless it came out without ring.
    CqdFace* ListFace(CqdFace* face);

    CqdTopoMesh* m_mesh;
};
