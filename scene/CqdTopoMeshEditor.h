// The mesh editor: changes the topology of an existing CqdTopoMesh (splits and connects,
// triangulates and subdivides, extrudes, merges, welds, chamfers, sweeps, bridges, cuts slots and
// imprints outlines) while keeping the half-edge structure consistent. It complements the
// creator (CqdTopoMeshCreator), which only builds new faces. An editor is made on the stack over
// one mesh for a call or a short sequence of calls and owns nothing:
//
//     CqdTopoMeshEditor editor(&mesh);
//     if (editor.ConnectVertices(p, q) != CqdTopoMeshEditor::kDone) ...
//
// Operations that can refuse answer an EditResult code (kDone when done; otherwise the reason,
// and nothing changed unless the operation says so). Working sets use the mesh's marks instead
// of containers: an entity is in an operation's set when its mark is stamp + 1, and goes back to
// the stamp when taken out; every entity handed to the mesh's removal cascades gets stamp + 1
// first, so the removal is not refused. Compound operations chain smaller ones without checking
// their results, as their documentation says; nearest-candidate searches start from 99999 (9999
// for loop matching) and take a candidate only when it is strictly nearer.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdFace;
class CqdHalfEdge;
class CqdTopoMesh;
class CqdVertex;

class CqdTopoMeshEditor {
public:
    // EditResult codes.
    static constexpr int kDone = 0;
    // No target mesh (for AppendMesh also: no source mesh).
    static constexpr int kNoMesh = 1;
    // The extrusion vector is perpendicular to a face's normal.
    static constexpr int kPerpendicular = 2;
    // The two faces do not face each other.
    static constexpr int kNotFacing = 3;
    // Edges or faces not arranged as the operation needs.
    static constexpr int kBadArrangement = 4;
    // The two vertices are one.
    static constexpr int kSameVertex = 5;
    // The two vertices, or edges, lie on a common face.
    static constexpr int kOnCommonFace = 6;
    // An edge already joins the two vertices, or the two faces share an edge.
    static constexpr int kAlreadyJoined = 7;
    // The merged region's boundary would pass a vertex twice.
    static constexpr int kVertexTwice = 8;
    // The two faces have different numbers of corners.
    static constexpr int kCornerCounts = 9;
    // Neither edge is a boundary edge.
    static constexpr int kNoBoundaryEdge = 10;
    // An edge of the set lies on the border of the mesh (or a boundary test fails).
    static constexpr int kBorderEdge = 11;
    // The two vertices have no face in common.
    static constexpr int kNoCommonFace = 12;
    // The faces are not one connected region, or the two faces share no edge.
    static constexpr int kNotConnected = 13;
    // The edges do not meet at a vertex, or an edge of the set has no neighbour in it.
    static constexpr int kEdgesApart = 14;
    // The faces share no material.
    static constexpr int kMaterials = 15;
    // A vertex not on the boundary, or an argument out of range.
    static constexpr int kOutOfRange = 16;

    // The mark that a subdivision gives to the edges it split, the edges the splits made and the
    // new midpoint vertices; outside the stamp protocol.
    static constexpr std::int32_t SplitMark = -3;

    explicit CqdTopoMeshEditor(CqdTopoMesh* mesh) : m_mesh(mesh) {}
    virtual ~CqdTopoMeshEditor() = default;

    CqdTopoMesh* GetMesh() const { return m_mesh; }

    // Building blocks.
    //
    // A new vertex, in the mesh's vertex list, without edges.
    CqdVertex* MakeVertex(double x, double y, double z);
    // A face over a closed loop of edges (face construction of CqdFace), appended to the face
    // list; null when the loop already bounds a face, has fewer than three edges, or does not
    // give a closed ring (nothing appended then).
    CqdFace* MakeFaceFromEdges(CqdCollection<CqdEdge*>& loop);
    // Marks of every listed entity set to the mesh's stamp; the list is answered.
    CqdCollection<CqdVertex*>& ResetVertexMarks(CqdCollection<CqdVertex*>& vertices);
    CqdCollection<CqdEdge*>& ResetEdgeMarks(CqdCollection<CqdEdge*>& edges);
    CqdCollection<CqdFace*>& ResetFaceMarks(CqdCollection<CqdFace*>& faces);
    // True when the faces form one region connected through shared edges (faces of the list
    // only); false for an empty list. Every face of the list carries the stamp afterwards.
    bool IsConnectedFaceSet(CqdCollection<CqdFace*>& faces);
    // Depth first from f over neighbours (ring order) whose mark is stamp + 1, giving each the
    // stamp.
    void FloodMarkFaces(CqdFace* f);

