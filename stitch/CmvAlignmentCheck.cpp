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
#include "stitch/CmvAlignmentSupport.h"
#include "stitch/CmvWarper.h"

namespace {

// The pixel distances between the points two shots share, each taken across by the other camera
// (both ways, so that neither shot's lens is favoured). Infinity for a point a camera cannot take
// across (or a camera whose record is not a number).
std::vector<double> SharedPointDistances(const CqdDisto1Camera& cameraA,
                                         const std::map<int32_t, CqdVect2<double>>& pointsA,
                                         const CqdDisto1Camera& cameraB,
                                         const std::map<int32_t, CqdVect2<double>>& pointsB) {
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
    ForEachSharedPoint(pointsA, pointsB, [&](const CqdVect2<double>& p, const CqdVect2<double>& q) {
        across(cameraA, p, cameraB, q);
        across(cameraB, q, cameraA, p);
    });
    return distances;
}

// The value at `share` of the ascending list (0.5 the median); -1 for an empty list.
double Quantile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    const size_t k = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

const std::map<int32_t, CqdVect2<double>>& SharedPointsOf(const ShotPointMap& points, int32_t id) {
    static const std::map<int32_t, CqdVect2<double>> kNone;
    auto found = points.find(id);
    return found == points.end() ? kNone : found->second;
}

// A shot's picture as the means of square blocks of its grey levels.
struct BlockPicture {
    int block = kOverlapBlock;  // pixels a side
    int width = 0, height = 0;  // in blocks
    std::vector<float> means;
    // Whether the block holds detail of its own: a sky's smooth shades and drifting clouds look
    // alike however two pictures of them lie, so only blocks with detail judge a pair.
    std::vector<char> detailed;

