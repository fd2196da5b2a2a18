/*
 * Measures how well a set of image orientations agrees with control points, the pixel pairs that
 * show the same spot in two images. ReadPeerProject parses the peer's text project; PeerSolution
 * or ProjectSolution then builds a ShotSetSolution from the peer's own angles or from one of our
 * project files. Both give world-to-camera rotations plus a pixel-to-ray and a ray-to-pixel
 * function, through which the measuring functions carry each point from one image into the other.
 * Points number images from 0, solutions from 1, and an image counts as placed exactly when its
 * number has an entry in the rotations.
 */
#include "ControlPointCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>

#include "core/CqdString.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "stitch/CmvWarper.h"

namespace {

constexpr double kPeerDegree = M_PI / 180.0;

// Returns false in every case, so a caller can record the reason and fail in one return statement;
// a null error drops the text.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The peer's lens: an ideal pinhole image of focal length `focal` about the image centre, and a
// distorted one whose radius is the ideal's times a·x³ + b·x² + c·x + d, x the ideal radius over
// half the shorter image side. Its pixel (0, 0) is the centre of the first pixel, as ours is, and
// its centre lies at (w − 1) / 2 + d, (h − 1) / 2 + e (the peer's own pano_trafo agrees, see the
// tests).
struct PeerLens {
    double focal = 0;
    double a = 0, b = 0, c = 0, d = 1;
    double radius = 1;
    CqdVect2<double> centre;

    // The field of view spans the image width: 2000 pixels at 90 degrees give 1000 / tan(45°), a
    // focal length of 1000. Since d is 1 − a − b − c, the polynomial is 1 at x = 1, so a point
    // half the shorter side from the centre keeps its radius.
    explicit PeerLens(const PeerImage& image)
        : focal(image.width / 2.0 / std::tan(image.fov * kPeerDegree / 2)),
          a(image.a),
          b(image.b),
          c(image.c),
          d(1 - image.a - image.b - image.c),
          radius(std::min(image.width, image.height) / 2.0),
          centre((image.width - 1) / 2.0 + image.d, (image.height - 1) / 2.0 + image.e) {}

