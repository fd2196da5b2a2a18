// The mosaic kernel's test double, its fixture and the notifier log.
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdStatusNotifier.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImageSaver.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/tests/MosaicKernelTestSupport.h"
#include "stitch/tests/AlignmentTestSupport.h"
#include "stitch/tests/RenderTestSupport.h"

// Appends one line of text per recognised notifier, in order of arrival, so a test can compare
// whole sequences. The type id picks the static cast, so each case must name the class that its id
// belongs to. A type not listed here leaves no entry. The force and overwrite questions are also
// answered, from forceStitch and overwrite, which must therefore be set before the question
// arrives.
void NotifierLog::OnNotify(CqdNotifier& n) {
    switch (n.GetTypeId()) {
        case CmosStitchNotifier::kTypeId:
            events.push_back("stitch");
            break;
        case CmosShotEqualizedNotifier::kTypeId:
            events.push_back("equalized " + std::to_string(static_cast<CmosShotEqualizedNotifier&>(n).GetShotId()));
            break;
        case CmosClosePanoramaNotifier::kTypeId:
            events.push_back(std::string("close panorama ") +
                             (static_cast<CmosClosePanoramaNotifier&>(n).GetMode() ? "on" : "off"));
            break;
        case CmosImageRenderedNotifier::kTypeId:
            // Whole images and cube sides share a type id, so the sub id has to be checked before
            // the cast. Whatever is not a whole image is read as a cube side.
            if (n.GetSubId() == CmosImageRenderedNotifier::kSubId) {
                events.push_back("image rendered");
            } else {
                auto& side = static_cast<CmosCubeSideRenderedNotifier&>(n);
                events.push_back("side " + std::to_string(side.GetFace()) + (side.GetAbort() ? " aborted" : ""));
            }
            break;
        case CmosForceStitchNotifier::kTypeId:
            events.push_back("force?");
            static_cast<CmosForceStitchNotifier&>(n).SetForce(forceStitch);
            break;
        case CqdMessagePromptNotifier::TypeId:
            events.push_back("prompt " + std::string(static_cast<CqdMessagePromptNotifier&>(n).GetText().ToUtf8()));
            break;
        case CqdStatusNotifier::kTypeId:
            if (n.GetSubId() == CqdStatusNotifier::kSubId) {
                auto& status = static_cast<CqdStatusNotifier&>(n);
                std::string line = "status " + status.GetStatus(1).ToUtf8();
                // The second text is joined on only when it is present and not empty, giving
                // "status A / B" instead of a dangling separator.
                if (status.HasStatus(2) && !status.GetStatus(2).IsEmpty()) line += " / " + status.GetStatus(2).ToUtf8();
                events.push_back(line);
            }
            break;
        case 1000006:
            events.push_back("format setup");
            break;
        case CqdPromptOverwriteFileNotifier::kTypeId: {
            auto& question = static_cast<CqdPromptOverwriteFileNotifier&>(n);
            events.push_back("overwrite? " + question.GetPath().ToUtf8());
            question.SetAnswer(overwrite);
            break;
        }
    }
}

// Reports the first differing line instead of printing two whole project files.
testing::AssertionResult SameProject(const std::string& a, const std::string& b) {
    if (a == b) return testing::AssertionSuccess();
    std::istringstream left(a), right(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        // Both streams are read on every pass, which keeps them on the same line number.
        const bool moreLeft = bool(std::getline(left, l)), moreRight = bool(std::getline(right, r));
        if (!moreLeft && !moreRight) break;
        if (l != r || moreLeft != moreRight)
            return testing::AssertionFailure() << "line " << line << ": \"" << l << "\" against \"" << r << "\"";
    }
    // Reached when the lines agree but the bytes do not, as with a final newline on one side only:
    // "a" and "a\n" give sizes 1 and 2.
    return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
}

// Both kernels share one server and are given main as their first argument, main itself included.
MosaicKernels::MosaicKernels() {
    main.Attach(&main, &server, nullptr);
    main.SetActionOwner(&kernel);
    kernel.Attach(&main, &server, nullptr);
}

MosaicKernelTest::MosaicKernelTest() {
    CmvRegisterDefaultMessages();
    std::string pattern = (std::filesystem::temp_directory_path() / "mvkernelXXXXXX").string();
    // mkdtemp fills in the six X's in place, so pattern is the real folder name only after
    // success. On failure m_dir stays empty and the destructor has nothing to remove.
    if (mkdtemp(pattern.data())) m_dir = pattern;
}

MosaicKernelTest::~MosaicKernelTest() {
    main.NewProject();
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    // The message server is one instance for the whole process, so the texts registered by the
    // constructor are cleared before the next test.
    CqdMessageServer::GetInstance().Clear();
}

CqdDataControl MosaicKernelTest::Serve(int32_t id, int32_t param) {
    CqdDataControl control;
    control.Prepare(id, -1, param);
    server.ServeData(control);
    return control;
}

// Without an image file the shot has only a size and a camera. With one, the scene is rendered
// through the same camera and size that the shot gets, so picture and stored camera agree.
int32_t MosaicKernelTest::AddShot(const CqdCameraParameters& camera, int width, int height,
                                  const std::string& imageFile) {
    auto shot = std::make_unique<CqdShot>();
    shot->SetImageSize(width, height);
    if (!imageFile.empty()) {
        SyntheticShot scene(camera, width, height);
        std::unique_ptr<CqdImageSaver> saver = CreateImageSaver(8);  // TIFF
        EXPECT_TRUE(saver && saver->Save(scene.image, Path(imageFile))) << imageFile;
        shot->SetImageSource(CqdString(Path(imageFile).c_str()), kPlaneSource, 0, 0, 1);
    }
    shot->GetCamera().Set(0, camera);
    return Database().AddShot(shot);
}

