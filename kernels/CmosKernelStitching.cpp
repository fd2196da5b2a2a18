// The mosaic kernel's operations that run the stitching engine's matching and equalisation on a
// model of the stitch: feature preparation, stitching one shot, automatic stitching of a whole
// stitch, and equalisation.
#include <algorithm>
#include <memory>
#include <mutex>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageTable.h"
#include "core/CqdParallel.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmosKernelNotifiers.h"
#include "project/CqdDatabase.h"
#include "project/CqdMosaic.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "stitch/CmvPairMatching.h"

namespace {

constexpr int32_t kCannotAdjust = 5000001;                        // "Cannot adjust image: adjust manually."
constexpr int32_t kKernelStitchingStitchFailedClosing = 5000002;  // "Stitch Failed, Exiting Close Panorama mode."
// Why an automatic stitch failed, one line per shot, pair or focal length.
constexpr int32_t kShotNotMatched = 5000075;
constexpr int32_t kShotNotConnected = 5000076;
constexpr int32_t kShotsMisaligned = 5000077;
constexpr int32_t kFocalFarFromStart = 5000078;
constexpr int32_t kShotsDisagree = 5000079;
constexpr int32_t kShotsShowParallax = 5000083;
constexpr int32_t kShotMatchRefused = 5000084;
constexpr int32_t kShotPictureUnreadable = 5000085;
// A linked pair whose points lie further apart than this (pixels) under the cameras of an
// accepted alignment is worth a word: the panorama will show a seam there.
constexpr double kParallaxWorthSaying = 5.0;

}  // namespace

void CmosKernel::PrepareShot(int32_t shotId) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shot = database ? database->FindShot(shotId) : nullptr;
    if (!shot) return;
    int32_t first = 0, last = 0;
    if (database->GetMarkerDatabase().GetShotIdRange(shotId, first, last)) return;

    // A shot whose image cannot be had, or whose features cannot be found, stays unprepared: it
    // gets no markers and no range, and its stitch fails the ordinary way.
    CqdImage* image = LockShotImage(shotId, 0);
    if (!image) return;
    ShotPointMap coarse, fine;
    const bool found = ComputeShotFeatures(image, shotId, shot->GetLevelCount(), coarse, fine);
    ReleaseShotImage(image);
    if (found) AddShotFeatures(shotId, coarse, fine);
}

void CmosKernel::AddShotFeatures(int32_t shotId, const ShotPointMap& coarse, const ShotPointMap& fine) {
    CqdDatabase* database = GetDatabase();
    CqdMarkerDatabase& markers = database->GetMarkerDatabase();
    std::lock_guard<std::mutex> lock(m_markerMutex);
    int32_t first = -1, last = -1;
    for (const ShotPointMap* points : {&coarse, &fine}) {
        const int32_t set = points == &coarse ? kCoarseMarkerSet : kFineMarkerSet;
        for (const auto& [id, positions] : *points)
            for (const auto& [pointId, position] : positions) {
                const int32_t markerId = database->AddMarker(CqdMarker(position.x, position.y), set, 0, id);
                if (markerId == -1) continue;
                if (first == -1) first = markerId;
                last = markerId;
            }
    }
    markers.Sort();
    if (first != -1) markers.SetShotIdRange(shotId, first, last);
    database->SetModified(true);
}

bool CmosKernel::PrepareShots() {
    CqdDatabase* database = GetDatabase();
    if (!database) return true;
    std::vector<int32_t> ids;
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) ids.push_back(it.GetKey());

    // The shots' features are searched on the matching's threads, each shot on whichever thread is
    // free, and added in the shots' order with the progress of one shot after the other as soon as
    // the shots before them are done: the markers, their ids and a cancellation's prepared shots
    // are those of one shot at a time.
    struct Job {
        int32_t levels = 0;
        bool wanted = false;
        bool found = false;
        ShotPointMap coarse, fine;
    };
    std::vector<Job> jobs(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        // The database is read on this thread only: its lookups move a cache of their own.
        CqdShot* shot = database->FindShot(ids[i]);
        int32_t first = 0, last = 0;
        jobs[i].wanted = shot && !database->GetMarkerDatabase().GetShotIdRange(ids[i], first, last);
        if (shot) jobs[i].levels = shot->GetLevelCount();
    }
    CqdParallel run(int64_t(jobs.size()), MatchThreadCount(GetMatchThreads()), [&](int64_t k, CqdParallelContext&) {
        Job& job = jobs[size_t(k)];
        if (!job.wanted) return;
        CqdImage* image = LockShotImage(ids[size_t(k)], 0);
        if (!image) return;
        job.found = FindShotFeatures(image, ids[size_t(k)], job.levels, job.coarse, job.fine);
        ReleaseShotImage(image);
    });
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!run.WaitFor(int64_t(i) + 1)) break;
        NextStage(int64_t(i));
        Job& job = jobs[i];
        if (job.found) {
            Advance(1);
            Advance(1);
            Advance(1);
            AddShotFeatures(ids[i], job.coarse, job.fine);
        }
        // A shot's points are not needed once they are in the marker database.
        job = Job();
        if (!CheckContinue()) return false;
    }
    return run.Finish();
}