    double DistortedRadius(double ideal) const {
        const double x = ideal / radius;
        return ideal * (((a * x + b) * x + c) * x + d);
    }
    // The ideal radius of a distorted one, by Newton's method from the distorted radius; a lens
    // that folds over before it gives NaN.
    double IdealRadius(double distorted) const {
        // The distorted radius is a good first guess because the polynomial is near 1 for a mild
        // lens. If 50 steps do not converge, the last estimate is returned as it is.
        double r = distorted;
        for (int k = 0; k < 50; ++k) {
            const double x = r / radius;
            const double f = r * (((a * x + b) * x + c) * x + d) - distorted;
            // Derivative of r·(a·x³ + b·x² + c·x + d) by r: x is r / radius, so each power gains
            // its exponent plus one as a factor and the radius cancels out.
            const double slope = ((4 * a * x + 3 * b) * x + 2 * c) * x + d;
            // Written as a negation so that a NaN slope ends here too, not just a zero or negative
            // one.
            if (!(slope > 0)) return NAN;
            const double step = f / slope;
            r -= step;
            // The added 1 makes the tolerance absolute near the centre, where a purely relative
            // one would shrink to nothing, and relative for large radii.
            if (std::fabs(step) < 1e-12 * (1 + r)) break;
        }
        return r;
    }
};

// The generator's lens (focal F, coefficient k) nearest to a peer's over the picture: ideal
// tangent t = (ρ / F)·(1 + k·ρ² / F²) for a distorted radius ρ is linear in 1 / F and k / F³,
// fitted by least squares at radii from the centre to the corner.
void GeneratorLensOfPeer(const PeerLens& lens, double corner, double& focal, double& distortion) {
    // Sums of the 2 x 2 normal equations for t = alpha·ρ + beta·ρ³, where alpha is 1 / F and beta
    // is k / F³. The centre itself would add only zeros, so sampling starts one step out. A lens
    // that folds over before the corner puts NaN into the sums, and both results become NaN.
    double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0;
    for (int k = 1; k <= 200; ++k) {
        const double rho = corner * k / 200.0;
        const double t = lens.IdealRadius(rho) / lens.focal;
        const double u = rho, v = rho * rho * rho;
        s11 += u * u, s12 += u * v, s22 += v * v, r1 += u * t, r2 += v * t;
    }
    const double det = s11 * s22 - s12 * s12;
    const double alpha = (r1 * s22 - r2 * s12) / det, beta = (s11 * r2 - s12 * r1) / det;
    focal = 1 / alpha;
    // beta is k / F³, so the coefficient comes back by multiplying with the cube of the focal
    // length just found.
    distortion = beta * focal * focal * focal;
}

// A number of a project line; false unless the whole text is a finite number.
bool Number(const std::string& text, double& value) {
    // Without this test an empty text would pass as 0: strtod consumes nothing, and its end
    // pointer then equals the end of the text.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Splits at either kind of slash, so paths written on different systems compare by their last
// part; a path without a slash is returned whole.
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The image file the project stores for each shot, as the reader announces it; the files
// themselves are not looked for.
class StoredImageNames : public CqdShotLoadedHandler {
public:
    bool ShotLoaded(CqdShot* shot, const CqdString&, const CqdString&, const CqdString& storedImagePath) override {
        names[shot] = FileName(storedImagePath.ToUtf8());
        return false;
    }
    std::map<const CqdShot*, std::string> names;
};

}  // namespace

// The product is camera-to-world; its transpose, which is the inverse of a rotation, gives the
// world-to-camera form that solutions store.
CqdMatrix33 RotationFromPeerAngles(double yaw, double pitch, double roll) {
    const CqdMatrix33 cameraToWorld =
        Matrix33Multiply(RotationAboutY(yaw * kPeerDegree),
                         Matrix33Multiply(RotationAboutX(pitch * kPeerDegree), RotationAboutZ(roll * kPeerDegree)));
    return cameraToWorld.Transpose();
}

// Camera-to-world = Ry(yaw)·Rx(pitch)·Rz(roll) has -sin(pitch) at (1, 2), cos(pitch) times (sin,
// cos) of roll in the rest of row 1 and of yaw in the rest of column 2.
void PeerAnglesFromRotation(const CqdMatrix33& worldToCamera, double& yaw, double& pitch, double& roll) {
    const CqdMatrix33 c = worldToCamera.Transpose();
    // Rounding can leave the element slightly outside −1 to 1, where asin would give NaN. At a
    // pitch of ±90 degrees the elements used for roll and yaw all vanish, so those two angles are
    // no longer determined separately.
    pitch = std::asin(std::clamp(-c(1, 2), -1.0, 1.0)) / kPeerDegree;
    roll = std::atan2(c(1, 0), c(1, 1)) / kPeerDegree;
    yaw = std::atan2(c(0, 2), c(2, 2)) / kPeerDegree;
}

bool ReadPeerProject(const std::string& path, PeerProject& project, std::string* error) {
    // Clears what an earlier read left. After a failure the project may hold part of the file, so
    // use it only when true is returned.
    project = PeerProject();
    std::ifstream in(path);
    if (!in) return Fail(error, "cannot read " + path);
    // The image lines' values as written ("=n" a link to image n), then the links followed.
    static const std::string kKeys = "whfvabcdeypr";
    std::vector<std::map<char, std::string>> lines;
    std::string line;
    // Lines of other kinds than "i" and "c" are passed over; the number serves the error messages.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + " line " + std::to_string(number) + ": ";
        std::istringstream s(line);
        std::string kind, token;
        s >> kind;
        if (kind == "i") {
            std::map<char, std::string> values;
            // The file name is quoted and may hold spaces.
            const size_t name = line.find(" n\"");
            const size_t close = name == std::string::npos ? name : line.find('"', name + 3);
            if (close != std::string::npos) {
                values['n'] = line.substr(name + 3, close - name - 3);
                // Parsing restarts on the text before the name, so that words inside a quoted name
                // are not taken for keys: in "my view.jpg" the second word would otherwise set v.
                // Keys therefore have to stand before the name. The extra read steps over the
                // leading "i" again.
                s.str(line.substr(0, name));
                s.clear();
                s >> kind;
            }
            while (s >> token)
                if (token.size() >= 2 && kKeys.find(token[0]) != std::string::npos) values[token[0]] = token.substr(1);
            lines.push_back(values);
        } else if (kind == "c") {
            PeerControlPoint point;
            double n = -1, m = -1;
            // The two image numbers and the two positions, each written once.
            static const std::string kFields = "nNxyXY";
            // In the same order as kFields, so one index selects the letter, its target and its
            // read flag.
            double* const targets[6] = {&n, &m, &point.first.x, &point.first.y, &point.second.x, &point.second.y};
            bool read[6] = {};
            while (s >> token) {
                const size_t field = token.size() >= 2 ? kFields.find(token[0]) : std::string::npos;
                if (field == std::string::npos) continue;
                if (!Number(token.substr(1), *targets[field]))
                    return Fail(error, where + "\"" + token + "\" is no number");
                read[field] = true;
            }
            if (!std::all_of(std::begin(read), std::end(read), [](bool r) { return r; }))
                return Fail(error, where + "a control point needs n, N, x, y, X and Y");
            // The limit keeps the conversion to int in range. Whether the images exist is checked
            // after the whole file is read, since image lines may follow the points.
            if (n != std::floor(n) || m != std::floor(m) || n < 0 || m < 0 || n > 1e6 || m > 1e6)
                return Fail(error, where + "a control point's images are not image numbers");
            point.imageA = int(n);
            point.imageB = int(m);
            project.points.push_back(point);
        }
    }
    if (lines.empty()) return Fail(error, path + " has no image line");
    for (size_t i = 0; i < lines.size(); ++i) {
        // The value of a key, through at most a few links.
        auto value = [&](char key, double fallback, double& out) {
            // A missing key takes the fallback, but a link to an image that lacks the key is an
            // error.
            auto found = lines[i].find(key);
            if (found == lines[i].end()) {
                out = fallback;
                return true;
            }
            std::string text = found->second;
            for (int hops = 0; !text.empty() && text[0] == '='; ++hops) {
                double other = 0;
                // Four links may be followed; a fifth fails. This also ends circles, such as image
                // 0 holding "=1" and image 1 holding "=0" for the same key.
                if (hops == 4 || !Number(text.substr(1), other) || other < 0 || other >= double(lines.size()) ||
                    !lines[size_t(other)].count(key))
                    return false;
                text = lines[size_t(other)].at(key);
            }
            return Number(text, out);
        };
        PeerImage image;
        double w = 0, h = 0, projection = 0;
        const std::string where = path + " image " + std::to_string(i) + ": ";
        if (!value('w', 0, w) || !value('h', 0, h) || !(w >= 1 && h >= 1 && w <= 1e6 && h <= 1e6))
            return Fail(error, where + "no size");
        // An absent f counts as projection 0 and is accepted.
        if (!value('f', 0, projection) || projection != 0) return Fail(error, where + "not a rectilinear image");
        // The fallback of 0 fails the range test, so a field of view is required. At 180 degrees
        // the tangent in PeerLens would have no finite value.
        if (!value('v', 0, image.fov) || !(image.fov > 0 && image.fov < 180))
            return Fail(error, where + "no field of view below 180 degrees");
        if (!value('a', 0, image.a) || !value('b', 0, image.b) || !value('c', 0, image.c) || !value('d', 0, image.d) ||
            !value('e', 0, image.e) || !value('y', 0, image.yaw) || !value('p', 0, image.pitch) ||
            !value('r', 0, image.roll))
            return Fail(error, where + "a lens value or an angle is no number or links to nothing");
        image.width = int(w);
        image.height = int(h);
        image.file = lines[i].count('n') ? lines[i].at('n') : "";
        project.images.push_back(image);
    }
    // Negative numbers were refused at the point's own line, so the upper bound is enough here.
    // Later code indexes the images with these numbers unchecked.
    for (const PeerControlPoint& p : project.points)
        if (p.imageA >= int(project.images.size()) || p.imageB >= int(project.images.size()))
            return Fail(error, path + ": a control point names an image that is not there");
    return true;
}