    // Splitting edges and faces.
    //
    // SplitEdgeInto with the mesh's lists; always 0.
    int SplitEdge(CqdEdge* edge, float t);
    // Splits edge at t (CqdEdge::Split: the new vertex at (1 - t)·b + t·a, a the end of the first
    // half-edge); the new vertex and edge are appended to the lists given, the new edge takes the
    // edge's sharp and selected flags. False for a null edge.
    bool SplitEdgeInto(CqdEdge* edge, float t, CqdCollection<CqdEdge*>& edges, CqdCollection<CqdVertex*>& vertices);
    // Splits edge at each given vertex in turn (ordered from its first vertex towards its
    // second); the vertices are expected to be new. False when a split fails (earlier ones stay).
    bool SplitEdgeAtVertices(CqdEdge* edge, CqdCollection<CqdVertex*>& given, CqdCollection<CqdEdge*>& edges,
                             CqdCollection<CqdVertex*>& vertices);
    // Splits the first face around p that is also around q by a new edge p-q: kDone (also when
    // that face cannot be split), kSameVertex, kAlreadyJoined or kNoCommonFace.
    int ConnectVertices(CqdVertex* p, CqdVertex* q);
    // Face becomes the polygon p..q of its ring plus a new edge q-p, and a new face (appended)
    // the polygon q..p; both keep face's orientation, material ids and selection, and every
    // corner its texture coordinate. False for fewer than four corners, p or q not a corner
    // (or a corner twice), or p and q neighbours on the ring.
    bool SplitFace(CqdFace* face, CqdVertex* p, CqdVertex* q, CqdCollection<CqdFace*>& faces,
                   CqdCollection<CqdEdge*>& edges);
    // As ConnectVertices, through new vertices at the points (no test for an existing edge);
    // kOutOfRange for a point that is not a number.
    int ConnectVerticesAlong(CqdVertex* p, CqdVertex* q, CqdCollection<CqdVect3<double>> points);
    // As SplitFace, the cut running through new vertices at the points. False when p or q is
    // not a corner (or a corner twice), p is q, a piece would have fewer than three sides, or a
    // point is not a number.
    bool SplitFaceAlong(CqdFace* face, CqdVertex* p, CqdVertex* q, CqdCollection<CqdVect3<double>> points,
                        CqdCollection<CqdFace*>& faces, CqdCollection<CqdEdge*>& edges,
                        CqdCollection<CqdVertex*>& vertices);

    // Triangulation and subdivision.
    //
    // Fan triangulation around the face's last corner (the start of its first half-edge); the
    // new triangles and diagonals go to the lists given, the face's record ends as the last
    // triangle. False for a face of three corners or fewer.
    bool TriangulateFace(CqdFace* face, CqdCollection<CqdFace*>& faces, CqdCollection<CqdEdge*>& edges);
    // One triangle per side of the face, all sharing apex (a vertex the caller lists).
    bool TriangulateFaceAround(CqdFace* face, CqdVertex* apex, CqdCollection<CqdFace*>& faces,
                               CqdCollection<CqdEdge*>& edges);
    // One level of quad subdivision of every face (or of the selected ones): every edge split at
    // its midpoint, every face replaced by quads around a new centre. Advances the stamp once;
    // every edge and vertex carries it afterwards.
    int SubdivideFaces(bool selectedOnly);
    // Replaces one face whose edges were already split by quads around its centre.
    bool SubdivideFace(CqdFace* face);

