// Geometric predicates on which the editor cuts and joins faces: whether two segments cross
// (strictly inside both, or with their end points counted), whether a point lies inside a
// face, and where a cutting segment crosses a mesh edge. They read positions, rings and vertex
// normals and change nothing; degenerate input answers false.
#pragma once

#include "geometry/CqdVect3.h"

class CqdFace;
class CqdVertex;

// The crossing of the segments p1-p2 and q1-q2, strictly inside both. The crossing is solved in
// one coordinate plane only (the first of xy, xz, yz in which the segments are not parallel),
// so for skew segments it is where their projections onto that plane cross.
bool SegmentsCrossStrict(const CqdVect3<double>& p1, const CqdVect3<double>& p2, const CqdVect3<double>& q1,
                         const CqdVect3<double>& q2, CqdVect3<double>& crossing);
// The same with the end points of both segments included.
bool SegmentsCross(const CqdVect3<double>& p1, const CqdVect3<double>& p2, const CqdVect3<double>& q1,
                   const CqdVect3<double>& q2, CqdVect3<double>& crossing);
// True when point lies strictly inside the face's polygon seen along the face's dominant normal
// axis; a point on a corner or an edge is not inside.
bool IsPointInFace(const CqdVect3<double>& point, const CqdFace* face);
// Where the segment from p to x crosses the plane that holds the edge a-b and the mean of its
// end vertices' normals (the plane standing on the edge across the surface), when that crossing
// projects onto the edge: the projected point of the edge. False when x stays on p's side or the
// crossing falls beside the edge.
bool ProjectOntoEdge(const CqdVertex* a, const CqdVertex* b, const CqdVect3<double>& p, const CqdVect3<double>& x,
                     CqdVect3<double>& onEdge);