// Needs at least one image, which ReadPeerProject guarantees, because the first one's lens is
// summarised at the end. Every image is placed.
ShotSetSolution PeerSolution(const PeerProject& project) {
    ShotSetSolution solution;
    // Shared pointers captured by both functions keep this data alive after the return, and copies
    // of the solution share it. The functions use their own rotations, so erasing an entry from
    // solution.rotations unplaces an image without disturbing the mapping.
    auto lenses = std::make_shared<std::vector<PeerLens>>();
    auto rotations = std::make_shared<std::vector<CqdMatrix33>>();
    for (size_t k = 0; k < project.images.size(); ++k) {
        const PeerImage& image = project.images[k];
        lenses->emplace_back(image);
        rotations->push_back(RotationFromPeerAngles(image.yaw, image.pitch, image.roll));
        solution.rotations[int32_t(k + 1)] = rotations->back();
    }
    solution.pixelToRay = [lenses, rotations](int32_t shot, const CqdVect2<double>& pixel) {
        const PeerLens& lens = lenses->at(size_t(shot - 1));
        const double qx = pixel.x - lens.centre.x, qy = pixel.y - lens.centre.y, rho = std::hypot(qx, qy);
        // At the exact centre the ratio would be 0 / 0; any finite scale serves there, as both
        // offsets are zero. Where the lens cannot be inverted the ray becomes NaN, which
        // rayToPixel then refuses.
        const double scale = rho > 0 ? lens.IdealRadius(rho) / rho / lens.focal : 1 / lens.focal;
        return rotations->at(size_t(shot - 1)).TransposeMultiplyVector(CqdVect3<double>(qx * scale, qy * scale, 1.0));
    };
    solution.rayToPixel = [lenses, rotations](int32_t shot, const CqdVect3<double>& ray, CqdVect2<double>& pixel) {
        const PeerLens& lens = lenses->at(size_t(shot - 1));
        const CqdVect3<double> v = rotations->at(size_t(shot - 1)).MultiplyVector(ray);
        // Refuses rays behind or beside the camera, whose division by z would give a false or
        // infinite pixel, and NaN rays as well.
        if (!(v.z > 0)) return false;
        const double ix = lens.focal * v.x / v.z, iy = lens.focal * v.y / v.z, rho = std::hypot(ix, iy);
        const double scale = rho > 0 ? lens.DistortedRadius(rho) / rho : 1.0;
        pixel = {lens.centre.x + ix * scale, lens.centre.y + iy * scale};
        return std::isfinite(pixel.x) && std::isfinite(pixel.y);
    };
    const PeerImage& first = project.images.front();
    // Describes the first image's lens alone, fitted out to half the diagonal. The two mapping
    // functions do not use these figures.
    GeneratorLensOfPeer(lenses->front(), std::hypot(first.width, first.height) / 2, solution.focal,
                        solution.distortion);
    return solution;
}