    // Extrusion.
    //
    // Moves face along d and joins it to where it was by a wall of quads (the side faces, then
    // the top, appended; the face's record goes). Every edge involved becomes sharp. kDone,
    // kPerpendicular (d perpendicular to the face's normal) or kOutOfRange (no face, or a d that
    // is not a number).
    int ExtrudeFace(CqdFace* face, const CqdVect3<double>& d);
    // Moves a connected region of faces as one piece, by s·d, or with d zero by s along the
    // mean normal of the region's faces at each vertex (a vertex whose normals cancel out stays
    // in place). The region's inner edges and vertices go; the top faces (in list order), then
    // the side faces (rim order) are appended. A face named more than once is moved once.
    // kDone, kPerpendicular, kNotConnected, or kOutOfRange for a d or s that is not a number.
    int ExtrudeFaces(CqdCollection<CqdFace*>& faces, const CqdVect3<double>& d, double s);

    // Merging.
    //
    // f1 and f2, sharing one contiguous run of edges, become one face (f1's orientation and
    // material ids, selected when both were), appended; the run's inner vertices go. kDone,
    // kNotConnected (no shared edge), kMaterials, or kBadArrangement (a run in pieces, or one
    // face bordering the other all round).
    int MergeFaces(CqdFace* f1, CqdFace* f2);
    // Merges a connected set of faces pair by pair into one. kDone, kNotConnected, kMaterials,
    // kVertexTwice, kBadArrangement for a region that is not a disc (a ring round a hole, or faces
    // closing round a vertex the region's rim passes too), each with nothing changed; or the code
    // of a pair merge that is refused (the set is left as far as it got, every mark back at the
    // stamp).
    int MergeFaceSet(CqdCollection<CqdFace*>& faces);
    // Two edges meeting at a vertex between the same two faces become one edge; the middle vertex
    // goes, the new faces take the old ones' places in the face list. kDone, kEdgesApart, or
    // kBadArrangement (not consecutive in a common face, or a face of two sides would be left).
    int MergeEdges(CqdEdge* e1, CqdEdge* e2);
    // Merges a chain of edges between the same faces pair by pair into one. kDone, kEdgesApart,
    // kBadArrangement, or the code of a pair merge that is refused (marks back at the stamp).
    int MergeEdgeSet(CqdCollection<CqdEdge*>& edges);

    // Welding.
    //
    // p, a border vertex, becomes q (another border vertex, which takes position); border edges
    // that then join the same two vertices are zipped into one. kDone, kOnCommonFace (the two
    // share a face or an edge), or kOutOfRange (a vertex not on the border, or without edges).
    int MergeVertices(CqdVertex* q, CqdVertex* p, const CqdVect3<double>& position);
    // Two border edges facing each other across a gap: their ends are merged at the midpoints.
    // kDone, kOnCommonFace, kAlreadyJoined or kNoBoundaryEdge.
    int SewEdges(CqdEdge* e1, CqdEdge* e2);
    // Two faces facing each other with as many corners: both go and their rims are merged corner
    // by corner, joining the two pieces through the hole. A lone face (all its edges on the
    // border) is simply removed instead. kDone, kAlreadyJoined, kNotFacing, kCornerCounts.
    int WeldFaces(CqdFace* f1, CqdFace* f2);
    // Merges loop b into loop a (closed loops of vertices; the faces they bound go first). Mode 0
    // puts merged vertices at the midpoints, 1 at a's positions, 2 at b's; for unequal lengths
    // the shorter loop's edges are split to give the longer one's extra vertices partners.
    // kDone, kNotFacing, kAlreadyJoined, or kOutOfRange for loops that repeat or share a vertex,
    // name one outside the mesh, or lie too far apart.
    int WeldLoops(CqdCollection<CqdVertex*>& a, CqdCollection<CqdVertex*>& b, int mode);

    // Whole-mesh rebuilds.
    //
    // Remakes every entity with every face turned over, texture coordinates staying on their
    // corners; the old entities are destroyed.
    int ReverseOrientation();
    // Appends a copy of source (which may be the target itself) in the source's orders.
    int AppendMesh(CqdTopoMesh* source);

