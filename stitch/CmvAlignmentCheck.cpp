#include "stitch/CmvAlignmentCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

#include "geometry/CqdCamera.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "image/CqdImage.h"
#include "project/CqdMosaic.h"
#include "stitch/CmvWarper.h"

namespace {

// The median of the distances between the pair's shared points and where the cameras take the
// partner's: both ways, so that neither shot's lens is favoured. Infinity for a point a camera
// cannot take across (or a camera whose record is not a number), and -1 when the pair shares
// no point.
double PairError(const CqdDisto1Camera& cameraA, const std::map<int32_t, CqdVect2<double>>& pointsA,
                 const CqdDisto1Camera& cameraB, const std::map<int32_t, CqdVect2<double>>& pointsB) {
    std::vector<double> distances;
    auto across = [&distances](const CqdDisto1Camera& from, const CqdVect2<double>& p, const CqdDisto1Camera& to,
                               const CqdVect2<double>& q) {
        CqdVect2<double> mapped;
        double distance = std::numeric_limits<double>::infinity();
        if (ShotPixelOfDirection(to, CameraPixelToWorldRay(from, p), mapped)) {
            const double d = std::hypot(mapped.x - q.x, mapped.y - q.y);
            if (std::isfinite(d)) distance = d;
        }
        distances.push_back(distance);
    };
    for (const auto& [id, p] : pointsA) {
        auto found = pointsB.find(id);
        if (found == pointsB.end()) continue;
        across(cameraA, p, cameraB, found->second);
        across(cameraB, found->second, cameraA, p);
    }
    if (distances.empty()) return -1;
    const size_t middle = distances.size() / 2;
    std::nth_element(distances.begin(), distances.begin() + middle, distances.end());
    return distances[middle];
}

// A shot's picture as the means of kOverlapBlock x kOverlapBlock blocks of its grey levels.
struct BlockPicture {
    int width = 0, height = 0;  // in blocks
    std::vector<float> means;

    // The mean at a position in the shot's pixels, bilinear between the block centres; false
    // outside them.
    bool At(const CqdVect2<double>& p, double& value) const {
        const double u = (p.x - (kOverlapBlock - 1) / 2.0) / kOverlapBlock;
        const double v = (p.y - (kOverlapBlock - 1) / 2.0) / kOverlapBlock;
        if (!(u >= 0 && v >= 0 && u <= width - 1 && v <= height - 1)) return false;
        const int i = std::min(int(u), width - 2), j = std::min(int(v), height - 2);
        const double fu = u - i, fv = v - j;
        const float* top = &means[size_t(j) * width + i];
        const float* bottom = top + width;
        value = (1 - fv) * ((1 - fu) * top[0] + fu * top[1]) + fv * ((1 - fu) * bottom[0] + fu * bottom[1]);
        return true;
    }
};

// False for a float picture, one too small for two blocks each way, or memory that cannot be had.
bool MakeBlockPicture(const CqdImage& image, BlockPicture& out) {
    if (image.GetType() == ImageTypeFloat || image.width < 2 * kOverlapBlock || image.height < 2 * kOverlapBlock)
        return false;
    std::unique_ptr<CqdImageGray8> converted;
    const CqdImageGray8* grey = nullptr;
    if (image.GetType() == ImageTypeGray8) {
        grey = static_cast<const CqdImageGray8*>(&image);
    } else {
        converted = std::make_unique<CqdImageGray8>(image, nullptr);
        if (converted->IsEmpty()) return false;
        grey = converted.get();
    }
    out.width = image.width / kOverlapBlock;
    out.height = image.height / kOverlapBlock;
    out.means.assign(size_t(out.width) * out.height, 0.0f);
    for (int y = 0; y < out.height * kOverlapBlock; ++y) {
        const CqdGrayT<unsigned char>* row = grey->Row(y);
        float* means = &out.means[size_t(y / kOverlapBlock) * out.width];
        for (int x = 0; x < out.width * kOverlapBlock; ++x) means[x / kOverlapBlock] += row[x].v;
    }
    for (float& m : out.means) m /= kOverlapBlock * kOverlapBlock;
    return true;
}

// The correlation of the blocks of a with b's picture where a's camera and b's lay them over each
// other; NaN when they share too few blocks or either side is too smooth to tell.
double OverlapAgreement(const CqdDisto1Camera& cameraA, const BlockPicture& a, const CqdDisto1Camera& cameraB,
                        const BlockPicture& b) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    for (int j = 0; j < a.height; ++j)
        for (int i = 0; i < a.width; ++i) {
            const CqdVect2<double> p(i * kOverlapBlock + (kOverlapBlock - 1) / 2.0,
                                     j * kOverlapBlock + (kOverlapBlock - 1) / 2.0);
            CqdVect2<double> q;
            double vb;
            if (!ShotPixelOfDirection(cameraB, CameraPixelToWorldRay(cameraA, p), q) || !b.At(q, vb)) continue;
            const double va = a.means[size_t(j) * a.width + i];
            sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
            ++n;
        }
    // A twentieth of the picture, and a few blocks at the least.
    if (n < std::max(16, a.width * a.height / 20)) return NAN;
    const double varA = saa / n - (sa / n) * (sa / n), varB = sbb / n - (sb / n) * (sb / n);
    // Two grey levels of spread: less is a sky or a wall, which looks alike however it lies.
    if (!(varA >= 4 && varB >= 4)) return NAN;
    return (sab / n - (sa / n) * (sb / n)) / std::sqrt(varA * varB);
}

