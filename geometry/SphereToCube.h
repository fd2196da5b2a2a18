// Resampling of a finished 360-degree spherical (equirectangular) panorama into the six faces of
// a cube. The panorama is read as the sphere renderer writes it: column W/2 of the horizon row
// looks straight ahead, columns grow turning right and wrap round, row 0 looks straight up. Each
// face is the view a 90-degree cube render of the same scene gives (side 2N with N the panorama's
// radius in pixels, width / 2π truncated; focal length N about the face centre), sampled
// bilinearly across the left/right seam of the panorama. A caller that needs faces of another size
// names the side; the focal length is then half of it. Faces belong to the caller.
#pragma once

#include <memory>

#include "image/CqdImage.h"

// Out-parameters in the order front, left, back, right, top, bottom; faceSide 0 asks for the
// panorama's own side 2N. 0 when the faces were made (empty faces for a panorama narrower than 7
// pixels without a side named); -1, with every face null, when they are too large, the side is
// negative or the memory cannot be had.
int ConvertSphereToCubeFaces(const CqdImageRGB8& panorama, std::unique_ptr<CqdImageRGB8>& front,
                             std::unique_ptr<CqdImageRGB8>& left, std::unique_ptr<CqdImageRGB8>& back,
                             std::unique_ptr<CqdImageRGB8>& right, std::unique_ptr<CqdImageRGB8>& top,
                             std::unique_ptr<CqdImageRGB8>& bottom, int faceSide = 0);
