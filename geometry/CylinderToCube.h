// Resampling of a finished 360-degree cylindrical panorama into the six faces of a cube, without
// going back to the shots. ConvertCylinderToCubeFaces reads the panorama's rows as equal steps of
// elevation angle; ConvertPerspectiveCylinderToCubeFaces as a true cylinder (row offset
// proportional to the tangent of the elevation). Faces are 2N pixels square with N the
// panorama's radius in pixels (width / 2π), start black, and belong to the caller.
#pragma once

#include <memory>

#include "image/CqdImage.h"

// Faces larger than this are refused before anything is allocated: a corrupt or absurd width
// would otherwise ask for hundreds of gigabytes.
constexpr int kMaxCubeFaceSide = 16384;

// Out-parameters in this order: side faces 0, 3, 2, 1, then the pole face sampled towards row 0
// and the one sampled towards the last row. 0 when the faces were made (empty faces for a
// panorama narrower than 7 pixels); -1, with every face null, when they are too large or the
// memory cannot be had.
int ConvertCylinderToCubeFaces(const CqdImageRGB8& panorama, std::unique_ptr<CqdImageRGB8>& side0,
                               std::unique_ptr<CqdImageRGB8>& side3, std::unique_ptr<CqdImageRGB8>& side2,
                               std::unique_ptr<CqdImageRGB8>& side1, std::unique_ptr<CqdImageRGB8>& poleUp,
                               std::unique_ptr<CqdImageRGB8>& poleDown);
int ConvertPerspectiveCylinderToCubeFaces(const CqdImageRGB8& panorama, std::unique_ptr<CqdImageRGB8>& side0,
                                          std::unique_ptr<CqdImageRGB8>& side3, std::unique_ptr<CqdImageRGB8>& side2,
                                          std::unique_ptr<CqdImageRGB8>& side1, std::unique_ptr<CqdImageRGB8>& poleUp,
                                          std::unique_ptr<CqdImageRGB8>& poleDown);