    // The centre of a block, in the shot's pixels.
    CqdVect2<double> Centre(int i, int j) const { return {i * block + (block - 1) / 2.0, j * block + (block - 1) / 2.0}; }
    // The mean at a position in the shot's pixels, bilinear between the block centres; false
    // outside them.
    bool At(const CqdVect2<double>& p, double& value) const {
        const double u = (p.x - (block - 1) / 2.0) / block;
        const double v = (p.y - (block - 1) / 2.0) / block;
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
    out.block = std::max(kOverlapBlock, int(std::max(image.width, image.height) * kOverlapBlockShare));
    const int block = out.block;
    if (image.GetType() == ImageTypeFloat || image.width < 2 * block || image.height < 2 * block) return false;
    std::unique_ptr<CqdImageGray8> converted;
    const CqdImageGray8* grey = nullptr;
    if (image.GetType() == ImageTypeGray8) {
        grey = static_cast<const CqdImageGray8*>(&image);
    } else {
        converted = std::make_unique<CqdImageGray8>(image, nullptr);
        if (converted->IsEmpty()) return false;
        grey = converted.get();
    }
    out.width = image.width / block;
    out.height = image.height / block;
    out.means.assign(size_t(out.width) * out.height, 0.0f);
    std::vector<double> squares(out.means.size(), 0.0);
    for (int y = 0; y < out.height * block; ++y) {
        const CqdGrayT<unsigned char>* row = grey->Row(y);
        float* means = &out.means[size_t(y / block) * out.width];
        double* sums = &squares[size_t(y / block) * out.width];
        for (int x = 0; x < out.width * block; ++x) {
            means[x / block] += row[x].v;
            sums[x / block] += double(row[x].v) * row[x].v;
        }
    }
    const double area = double(block) * block;
    out.detailed.assign(out.means.size(), 0);
    for (size_t k = 0; k < out.means.size(); ++k) {
        out.means[k] /= float(area);
        out.detailed[k] = squares[k] / area - double(out.means[k]) * out.means[k] >= kBlockDetail;
    }
    return true;
}

// Where a's cameras and b's lay the centre of each of a's blocks in b's picture (unset where it
// has no image there).
struct BlockCorrespondence {
    std::vector<CqdVect2<double>> places;
    std::vector<char> valid;
};

BlockCorrespondence Correspond(const CqdDisto1Camera& cameraA, const BlockPicture& a, const CqdDisto1Camera& cameraB) {
    BlockCorrespondence c;
    c.places.resize(a.means.size());
    c.valid.assign(a.means.size(), 0);
    for (int j = 0; j < a.height; ++j)
        for (int i = 0; i < a.width; ++i) {
            const size_t k = size_t(j) * a.width + i;
            c.valid[k] = ShotPixelOfDirection(cameraB, CameraPixelToWorldRay(cameraA, a.Centre(i, j)), c.places[k]);
        }
    return c;
}

// The correlation of the blocks of a with b's picture where the cameras lay them, shifted in b by
// `shift` pixels; NaN when they share too few blocks or either side is too smooth to tell.
double OverlapAgreement(const BlockPicture& a, const BlockCorrespondence& places, const BlockPicture& b,
                        const CqdVect2<double>& shift) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int n = 0;
    for (size_t k = 0; k < a.means.size(); ++k) {
        double vb;
        if (!a.detailed[k] || !places.valid[k] || !b.At(places.places[k].Add(shift), vb)) continue;
        const double va = a.means[k];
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

// How a's picture and b's agree where the cameras lay them over each other: the correlation there,
// and the best one with b shifted by whole blocks (NaN when nothing can be told) and how many
// blocks that shift is.
struct Agreement {
    double inPlace = NAN;
    double shifted = NAN;
    int blocksAway = 0;
};

Agreement OverlapAgreement(const CqdDisto1Camera& cameraA, const BlockPicture& a, const CqdDisto1Camera& cameraB,
                           const BlockPicture& b) {
    Agreement result;
    const BlockCorrespondence places = Correspond(cameraA, a, cameraB);
    result.inPlace = OverlapAgreement(a, places, b, {0, 0});
    if (!(result.inPlace < kMinOverlapAgreement)) return result;
    for (int dy = -kAgreementSearch; dy <= kAgreementSearch; ++dy)
        for (int dx = -kAgreementSearch; dx <= kAgreementSearch; ++dx) {
            const double c = OverlapAgreement(a, places, b, {double(dx * b.block), double(dy * b.block)});
            if (std::isnan(c) || !(std::isnan(result.shifted) || c > result.shifted)) continue;
            result.shifted = c;
            result.blocksAway = std::max(std::abs(dx), std::abs(dy));
        }
    return result;
}

// Whether the pictures say that the cameras lay them misplaced: they disagree in place and agree
// closely a few blocks away.
bool Misplaced(const Agreement& agreement) {
    return agreement.inPlace < kMinOverlapAgreement && agreement.blocksAway >= kMisplacedBlocks &&
           agreement.blocksAway < kAgreementSearch && agreement.shifted >= kMisplacedAgreement;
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
    for (const auto& [a, b] : linked) {
        // A pair without shared points has nothing to judge it by; a NaN error fails.
        const std::vector<double> distances = SharedPointDistances(cameras[a], SharedPointsOf(points, a), cameras[b],
                                                                   SharedPointsOf(points, b));
        if (distances.empty()) continue;
        const double error = Quantile(distances, 0.5);
        double solved = 0, alone = 0;
        if (!LinkDisagreement(mosaic, points, a, b, solved, alone)) alone = 0;
        if (error <= kLinkShare * alone + kLinkFloor) continue;
        problems.push_back({CmvAlignmentProblem::kMisaligned, a, b, error, alone});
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
            Agreement agreement = OverlapAgreement(cameras[a], *pictureA, cameras[b], *pictureB);
            if (std::isnan(agreement.inPlace))
                agreement = OverlapAgreement(cameras[b], *pictureB, cameras[a], *pictureA);
            if (std::getenv("MV_DEBUG_MATCH"))
                std::fprintf(stderr, "agree %d %d %.3f %.3f at %d\n", a, b, agreement.inPlace, agreement.shifted,
                             agreement.blocksAway);
            if (Misplaced(agreement))
                problems.push_back({CmvAlignmentProblem::kDisagreeing, a, b, agreement.inPlace, agreement.shifted});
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

bool LinkDisagreement(CqdMosaic& mosaic, const ShotPointMap& points, int32_t a, int32_t b, double& solved,
                      double& alone) {
    CqdDisto1Camera ca, cb;
    const std::map<int32_t, CqdVect2<double>>&pa = SharedPointsOf(points, a), &pb = SharedPointsOf(points, b);
    if (!FirstFrameCamera(mosaic, a, ca) || !FirstFrameCamera(mosaic, b, cb)) return false;
    std::vector<CqdVect3<double>> raysA, raysB;
    ForEachSharedPoint(pa, pb, [&](const CqdVect2<double>& p, const CqdVect2<double>& q) {
        raysA.push_back(CameraPixelToCameraRay(ca, p));
        raysB.push_back(CameraPixelToCameraRay(cb, q));
    });
    CqdMatrix33 turn;
    if (raysA.size() < 4 || !AlignRaysByQuaternion(raysA, raysB, turn)) return false;
    solved = Quantile(SharedPointDistances(ca, pa, cb, pb), 0.5);
    // The pair alone: b's camera turned so that it sees the points where the pair's own turn from
    // a puts them.
    CqdDisto1Camera turned = cb;
    turned.SetParameters(std::nullopt, Matrix33Multiply(turn, CqdMatrix33::FromPose(ca.GetPose())), std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt);
    alone = Quantile(SharedPointDistances(ca, pa, turned, pb), 0.5);
    return std::isfinite(solved) && std::isfinite(alone);
}

bool WorstLinkedPair(CqdMosaic& mosaic, const ShotPointMap& points, int32_t& a, int32_t& b, double& pixels) {
    bool found = false;
    std::vector<int32_t> ids;
    for (CqdMosaicIterator it(mosaic); !it.IsDone(); it.Next()) ids.push_back(it.GetShotId());
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j) {
            CqdDisto1Camera ca, cb;
            if (!mosaic.AreShotsLinked(ids[i], ids[j]) || !FirstFrameCamera(mosaic, ids[i], ca) ||
                !FirstFrameCamera(mosaic, ids[j], cb))
                continue;
            const double p90 = Quantile(
                SharedPointDistances(ca, SharedPointsOf(points, ids[i]), cb, SharedPointsOf(points, ids[j])), 0.9);
            if (p90 < 0 || !std::isfinite(p90) || (found && p90 <= pixels)) continue;
            found = true;
            a = ids[i];
            b = ids[j];
            pixels = p90;
        }
    return found;
}