    // Chamfering vertices.
    //
    // Cuts the corners at the vertices: every edge at a chosen vertex is cut h of its length
    // (0 < h < 0.5) from it, the cuts around the vertex are joined across its faces and the
    // corner pieces merged into one face, which removes the vertex; at a border vertex the two
    // border pieces become one edge. Always kDone (refusals inside are passed over).
    int ChamferVertices(CqdCollection<CqdVertex*> vertices, double h);

    // Chamfering edges.
    //
    // Bevels a set of inner edges: each is replaced by a strip between two chamfer lines at a
    // distance s alongside it in its two faces, the faces around each set vertex are merged and
    // re-cut between the new vertices around it, and the set's edges and vertices go. s is x
    // (0 < x < 1) times the largest distance the surrounding geometry allows; with n passes the
    // chamfer is applied again to the edges it made, with a shrinking distance. Afterwards the
    // edges made by the last pass are the mesh's selection. kDone, kBorderEdge (an edge of the set
    // on the border; nothing changed), kOutOfRange (n not positive, x outside (0, 1)).
    int ChamferEdges(CqdCollection<CqdEdge*> edges, double x, std::int32_t n);
    // One pass of ChamferEdges and the passes after it (remaining of total).
    int ChamferEdgesPass(CqdCollection<CqdEdge*> edges, std::int32_t remaining, std::int32_t total, double x);
    // ChamferEdges with one pass over the distinct edges of the faces; always kDone.
    int ChamferFaceEdges(CqdCollection<CqdFace*> faces, double x);

    // Sweeping and bridging.
    //
    // Extrudes the faces step by step along the path (its first point is where the faces are),
    // turning them before each step to face the bisector of the incoming and outgoing
    // directions; the selection hands the new cap from step to step, and the final cap ends with
    // the first face's former selection. A face named more than once is swept once. kOutOfRange
    // for fewer than two points, no face or a null entry.
    int SweepFaces(CqdCollection<CqdFace*>* faces, CqdCollection<CqdVect3<double>>* path);
    // A band of faces between two closed loops of vertices (quads for equal lengths, triangles
    // for the longer loop's extra vertices); the faces the loops bound go first. kDone,
    // kNotFacing, kAlreadyJoined, or kOutOfRange for loops that are not two disjoint simple loops
    // along edges of the mesh, or lie too far apart.
    int BridgeLoops(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b);
    // BridgeLoops over the corner loops of two faces.
    int BridgeFaces(CqdFace* a, CqdFace* b);
    // WeldLoops with the merged vertices at a's positions, at b's, or at the midpoints.
    int WeldLoopsOntoFirst(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b);
    int WeldLoopsOntoSecond(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b);
    int WeldLoopsAtMidpoints(CqdCollection<CqdVertex*>* a, CqdCollection<CqdVertex*>* b);

    // Outlines.
    //
    // Cuts a closed outline (at least three points, inside the face or on its border) into the
    // face: the outline becomes a face of its own, joined to the rest by two cuts from two
    // neighbouring corners. The outline list is rebuilt with the points where it crosses the
    // face's ring. kDone, kBadArrangement (no face), kOutOfRange (fewer than three points, or no
    // corner that sees a point of the outline).
    int ImprintOutlineOnFace(CqdCollection<CqdVect3<double>>* outline, CqdFace* face);
    // The same, then the outlined face is extruded along its normal by distance, and a stretch of
    // the outline that ran along the face's border is joined to that border.
    int EmbossOutlineOnFace(CqdCollection<CqdVect3<double>>* outline, CqdFace* face, double distance);
    // Cuts a closed outline across the faces (every point in one of them): crossed edges are
    // split, each face cut along its part of the outline, and the faces enclosed found. With all
    // points in one face, ImprintOutlineOnFace. kOutOfRange when a point lies in no face.
    int ImprintOutlineOnFaces(CqdCollection<CqdVect3<double>>* outline, CqdCollection<CqdFace*>* faces);
    // The same, then the enclosed faces are extruded together along their mean normal.
    int EmbossOutlineOnFaces(CqdCollection<CqdVect3<double>>* outline, CqdCollection<CqdFace*>* faces, double distance);