bool CmosKernel::ComputeStitchShot(CqdStitch* stitch, int32_t shotId) {
    if (!stitch) return false;
    CqdDatabase& database = *GetDatabase();
    ShotPointMap coarse, fine;
    if (stitch->GetIndexedShotCount() > 0) {
        PrepareShot(shotId);
        GetShotPoints(kCoarseMarkerSet, shotId, coarse);
        GetShotPoints(kFineMarkerSet, shotId, fine);
    }
    bool forced = false;
    // A failed attempt asks whether to force the shot in, with the cameras still where the attempt
    // left them; the forced attempt starts from the stitch as it was. After a failure the model is
    // dropped and the cameras it moved, the shots' own, go back.
    const bool done = RunOnMosaic(stitch, {MosaicCameras::kMembers, true}, [&](CqdMosaic& mosaic) {
        if (CmvStitchingComputationBasic::StitchShot(mosaic, shotId, false, true, forced, &coarse, &fine))
            return MosaicRunEnd::kSucceeded;
        if (forced) {
            PublishPrompt(m_closePanorama ? kKernelStitchingStitchFailedClosing : kCannotAdjust,
                          CqdMessagePromptNotifier::IconWarning);
            return MosaicRunEnd::kFailed;
        }
        CmosForceStitchNotifier question;
        Publish(question);
        forced = question.GetForce();
        return forced ? MosaicRunEnd::kAgainFromStart : MosaicRunEnd::kFailed;
    });
    if (!done) return false;
    StoreFinePoints(fine);
    database.SetModified(true);
    PublishStitchChanged();
    return true;
}

bool CmosKernel::TestStitchShot(CqdStitch* stitch, int32_t shotId) {
    if (!stitch) return false;
    ShotPointMap coarse;
    GetShotPoints(kCoarseMarkerSet, shotId, coarse);
    return RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) {
        return CmvStitchingComputationBasic::StitchShot(mosaic, shotId, true, true, false, &coarse, nullptr);
    });
}

int32_t CmosKernel::ComputeAutoStitch(CqdStitch* stitch, bool onlyStitched) {
    if (!stitch) return 0;
    ShotPointMap coarse, fine;
    GetStitchPoints(kCoarseMarkerSet, coarse);
    GetStitchPoints(kFineMarkerSet, fine);
    int32_t result = 0;
    // Whatever was linked before a cancel or a failure stays, with its matched points, so the run
    // is read back whatever its result. A stopped run has linked shots it had not yet visited,
    // which would have joined their neighbour's group at their turn; they join it now, or the
    // project would store links to shots outside any group, which the project file cannot hold as
    // they are.
    RunOnMosaic(stitch, {MosaicCameras::kNone, true}, [&](CqdMosaic& mosaic) {
        FollowStitchLens(*stitch);
        result = LinkOverlappingShots(mosaic, &coarse, &fine, onlyStitched, nullptr);
        if (result != 1) JoinLinkedGroups(mosaic);
        return true;
    });
    StoreFinePoints(fine);
    SetModified();
    PublishStitchChanged();
    return result;
}

void CmosKernel::FollowStitchLens(const CqdStitch& stitch) {
    SetLinkLensRefinement(stitch.GetFocalState() == 0, stitch.GetDistortionState() == 0);
}