// Whether the shots' views can overlap at all: their axes less far apart than the two half
// diagonals of view.
bool Overlapping(CqdMosaic& mosaic, std::map<int32_t, CqdDisto1Camera>& cameras, int32_t a, int32_t b) {
    const CqdMatrix33 ra = cameras[a].GetCameraToWorldRotation(), rb = cameras[b].GetCameraToWorldRotation();
    const CqdVect3<double> za = ra.MultiplyVector({0, 0, 1}), zb = rb.MultiplyVector({0, 0, 1});
    const double angle = std::acos(std::clamp(za.x * zb.x + za.y * zb.y + za.z * zb.z, -1.0, 1.0));
    auto halfDiagonal = [&mosaic, &cameras](int32_t id) {
        const CqdVect2<double> size = mosaic.GetShotSize(id);
        return std::atan(std::hypot(size.x, size.y) / 2 / cameras[id].GetIntrinsics().m[0][0]);
    };
    return angle < halfDiagonal(a) + halfDiagonal(b);
}

int32_t Root(std::map<int32_t, int32_t>& parent, int32_t id) {
    while (parent[id] != id) id = parent[id] = parent[parent[id]];
    return id;
}

}  // namespace

std::vector<CmvAlignmentProblem> CheckAlignment(CqdMosaic& mosaic, const ShotPointMap& points, double startFocal,
                                                CqdComputationImage_Itf* images) {
    std::vector<CmvAlignmentProblem> problems;
    std::vector<int32_t> placed;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetShotId();
        if (mosaic.GetShotStitchIndex(id) != 0 && mosaic.FindShotCamera(id))
            placed.push_back(id);
        else
            problems.push_back({CmvAlignmentProblem::kNotPlaced, id});
    }

    // The groups that links make of the placed shots; the largest one (of the lowest id among
    // equals) is the panorama, any other lies wherever its start put it relative to it.
    std::map<int32_t, int32_t> parent;
    for (int32_t id : placed) parent[id] = id;
    std::vector<std::pair<int32_t, int32_t>> linked;
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const int32_t a = placed[i], b = placed[j];
            if (!mosaic.AreShotsLinked(a, b) && !mosaic.AreShotsLinked(b, a)) continue;
            linked.emplace_back(a, b);
            parent[Root(parent, a)] = Root(parent, b);
        }
    std::map<int32_t, int> sizes;
    for (int32_t id : placed) ++sizes[Root(parent, id)];
    int32_t panorama = 0;
    int largest = 0;
    for (int32_t id : placed)
        if (sizes[Root(parent, id)] > largest) {
            largest = sizes[Root(parent, id)];
            panorama = Root(parent, id);
        }
    for (int32_t id : placed)
        if (Root(parent, id) != panorama) problems.push_back({CmvAlignmentProblem::kNotConnected, id});

    std::map<int32_t, CqdDisto1Camera> cameras;
    for (int32_t id : placed) {
        CqdCameraParameters record;
        mosaic.FindShotCamera(id)->GetParameters(record, -1);
        cameras[id] = record.ToDisto1Camera();
    }
    static const std::map<int32_t, CqdVect2<double>> kNone;
    auto pointsOf = [&points](int32_t id) -> const std::map<int32_t, CqdVect2<double>>& {
        auto found = points.find(id);
        return found == points.end() ? kNone : found->second;
    };
    for (const auto& [a, b] : linked) {
        const double error = PairError(cameras[a], pointsOf(a), cameras[b], pointsOf(b));
        // A pair without shared points has nothing to judge it by; a NaN error fails.
        if (error == -1 || error <= kMaxLinkedPairError) continue;
        problems.push_back({CmvAlignmentProblem::kMisaligned, a, b, error});
    }

    // Shots of the panorama that overlap without a link: nothing matched there, so their pictures
    // tell whether the cameras lay them right over each other.
    std::map<int32_t, BlockPicture> pictures;
    std::set<int32_t> missing;
    auto picture = [&](int32_t id) -> const BlockPicture* {
        if (missing.count(id)) return nullptr;
        auto found = pictures.find(id);
        if (found != pictures.end()) return &found->second;
        CqdImage* image = images->LockShotImage(id, 0);
        BlockPicture made;
        const bool ok = image && MakeBlockPicture(*image, made);
        if (image) images->ReleaseShotImage(image);
        if (!ok) {
            missing.insert(id);
            return nullptr;
        }
        return &(pictures[id] = std::move(made));
    };
    for (size_t i = 0; images && i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const int32_t a = placed[i], b = placed[j];
            if (Root(parent, a) != panorama || Root(parent, b) != panorama) continue;
            if (mosaic.AreShotsLinked(a, b) || mosaic.AreShotsLinked(b, a) || !Overlapping(mosaic, cameras, a, b))
                continue;
            const BlockPicture* pictureA = picture(a);
            const BlockPicture* pictureB = pictureA ? picture(b) : nullptr;
            if (!pictureB) continue;
            // Either way round, so that the smaller share of either picture is enough to tell.
            double agreement = OverlapAgreement(cameras[a], *pictureA, cameras[b], *pictureB);
            if (std::isnan(agreement)) agreement = OverlapAgreement(cameras[b], *pictureB, cameras[a], *pictureA);
            if (std::getenv("MV_DEBUG_MATCH")) std::fprintf(stderr, "agree %d %d %.3f\n", a, b, agreement);
            if (agreement < kMinOverlapAgreement)
                problems.push_back({CmvAlignmentProblem::kDisagreeing, a, b, agreement});
        }

    if (!placed.empty() && startFocal > 0) {
        const double focal = mosaic.FindShotCamera(placed.front())->GetFirstFocal();
        if (!(std::fabs(focal / startFocal - 1) <= kMaxFocalChange))
            problems.push_back({CmvAlignmentProblem::kFocalOff, 0, 0, focal, startFocal});
    }
    return problems;
}

std::set<int32_t> ProblemShots(const std::vector<CmvAlignmentProblem>& problems) {
    std::set<int32_t> shots;
    for (const CmvAlignmentProblem& p : problems) {
        if (p.shot) shots.insert(p.shot);
        if (p.other) shots.insert(p.other);
    }
    return shots;
}