    // Slots.
    //
    // Opens a six-sided hole around an inner edge both of whose ends have exactly four faces,
    // its long sides a tenth of the neighbouring edges' length away. kDone or kOutOfRange.
    int CutSlotAroundEdge(CqdEdge* edge);
    // Opens a slot along a closed loop of inner edges, or an open chain from border to border,
    // half as wide as x times the shortest edge leaving the chain. kDone, kBorderEdge (an edge
    // or the chain's placement against the border), kOutOfRange (not one chain or loop).
    int CutSlotAlongEdges(CqdCollection<CqdEdge*>* edges, double x);
    // Frees a connected set of inner faces by a slot along its border. kDone, kNotConnected, or
    // kOutOfRange (a face of the set on the border of the mesh).
    int CutSlotAroundFaces(CqdCollection<CqdFace*>* faces);

private:
    CqdVertex* SplitFrom(CqdEdge* e, CqdVertex* v, double d);
    void RemoveWithFaces(const std::vector<CqdVertex*>& vertices);
    // Cuts one side of a slot along the chain's half-edges w on that side; chain holds the
    // chain's edges, which no merge of the cut may take away (the other side's walk holds their
    // half-edges).
    void CutSlotSide(const std::vector<CqdHalfEdge*>& w, const std::unordered_set<const CqdEdge*>& chain, double d,
                     std::vector<CqdVertex*>& removal);
    struct ChamferPass;
    struct ChamferStep;
    static ChamferStep ChamferWalk(const ChamferPass& pass, CqdHalfEdge* v);
    // Walks one contour from v0 (marking the set half-edges it passes in visited), cutting the
    // chamfer line of each face it passes when cut is set.
    void ChamferContour(ChamferPass& pass, CqdHalfEdge* v0, bool cut, std::unordered_set<const CqdHalfEdge*>& visited);
    void ChamferStretch(const ChamferPass& pass, CqdFace* face, CqdVertex* u, CqdVertex* a,
                        const std::vector<CqdHalfEdge*>& run, CqdVertex* x, CqdVertex* w);
    int ImprintOne(CqdCollection<CqdVect3<double>>* outline, CqdFace* face,
                   std::vector<std::pair<CqdHalfEdge*, double>>* nearest, CqdHalfEdge*& closing);
    // The multi-face walk of the imprint; the enclosed faces, each once, go to enclosed.
    int ImprintAcross(CqdCollection<CqdVect3<double>>* outline, const std::vector<CqdFace*>& holder,
                      std::vector<CqdFace*>& enclosed);
    // Sets the marks of the faces, their corners and edges and the faces across their edges to
    // the stamp: a mark an earlier operation left at stamp + 1 would pass for membership of the
    // next operation's working set.
    void ResetNeighbourhood(const CqdCollection<CqdFace*>& faces);
    // The edge joining from and to, or a new one from from to to.
    CqdEdge* FoundOrNew(CqdVertex* from, CqdVertex* to);
    // The face a loop of vertices bounds (found through the edges from its first vertex) and the
    // mean of its positions.
    CqdFace* LoopFaceAndCentre(CqdCollection<CqdVertex*>& loop, CqdVect3<double>& centre);
    bool IsSimpleLoop(const CqdCollection<CqdVertex*>& loop) const;
    void SplitForPending(CqdVertex* t, CqdVertex* w, const std::vector<CqdVertex*>& pending, int mode);
    void Zip(CqdHalfEdge* freeInKept, CqdHalfEdge* moving, CqdHalfEdge* freeInMoving);
    void DropZippedEdge(CqdEdge* edge, CqdHalfEdge* keep);
    int MergeFacePair(CqdFace* f1, CqdFace* f2, CqdFace*& merged);
    int MergeEdgePair(CqdEdge* e1, CqdEdge* e2, CqdEdge*& merged);
    bool SubdivideFaceAt(CqdFace* face, std::int32_t slot);

    CqdTopoMesh* m_mesh;
};