// Joins images linked by control points with a union-find and unplaces those outside the biggest
// group. With five images and points 0-1, 1-2 and 3-4, the groups have 3 and 2 images, so solution
// numbers 4 and 5 are erased.
void KeepLargestControlPointGroup(const PeerProject& project, ShotSetSolution& solution) {
    std::vector<int> group(project.images.size());
    std::iota(group.begin(), group.end(), 0);
    // Finds the group's representative, pointing each visited image at its grandparent on the way
    // so that later searches are shorter.
    auto root = [&group](int i) {
        while (group[size_t(i)] != i) i = group[size_t(i)] = group[size_t(group[size_t(i)])];
        return i;
    };
    for (const PeerControlPoint& p : project.points) group[size_t(root(p.imageA))] = root(p.imageB);
    // Images without a control point are a group of one each, as large as any other lone image.
    std::map<int, int> sizes;
    for (size_t k = 0; k < group.size(); ++k) ++sizes[root(int(k))];
    // The strict comparison keeps the first of equally large groups, the one with the lowest
    // representative.
    int largest = -1, largestSize = 0;
    for (const auto& [r, size] : sizes)
        if (size > largestSize) largest = r, largestSize = size;
    for (size_t k = 0; k < group.size(); ++k)
        if (root(int(k)) != largest) solution.rotations.erase(int32_t(k + 1));
}

