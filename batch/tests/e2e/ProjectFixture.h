// Projects on disk for the runs of the real program, written by the project writer:
// - the ring: the renderer tests' three overlapping shots of a smooth scene, saved as PNG files
//   (of 8 or 16 bits per channel) beside the project and stitched with their true cameras in one
//   stitch, which the file selects;
// - the row template: the stitching tests' generated row of eight shots of a photograph, without
//   images, every shot at the rig's nominal rotation, as a template a user would apply to a new
//   series of those shots.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/CqdRotation.h"
#include "image/PNGLoader.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "stitch/tests/RenderTestSupport.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace batchrun {

struct FixtureShot {
    CqdCameraParameters camera;
    int width = 0;
    int height = 0;
    std::string image;  // none in a template
};

struct FixtureProject {
    std::vector<FixtureShot> shots;
    bool withStitch = true;  // one stitch of every shot, selected; else no stitch at all
    bool stitched = true;    // the shots stitched and linked in a chain
    CqdCameraParameters viewingCamera;
    // The render settings' output; a project without an output name has no output at all.
    std::string outputDirectory;
    std::string outputName;
    // Whether the render settings ask for the camera description beside the panorama.
    bool cameraFile = false;
    // The render settings' output width; 0, as in a template, is none.
    int outputWidth = 0;
    // The ring's pictures as RGB of 16 bits per channel, each level v of the 8-bit picture as
    // v x 257.
    bool sixteenBitShots = false;
};

inline bool WriteProject(const std::string& path, const FixtureProject& project) {
    CqdDatabase database;
    auto stitch = std::make_unique<CqdStitch>();
    stitch->SetName(CqdString("pano"));
    std::vector<int32_t> ids;
    for (std::size_t i = 0; i < project.shots.size(); ++i) {
        const FixtureShot& fixture = project.shots[i];
        auto shot = std::make_unique<CqdShot>();
        shot->SetName(CqdString("shot" + std::to_string(i + 1)));
        if (fixture.image.empty()) {
            shot->SetSourceKind(kPlaneSource);
            shot->SetFrames(0, 0, 1);
        } else {
            shot->SetImageSource(CqdString(fixture.image), kPlaneSource, 0, 0, 1);
        }
        shot->SetImageSize(fixture.width, fixture.height);
        shot->ResetCameraFrames();
        shot->GetCamera().SetParameters(fixture.camera, 0);
        if (project.stitched) shot->SetStitchIndex(1);
        CqdShot* added = shot.get();
        ids.push_back(database.AddShot(shot));
        stitch->AddShot(added);
    }
    if (project.withStitch) {
        for (std::size_t i = 0; project.stitched && i + 1 < ids.size(); ++i) {
            stitch->SetLink(ids[i], ids[i + 1], true);
            stitch->SetLink(ids[i + 1], ids[i], true);
        }
        stitch->GetViewingCamera() = project.viewingCamera;
        database.SetSelection(database.AddStitch(stitch));
    }
    CqdMerivaneRenderParams& settings = database.GetRenderParams();
    settings.outputDirectory = CqdString(project.outputDirectory);
    settings.outputName = CqdString(project.outputName);
    settings.writeCameraFile = project.cameraFile;
    settings.outputWidth = project.outputWidth;
    return database.WriteProjectFile(CqdString(path));
}

// The ring's images "img_001.png" to "img_003.png" in `folder`, and the project `name` there;
// false when a file could not be written.
inline bool WriteRingProject(const std::string& folder, const std::string& name, FixtureProject project = {}) {
    for (int k = 0; k < 3; ++k) {
        const CqdCameraParameters record = MakeCameraRecord(0.8 * (k - 1), 0.1, 80, 160, 120);
        const SyntheticShot picture(record, 160, 120);
        const std::string image = folder + "/img_00" + std::to_string(k + 1) + ".png";
        const bool saved = project.sixteenBitShots ? CqdPNGSaver().Save(CqdImageRGB16(picture.image, nullptr), image)
                                                   : CqdPNGSaver().Save(picture.image, image);
        if (!saved) return false;
        project.shots.push_back({record, 160, 120, image});
    }
    project.viewingCamera = MakeCameraRecord(0, 0.1, 80, 160, 120);
    return WriteProject(folder + "/" + name, project);
}

// The generated row of eight ("row8_1.jpg" to "row8_8.jpg" in `folder`), and its template
// `name` there: nominal rotations, the focal length 3 % off, nothing stitched.
// With `lostShot`, that shot of the template starts looking straight up, where no shot looks.
inline bool WriteRowTemplate(const std::string& folder, const std::string& name, std::string* error,
                             int32_t lostShot = 0) {
    GeneratedShotSet set;
    ShotSetOptions options;
    options.width = 240;
    options.height = 180;
    if (!GenerateShotSet(ShotSetKind::kRowOf8, options, folder, set, error)) return false;
    for (GeneratedShot& shot : set.shots)
        if (shot.id == lostShot) shot.start = RotationAboutX(-M_PI / 2);
    return WriteShotSetTemplate(set, 0.03, folder + "/" + name, error);
}

}  // namespace batchrun