void CmosKernel::JoinLinkedGroups(CqdMosaic& mosaic) {
    for (bool changed = true; changed;) {
        changed = false;
        for (CqdMosaicIterator a(mosaic); !a.IsDone(); a.Next())
            for (CqdMosaicIterator b(mosaic); !b.IsDone(); b.Next()) {
                const int32_t idA = a.GetShotId(), idB = b.GetShotId();
                const int32_t indexA = mosaic.GetShotStitchIndex(idA), indexB = mosaic.GetShotStitchIndex(idB);
                if (idA == idB || indexA == indexB || !mosaic.AreShotsLinked(idA, idB)) continue;
                if (indexA == 0)
                    mosaic.SetShotStitchIndex(idA, indexB);
                else if (indexB == 0)
                    mosaic.SetShotStitchIndex(idB, indexA);
                else
                    mosaic.ReplaceStitchIndex(std::max(indexA, indexB), std::min(indexA, indexB));
                changed = true;
            }
    }
}

int32_t CmosKernel::AutoStitch(CqdStitch* stitch) {
    m_autoStitchProblems.clear();
    m_autoStitchParallax.shot = 0;
    CqdDatabase* database = GetDatabase();
    if (!stitch || !database || stitch->GetMembers().empty()) return ComputeAutoStitch(stitch, false);
    // What the run may have to give back: the grouping, every member's camera and the matched
    // points, as an undone stitch leaves them.
    const int32_t reference = stitch->GetMembers().begin()->first;
    CmosStitchState before;
    before.Capture(*database, *stitch, reference, -1);
    const double startFocal = before.memberCameras.at(reference).focal;
    const bool refined = m_refined;

    int32_t result = ComputeAutoStitch(stitch, false);
    // A cancelled run keeps what it did, as a cancel of any other kind does.
    if (result == -1) return result;
    if (result == 1) ComputeAutoAdjust(stitch);

    ShotPointMap fine;
    GetStitchPoints(kFineMarkerSet, fine);
    bool aligned = false;
    RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) {
        m_autoStitchProblems = CheckAlignment(mosaic, fine, startFocal, &GetLinkDisagreements(), &GetRefusedMatches());
        aligned = result == 1 && m_autoStitchProblems.empty();
        // Near objects seen from a hand-held camera stay apart whatever the turn: the alignment
        // stands, and the worst pair is named so that the user knows where to look.
        int32_t a = 0, b = 0;
        double pixels = 0;
        if (aligned && WorstLinkedPair(mosaic, fine, a, b, pixels) && pixels > kParallaxWorthSaying)
            m_autoStitchParallax = {CmvAlignmentProblem::kMisaligned, a, b, pixels, 0};
        return true;
    });
    if (aligned) return 1;
    // A failed alignment is not a result: shots left where their start put them beside shots that
    // moved, or a group solved into a wrong panorama, would be rendered as they are.
    before.Restore(*this, *database, *stitch, reference, -1);
    m_refined = refined;
    PublishStitchChanged();
    return 0;
}

std::string CmosKernel::ShotDisplayName(int32_t id) {
    CqdDatabase* database = GetDatabase();
    const CqdShot* shot = database ? database->FindShot(id) : nullptr;
    if (shot && !shot->GetDisplayName().IsEmpty()) return shot->GetDisplayName().GetMultiByte();
    if (shot && !shot->GetName().IsEmpty()) return shot->GetName().GetMultiByte();
    return std::to_string(id);
}

std::vector<CqdString> CmosKernel::DescribeAutoStitchProblems() {
    auto name = [this](int32_t id) { return ShotDisplayName(id); };
    std::vector<CqdString> texts;
    for (const CmvAlignmentProblem& problem : m_autoStitchProblems) {
        CqdString line;
        // A shot whose picture could not be read was never matched: the picture is what to mend,
        // and "could not be matched" would send the photographer to the template instead.
        if (problem.kind == CmvAlignmentProblem::kNotPlaced) {
            const std::string why = ShotImageProblem(problem.shot);
            if (!why.empty()) {
                line.Format(CqdGetMessageFormat(kShotPictureUnreadable, "%s%s").GetMultiByte(),
                            name(problem.shot).c_str(), why.c_str());
                texts.push_back(line);
                continue;
            }
        }
        // A shot that matched a neighbour, but by a match the linking refused, saw near things
        // there: the template may be right.
        if (problem.LeavesShotOut() && problem.other != 0) {
            line.Format(CqdGetMessageFormat(kShotMatchRefused, "%s%s").GetMultiByte(), name(problem.shot).c_str(),
                        name(problem.other).c_str());
            texts.push_back(line);
            continue;
        }
        switch (problem.kind) {
            case CmvAlignmentProblem::kNotPlaced:
                line.Format(CqdGetMessageFormat(kShotNotMatched, "%s").GetMultiByte(), name(problem.shot).c_str());
                break;
            case CmvAlignmentProblem::kNotConnected:
                line.Format(CqdGetMessageFormat(kShotNotConnected, "%s").GetMultiByte(), name(problem.shot).c_str());
                break;
            case CmvAlignmentProblem::kMisaligned:
                line.Format(CqdGetMessageFormat(kShotsMisaligned, "%s%s%f").GetMultiByte(), name(problem.shot).c_str(),
                            name(problem.other).c_str(), problem.value);
                break;
            case CmvAlignmentProblem::kDisagreeing:
                line.Format(CqdGetMessageFormat(kShotsDisagree, "%s%s%f").GetMultiByte(), name(problem.shot).c_str(),
                            name(problem.other).c_str(), problem.value);
                break;
            case CmvAlignmentProblem::kFocalOff:
                line.Format(CqdGetMessageFormat(kFocalFarFromStart, "%f%f").GetMultiByte(), problem.reference,
                            problem.value);
                break;
        }
        texts.push_back(line);
    }
    return texts;
}