// Matches shots to the peer's images by bare file name, so the peer's control points can be
// measured against our cameras. After a failure the solution may hold some rotations but no
// mapping functions.
bool ProjectSolution(const std::string& path, const PeerProject& images, ShotSetSolution& solution,
                     std::string* error) {
    solution = ShotSetSolution();
    CqdDatabase database;
    StoredImageNames stored;
    // Must be set before the read, during which the names are announced.
    database.SetShotLoadedHandler(&stored);
    if (!database.ReadProjectFile(CqdString(path)))
        return Fail(error, "cannot read " + path + ": " + database.GetFileError().ToUtf8());
    std::map<std::string, CqdShot*> byName;
    std::map<int32_t, int> groups;
    for (auto it = database.GetShotIterator(); !it.IsDone(); it.Next()) {
        CqdShot* shot = it.GetValue();
        // If two shots share a file name, the later one in the iteration is used.
        byName[stored.names[shot]] = shot;
        if (shot->GetStitchIndex() != 0) ++groups[shot->GetStitchIndex()];
    }
    int32_t placed = 0;
    // Picks the stitch index with the most shots, the lowest index on a tie. Testing placed first
    // avoids looking up index 0, which would insert an entry into the map being walked. It stays 0
    // when no shot has an index, and then no image is placed.
    for (const auto& [index, count] : groups)
        if (!placed || count > groups[placed]) placed = index;
    auto cameras = std::make_shared<std::vector<CqdDisto1Camera>>();
    bool first = true;
    for (size_t k = 0; k < images.images.size(); ++k) {
        const std::string name = FileName(images.images[k].file);
        auto found = byName.find(name);
        if (found == byName.end()) return Fail(error, path + " has no shot of " + name);
        CqdCameraParameters record;
        if (!found->second->GetCamera().GetParameters(record, -1))
            return Fail(error, path + ": the shot of " + name + " has no camera");
        // Stored before the placement test, so that every image has a camera and position k in the
        // list stays image k.
        cameras->push_back(record.ToDisto1Camera());
        if (placed == 0 || found->second->GetStitchIndex() != placed) continue;
        solution.rotations[int32_t(k + 1)] = record.rotation;
        // Focal length and distortion come from the first placed image in the peer's order, which
        // need not be image 0.
        if (first) {
            solution.focal = record.focal;
            solution.distortion = record.distortion;
            first = false;
        }
    }
    solution.pixelToRay = [cameras](int32_t shot, const CqdVect2<double>& pixel) {
        return CameraPixelToWorldRay(cameras->at(size_t(shot - 1)), pixel);
    };
    solution.rayToPixel = [cameras](int32_t shot, const CqdVect3<double>& ray, CqdVect2<double>& pixel) {
        return ShotPixelOfDirection(cameras->at(size_t(shot - 1)), ray, pixel);
    };
    return true;
}

