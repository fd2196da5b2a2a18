// A place of the shot set generator's own: one continuous landscape around the viewer, for shot
// sets whose panorama should look like a scene rather than a patchwork (the sample shots of
// samples/). It is a function of the viewing direction alone, as a far environment is for a camera
// turning about its centre: a paved square underfoot, a lawn, fields and a road, a town and a
// hamlet on a tree line, hills and mountains behind, a sky with clouds. Every part is made from
// hashed lattice noise and fixed tables, so the same direction gives the same colour on every
// machine, and there is texture everywhere below the clouds for features to be found in.
//
//     double rgb[3];
//     PlaceColour(CameraPixelToWorldRay(camera, pixel), rgb);  // sRGB levels, 0 to 255
#pragma once

#include "geometry/CqdVect3.h"

// The colour seen in the world direction `direction` (any length; y points down, as in the
// generator's world), in sRGB levels. Detail finer than `pixelAngle` radians (a pixel of the
// shots it is drawn for) fades out, so that the shots do not alias where the ground and the
// clouds recede to the horizon. No level is above 205, so that a shot with the generator's
// largest exposure gain (1.6) does not clip.
void PlaceColour(const CqdVect3<double>& direction, double rgb[3], double pixelAngle = 0.005);