// Builds a stitch from shots already in the database and leaves it as the only selected stitch.
// The index list may be shorter than the shot list: shots {1, 2, 3} with indices {1} get 1, 0, 0,
// and 0 is not entered in the index set.
CqdStitch* MosaicKernels::AddStitch(const std::vector<int32_t>& shots, const std::vector<int32_t>& indices) {
    auto owned = std::make_unique<CqdStitch>();
    // The plain pointer is taken before ownership is offered to the database, because owned may be
    // empty afterwards.
    CqdStitch* stitch = owned.get();
    const int32_t id = Database().AddStitch(owned);
    for (size_t i = 0; i < shots.size(); ++i) {
        CqdShot* shot = Database().FindShot(shots[i]);
        stitch->AddShot(shot);
        const int32_t index = i < indices.size() ? indices[i] : 0;
        shot->SetStitchIndex(index);
        if (index) stitch->GetIndexSet().insert(index);
        // Each pass overwrites the focal length, so the stitch ends with that of the last shot
        // listed.
        stitch->GetFocal() = shot->GetCamera().GetFirstFocal();
    }
    Database().ClearSelection(kStitchElement);
    Database().AddToSelection(id);
    return stitch;
}

void MosaicKernelTest::SelectShots(const std::vector<int32_t>& shots) {
    Database().ClearSelection(kShotElement);
    // The selection lists the newest addition first; add in reverse to keep the given order.
    for (auto it = shots.rbegin(); it != shots.rend(); ++it) Database().AddToSelection(*it);
}

// Stands in for feature matching: projects a fixed set of directions through each member's camera
// and stores a marker wherever one falls inside the picture. Shots that share at least `minimum`
// directions are linked. Returns the number of distinct directions seen, not the number of
// markers.
int MosaicKernelTest::ObserveScene(CqdStitch& stitch, int pointCount, int minimum) {
    CqdDatabase& db = Database();
    const std::vector<CqdVect3<double>> directions = SphereDirections(pointCount);
    std::map<size_t, int32_t> ids;  // direction -> marker id, given by its first shot
    std::map<int32_t, std::map<int32_t, CqdVect2<double>>> seen;
    for (const auto& [shotId, shot] : stitch.GetMembers()) {
        CqdCameraParameters record;
        shot->GetCamera().GetParameters(record, -1);
        const CqdDisto1Camera camera = record.ToDisto1Camera();
        int32_t first = -1, last = -1;
        for (size_t p = 0; p < directions.size(); ++p) {
            const CqdVect3<double> c = record.rotation.MultiplyVector(directions[p]);
            // Directions behind the camera or far to its side are dropped before projection, so
            // only those clearly in front are tested against the picture's bounds.
            if (c.z <= 0.2) continue;
            const CqdVect2<double> pixel = camera.Project(c);
            if (pixel.x < 0 || pixel.y < 0 || pixel.x >= shot->GetWidth() || pixel.y >= shot->GetHeight()) continue;
            // The first shot to see a direction obtains a new id and later shots reuse it. The
            // common id is what makes their markers a match.
            if (!ids.count(p)) {
                ids[p] = db.AddMarker(CqdMarker(pixel.x, pixel.y), CmosKernel::kFineMarkerSet, 0, shotId);
                if (first == -1) first = ids[p];
                last = ids[p];
            } else {
                db.AddMarkerWithId(CqdMarker(pixel.x, pixel.y), CmosKernel::kFineMarkerSet, 0, shotId, ids[p]);
            }
            seen[shotId][ids[p]] = pixel;
        }
        // The range spans only the ids this shot introduced. A shot that merely reused ids gets
        // none.
        if (first != -1) db.GetMarkerDatabase().SetShotIdRange(shotId, first, last);
    }
    // Later shots mix reused ids with new ones, so markers do not arrive in id order. One sort
    // after the last insertion covers them all.
    db.GetMarkerDatabase().Sort();
    for (auto a = seen.begin(); a != seen.end(); ++a)
        for (auto b = std::next(a); b != seen.end(); ++b) {
            int shared = 0;
            // count() is 0 or 1 here, so the sum is the number of ids both shots carry.
            for (const auto& [id, pixel] : a->second) shared += int(b->second.count(id));
            if (shared >= minimum) {
                // Links are stored per direction, so each pair is set both ways.
                stitch.SetLink(a->first, b->first, true);
                stitch.SetLink(b->first, a->first, true);
            }
        }
    return int(ids.size());
}

// Returns the raw bytes of the project as written to disk, ready for SameProject. Each call writes
// to the same file name, so keep the returned string, not the file, to compare two states.
std::string MosaicKernelTest::Saved() {
    const std::string path = Path("saved.qdm");
    EXPECT_TRUE(Database().WriteProjectFile(CqdString(path.c_str()))) << Database().GetFileError().ToUtf8();
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<CqdString> MosaicKernelTest::UndoTexts() {
    std::vector<CqdString> texts;
    main.GetActionManager()->GetUndoDescriptions(texts, -1);
    return texts;
}