namespace {

// The distances of a list of points (each taken both ways), summed up.
void Summarise(std::vector<double> distances, ControlPointDistances& out) {
    if (distances.empty()) return;
    double squares = 0;
    for (double d : distances) squares += d * d;
    out.rms = std::sqrt(squares / double(distances.size()));
    out.worst = *std::max_element(distances.begin(), distances.end());
    const size_t middle = distances.size() / 2;
    std::nth_element(distances.begin(), distances.begin() + long(middle), distances.end());
    out.median = distances[middle];
    // With an even count the lower middle value is the largest of the front part, which
    // nth_element leaves unsorted but no greater than the middle. For 1, 2, 3, 10 the middle is 3
    // and the front's largest 2, giving 2.5.
    if (distances.size() % 2 == 0)
        out.median = (out.median + *std::max_element(distances.begin(), distances.begin() + long(middle))) / 2;
}

// The distances of the control points between two placed images, each point's two in a row,
// under the pair of images (the lower index first) it joins.
std::map<std::pair<int, int>, std::vector<double>> DistancesByPair(const PeerProject& project,
                                                                   const ShotSetSolution& solution) {
    std::map<std::pair<int, int>, std::vector<double>> pairs;
    for (const PeerControlPoint& p : project.points) {
        const int32_t a = p.imageA + 1, b = p.imageB + 1;
        // Points touching an unplaced image are left out entirely rather than counted as misses.
        if (!solution.rotations.count(a) || !solution.rotations.count(b)) continue;
        std::vector<double>& distances = pairs[{std::min(p.imageA, p.imageB), std::max(p.imageA, p.imageB)}];
        for (int way = 0; way < 2; ++way) {
            const int32_t from = way ? b : a, to = way ? a : b;
            const CqdVect2<double>& seen = way ? p.second : p.first;
            const CqdVect2<double>& there = way ? p.first : p.second;
            const PeerImage& image = project.images[size_t(to - 1)];
            const double diagonal = std::hypot(image.width, image.height);
            CqdVect2<double> mapped;
            // The mapped pixel is read only after rayToPixel has succeeded.
            const bool carried = solution.rayToPixel(to, solution.pixelToRay(from, seen), mapped) &&
                                 std::isfinite(mapped.x) && std::isfinite(mapped.y);
            // A point that cannot be carried over counts as one diagonal of the target image, and
            // no distance counts for more: in a 4000 x 3000 image the cap is 5000 pixels. Failures
            // thus worsen the figures but keep them finite.
            distances.push_back(carried ? std::min(diagonal, std::hypot(mapped.x - there.x, mapped.y - there.y))
                                        : diagonal);
        }
    }
    return pairs;
}

}  // namespace

// Pools the distances of all pairs before summarising, so a pair with many points weighs more than
// one with few.
ControlPointDistances MeasureControlPoints(const PeerProject& project, const ShotSetSolution& solution) {
    ControlPointDistances out;
    for (size_t k = 0; k < project.images.size(); ++k) out.placed += int(solution.rotations.count(int32_t(k + 1)));
    std::vector<double> distances;
    for (const auto& [pair, some] : DistancesByPair(project, solution)) {
        // Each point contributed two distances, one per direction.
        out.points += int(some.size() / 2);
        distances.insert(distances.end(), some.begin(), some.end());
    }
    Summarise(std::move(distances), out);
    return out;
}

// Pairs without a measured point have no entry in the result.
std::map<std::pair<int, int>, ControlPointDistances> MeasureControlPointsByPair(const PeerProject& project,
                                                                                const ShotSetSolution& solution) {
    std::map<std::pair<int, int>, ControlPointDistances> out;
    for (auto& [pair, distances] : DistancesByPair(project, solution)) {
        ControlPointDistances& d = out[pair];
        d.placed = 2;
        // Must be read before the list is moved away in the next statement.
        d.points = int(distances.size() / 2);
        Summarise(std::move(distances), d);
    }
    return out;
}