bool CmosKernel::AutoStitchMayBeTheTemplate() {
    if (m_autoStitchProblems.empty()) return true;
    for (const CmvAlignmentProblem& problem : m_autoStitchProblems) {
        const bool unreadable =
            problem.kind == CmvAlignmentProblem::kNotPlaced && !ShotImageProblem(problem.shot).empty();
        const bool refused = problem.LeavesShotOut() && problem.other != 0;
        if (!unreadable && !refused) return true;
    }
    return false;
}

std::vector<CqdString> CmosKernel::DescribeAutoStitchWarnings() {
    std::vector<CqdString> texts;
    if (m_autoStitchParallax.shot == 0) return texts;
    CqdString line;
    line.Format(CqdGetMessageFormat(kShotsShowParallax, "%s%s%f").GetMultiByte(),
                ShotDisplayName(m_autoStitchParallax.shot).c_str(), ShotDisplayName(m_autoStitchParallax.other).c_str(),
                m_autoStitchParallax.value);
    texts.push_back(line);
    return texts;
}

int64_t CmosKernel::CountAutoStitchSteps(CqdStitch* stitch, bool addShotCount) {
    CqdDatabase* database = GetDatabase();
    int64_t steps = CountAutoLinkSteps(stitch);
    if (database)
        for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) ++steps;
    if (addShotCount) steps += GetStitchShotCount(stitch);
    return steps;
}

int64_t CmosKernel::CountAutoLinkSteps(CqdStitch* stitch) {
    int64_t steps = 0;
    RunOnMosaic(stitch, {}, [&](CqdMosaic& mosaic) {
        if (stitch) FollowStitchLens(*stitch);
        LinkOverlappingShots(mosaic, nullptr, nullptr, false, &steps);
        return true;
    });
    return steps;
}

bool CmosKernel::ComputeEqualization(CqdStitch* stitch) {
    if (!stitch) return false;
    std::vector<int32_t> equalized;
    // A cancel keeps every table as it was: the model's tables are dropped unread.
    const bool done = RunOnMosaic(stitch, {MosaicCameras::kNone, true}, [&](CqdMosaic& mosaic) {
        int64_t stage = 0;
        for (const auto& [id, shot] : stitch->GetMembers()) {
            NextStage(stage++);
            if (EqualizeShot(mosaic, id, -1, 0, 0)) {
                equalized.push_back(id);
                Advance(1);
                EndStage();
            }
            if (!CheckContinue()) return false;
        }
        return true;
    });
    if (!done) return false;
    SetModified();
    for (int32_t id : equalized) {
        CmosShotEqualizedNotifier notifier(id);
        Publish(notifier);
    }
    return true;
}

double CmosKernel::GetShotOverlap(int32_t a, int32_t b) {
    CqdDatabase* database = GetDatabase();
    CqdShot* shotA = database ? database->FindShot(a) : nullptr;
    CqdShot* shotB = database ? database->FindShot(b) : nullptr;
    if (!shotA || !shotB) return 0.0;
    return ComputeShotOverlap(shotA->GetCamera(), CqdVect2<double>(shotA->GetWidth(), shotA->GetHeight()),
                              shotB->GetCamera(), CqdVect2<double>(shotB->GetWidth(), shotB->GetHeight()));
}
