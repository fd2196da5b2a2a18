/*
 * Gives the stitching tests their inputs and their yardsticks: a scratch folder per object, quiet
 * shell commands, synthetic and loaded pictures, and distances between two homographies. Both
 * distance measures sample the same grid through one helper and turn a point that cannot be mapped
 * into infinity, so an upper-bound check on them fails.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <vector>

#include "StitchTestSupport.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"

StitchScratch::StitchScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mv_stitch_XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real name afterwards; on failure
    // the path stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data())) m_path = pattern;
}

StitchScratch::~StitchScratch() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

// The parentheses make the redirection cover the whole command, including lists and pipes.
bool RunQuietly(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

CqdImageGray8 GrainyPicture(int w, int h, uint32_t seed) {
    CqdImageGray8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top seven bits give 0 to 127, so the sum stays between 20 and 227 and fits a
            // byte.
            image.At(x, y) = uint8_t(60 + (seed >> 25) + 40 * std::sin(x * 0.05 + y * 0.03));
        }
    return image;
}

CqdImageGray8 Shifted(const CqdImageGray8& a, int dx, int dy) {
    CqdImageGray8 b(a.width, a.height, true);
    // The loops start at a positive shift and the test inside handles a negative one: with dx = -3
    // the last three columns stay unwritten.
    for (int y = std::max(0, dy); y < a.height; ++y)
        for (int x = std::max(0, dx); x < a.width; ++x)
            if (x - dx < a.width && y - dy < a.height) b.At(x, y) = a.At(x - dx, y - dy);
    return b;
}

std::string PhotographPath() { return std::string(MV_TEST_DATA_DIR) + "/evening_glow.jpg"; }

std::unique_ptr<CqdImage> LoadPicture(const std::string& path, bool grey) {
    std::unique_ptr<CqdImage> image = CqdLoaderRegistry::Instance().Load(path);
    if (image) ConvertImageType(image, grey ? ImageTypeGray8 : ImageTypeRGB8);
    return image;
}

const CqdImage& Photograph() {
    // A failed load is not retried: the pointer stays null and every later call reports the
    // failure again.
    static std::unique_ptr<CqdImage> photo = LoadPicture(PhotographPath(), false);
    if (!photo) {
        ADD_FAILURE() << "cannot load " << PhotographPath();
        static CqdImageRGB8 empty(0, 0);
        return empty;
    }
    return *photo;
}

std::string PerspectiveArguments(const CqdVect2<double> (&from)[4], const CqdVect2<double> (&to)[4]) {
    std::ostringstream out;
    out.precision(10);
    for (int k = 0; k < 4; ++k) {
        if (k) out << "  ";
        out << from[k].x + 0.5 << ',' << from[k].y + 0.5 << ' ' << to[k].x + 0.5 << ',' << to[k].y + 0.5;
    }
    return out.str();
}

namespace {

// The distances between the images of an n x n grid through two homographies; false when either
// does not map a point.
bool GridDistances(const CqdMatrix33& a, const CqdMatrix33& b, double x0, double y0, double x1, double y1, int n,
                   std::vector<double>& out) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Both ends of the rectangle are sampled, so n must be at least 2; 0 to 140 with n =
            // 15 steps by 10.
            const CqdVect2<double> p(x0 + (x1 - x0) * i / (n - 1), y0 + (y1 - y0) * j / (n - 1));
            CqdVect2<double> pa, pb;
            if (!ApplyHomography(a, p, pa) || !ApplyHomography(b, p, pb)) return false;
            out.push_back(std::hypot(pa.x - pb.x, pa.y - pb.y));
        }
    return true;
}

}  // namespace

double LargestGridDistance(const CqdMatrix33& a, const CqdMatrix33& b, double x0, double y0, double x1, double y1,
                           int n) {
    std::vector<double> d;
    if (!GridDistances(a, b, x0, y0, x1, y1, n, d)) return std::numeric_limits<double>::infinity();
    return *std::max_element(d.begin(), d.end());
}

double GridDistanceRms(const CqdMatrix33& a, const CqdMatrix33& b, double x0, double y0, double x1, double y1, int n) {
    std::vector<double> d;
    if (!GridDistances(a, b, x0, y0, x1, y1, n, d)) return std::numeric_limits<double>::infinity();
    double sum = 0;
    for (double v : d) sum += v * v;
    return std::sqrt(sum / double(d.size()));
}
