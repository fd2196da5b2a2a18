// Read-only questions about the neighbourhood of half-edge mesh entities: which edge joins two
// vertices, which half-edge of an edge or face ends at a vertex, which face a chain of edges or a
// loop of vertices bounds, what is on the boundary, and what two entities share. The creator
// asks them before it makes an entity, so that neighbouring faces share their edges. Every
// function accepts null arguments and answers null or false for them.
#pragma once

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdFace;
class CqdHalfEdge;
class CqdVertex;

// The end vertex the two edges share; null when none.
CqdVertex* CommonVertex(const CqdEdge* e1, const CqdEdge* e2);
// The first edge of f1's ring that also bounds f2.
CqdEdge* CommonEdge(const CqdFace* f1, const CqdFace* f2);
// The half-edge of edge whose end vertex is vertex.
CqdHalfEdge* HalfEdgeEndingAt(const CqdEdge* edge, const CqdVertex* vertex);
// The half-edge of edge whose face is face.
CqdHalfEdge* HalfEdgeInFace(const CqdFace* face, const CqdEdge* edge);
// The half-edge of face's ring that ends at vertex.
CqdHalfEdge* FaceHalfEdgeEndingAt(const CqdFace* face, const CqdVertex* vertex);
// The first edge of a (in its incoming order) whose end vertices include b.
CqdEdge* FindEdge(const CqdVertex* a, const CqdVertex* b);
// The face that a chain of boundary edges already bounds on one common side; null when there is
// none, when any edge of the chain has faces on both sides, or for fewer than two edges.
CqdFace* FaceOfEdgeChain(CqdCollection<CqdEdge*>& edges);
// FaceOfEdgeChain over the edges joining consecutive vertices of a closed loop; null when an
// edge of the loop is missing.
CqdFace* FaceOfVertexLoop(CqdCollection<CqdVertex*>& vertices);
// The first face around a (turning order) that is also around b.
CqdFace* FirstCommonFace(const CqdVertex* a, const CqdVertex* b);
bool ShareFace(const CqdVertex* a, const CqdVertex* b);
// The edges met turning backward from the vertex's first half-edge.
void EdgesAroundBackward(const CqdVertex* v, CqdCollection<CqdEdge*>& out);

bool IsBoundaryEdge(const CqdEdge* e);
bool IsBoundaryVertex(const CqdVertex* v);
bool HasBoundaryEdge(const CqdFace* f);
// True also for a face without ring.
bool IsInteriorFace(const CqdFace* f);
bool EdgesShareVertex(const CqdEdge* e1, const CqdEdge* e2);
// Only real faces count: two free sides share nothing.
bool EdgesShareFace(const CqdEdge* e1, const CqdEdge* e2);
bool FacesShareEdge(const CqdFace* f1, const CqdFace* f2);
// True when both faces have no material, or when a material of f2 is one of f1.
bool FacesShareMaterial(const CqdFace* f1, const CqdFace* f2);

// Texture coordinates of face's corner at vertex (current channel); (0, 0, 0) when the face has
// no such corner or the corner no coordinates.
void CornerUV(const CqdFace* face, const CqdVertex* vertex, CqdVect3<double>& out);
