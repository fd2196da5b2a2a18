// Relations between two shots, or between a shot and the output image, computed before
// any pixel is resampled: the homography between the first-frame cameras of two shots,
// the area over which two shots overlap on the viewing sphere, the output area a shot
// covers through a homography, and the polygon clipping, area and inside tests they
// rest on. Degenerate input gives non-finite intermediates that fail every comparison,
// hence a zero area and a false result; nothing is reported otherwise.
#pragma once

#include <vector>

#include "core/CqdVect2.h"
#include "geometry/CqdCamera.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

// Pixels of the first camera's image to pixels of the second's, from their first
// frames; a camera without frames counts as the default camera (focal 1, no rotation).
CqdMatrix33 CameraPairHomographyFirstFrame(CqdCamera& first, CqdCamera& second);

// True when shots a and b (cameras and image sizes) overlap on the viewing sphere. The
// area, in square pixels of shot a's image plane, is written unless testOnly is set.
bool ShotOverlapArea(CqdCamera& cameraA, const CqdVect2<double>& sizeA, CqdCamera& cameraB,
                     const CqdVect2<double>& sizeB, bool testOnly, double& area);

// True when the rectangle (x0, y0)-(x1, y1) mapped through m covers part of the W x H
// output; the covered area is written (0 in test-only mode).
bool HomographyRectOverlap(double width, double height, double x0, double y0, double x1, double y1,
                           const CqdMatrix33& m, bool testOnly, double& area);

// Area of the polygon within [0, W] x [0, H], each edge clipped on its own.
double ClippedPolygonArea(double width, double height, const CqdVect2<double>* polygon, int count);
// Intersection of a polygon with a convex quadrilateral; returns its vertex count (at
// most twice the polygon's).
int ClipPolygonByQuad(const CqdVect2<double> (&quad)[4], const CqdVect2<double>* polygon, int count,
                      std::vector<CqdVect2<double>>& out);
// Never negative, whichever way the polygon turns.
double PolygonArea(const CqdVect2<double>* polygon, int count);
// Even-odd rule; a point on a bottom edge is inside, on a top edge outside.
bool PointInPolygon(const CqdVect2<double>& point, const CqdVect2<double>* polygon, int count);

// (x + 0.5, y + 0.5)/|z|: the pixel-centre convention of the overlap tests. A point at
// infinity (z = 0) goes to (±100000, ±100000) by the signs of x and y.
CqdVect2<double> ProjectHomogeneousPoint(const CqdVect3<double>& p);
// The same convention through a homography; true when the point lies in front (w > 0).
bool ApplyHomographyToPixel(const CqdMatrix33& m, const CqdVect2<double>& p, CqdVect2<double>& out);

// Moves each longitude (first component) by 2π towards the reference's when they are
// more than π apart.
void UnwrapLongitudes(const CqdVect2<double>& reference, CqdVect2<double>* pairs, int count);

// The projective map with h22 = 1 taking from[k] to to[k]. False, with h unchanged, when
// three of the first points are (within `tolerance`) collinear or no such map exists (a
// point taken to infinity, or collinear images): the tests are |D012·D123|, |D012·D023|,
// |D012·D013| of the first points' doubled triangle areas and the normaliser
// h22·D'012/D012 (D' of the images), each against `tolerance`.
bool FourPointHomography(const CqdVect2<double> (&from)[4], const CqdVect2<double> (&to)[4], CqdMatrix33& h,
                         double tolerance = 1e-20);
