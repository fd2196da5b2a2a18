// Helpers of the stitching-engine tests: the real photograph the tests cut views of, outside
// tools (ImageMagick) run in a scratch folder, and the homography arithmetic the checks use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "image/CqdImage.h"

class StitchScratch {
public:
    StitchScratch();
    ~StitchScratch();
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a shell command quietly; true when it exits with status 0.
bool RunQuietly(const std::string& command);
// The photograph of tests/data (2560 x 1600, RGB8), loaded once.
const CqdImage& Photograph();
std::string PhotographPath();
// A grey picture of grain over a gentle wave; the same seed gives the same picture.
CqdImageGray8 GrainyPicture(int w, int h, uint32_t seed = 11);
// The picture moved by whole pixels: b(x, y) = a(x − dx, y − dy), the uncovered part black.
CqdImageGray8 Shifted(const CqdImageGray8& a, int dx, int dy);
// Loads an image file through the loader registry, converted to gray8 when `grey`.
std::unique_ptr<CqdImage> LoadPicture(const std::string& path, bool grey);

// ImageMagick's "-distort Perspective" arguments for the map taking the four points `from` to
// `to` (pixel indices, as the engine counts them; ImageMagick's pixel centres lie at +0.5).
std::string PerspectiveArguments(const CqdVect2<double> (&from)[4], const CqdVect2<double> (&to)[4]);
// The largest distance between the images of the points of an n x n grid over the rectangle
// through two homographies; infinity when either does not map a point.
double LargestGridDistance(const CqdMatrix33& a, const CqdMatrix33& b, double x0, double y0, double x1, double y1,
                           int n = 15);
// The root mean square of the same distances.
double GridDistanceRms(const CqdMatrix33& a, const CqdMatrix33& b, double x0, double y0, double x1, double y1,
                       int n = 15);
