// The composite kernel: every kernel of one project in one object, built once per program run. It
// is the data server through which every widget reaches the kernels (id blocks 1 to 6 and 9), the
// main kernel (the project database and the one undo history), the progress kernel, the QuickTime
// settings kernel, the shot kernel, the mosaic kernel (which is also the stitching computation)
// and the application kernel. It supplies what the stitching computation asks of the class that
// finally derives from it, progress with cancellation and locked shot images, once for every part,
// and routes the main kernel's load, new-project and shot callbacks and the mosaic kernel's 16-bit
// question to the application kernel. The global preferences kernel stays outside; it is attached
// first, so its ids are served here too.
//
//     CmvkKernel kernel(&preferences);
//     kernel.Load(CqdString("/work/pano.qdm"));
//     kernel.RunCommand(CmosKernel::kStitchShotsCommand, -1);   // any id, to whichever kernel owns it
//
// The batch program's engine derives from it and may replace the progress and image operations,
// which then serve every part at once. Names that several parts share (the data-server requests,
// the database, the selected stitch) are made unambiguous below.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/CqdDataServer.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdProgressKernel.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmvkMerivaneKernel.h"
#include "kernels/CshotKernel.h"
#include "output/CqtPrefsKernel.h"
#include "project/CqdKernel.h"

class CqdImage;
class CqdShot;

class CmvkKernel : public CqdDataServer,
                   public CqdKernel,
                   public CqdProgressKernel,
                   public CqtPrefsKernel,
                   public CshotKernel,
                   public CmosKernel,
                   public CmvkMerivaneKernel {
public:
    // Builds and wires every part: the action history gets the one action handler, each kernel is
    // attached (the preferences kernel first, then main, progress, shot, mosaic, QuickTime
    // settings, application) with this object as data server and the main kernel as owner, and the
    // kernels are linked. The preferences kernel may be null (no preferences are read then).
    explicit CmvkKernel(CqdPreferencesKernel* preferences);
    // Destroys the parts in the reverse order of their building, after detaching the preferences
    // kernel when it is still attached here.
    ~CmvkKernel() override;
    CmvkKernel(const CmvkKernel&) = delete;
    CmvkKernel& operator=(const CmvkKernel&) = delete;

    // The widget side of the data server, and the one project database and history.
    using CqdDataServer::ApplyGroup;
    using CqdDataServer::CanApplyGroup;
    using CqdDataServer::IsCommandEnabled;
    using CqdDataServer::ResetGroup;
    using CqdDataServer::RunCommand;
    using CqdDataServer::UpdateCommand;
    using CqdKernel::GetActionManager;
    using CqdKernel::GetDatabase;
    // One last error for every part: each keeps its failures with the main kernel.
    CqdString GetLastError() const { return CqdKernel::GetLastError(); }
    void ClearLastError() { CqdKernel::ClearLastError(); }
    // The stitch the commands and the export work on: the first selected one.
    using CmosKernel::GetSelectedStitch;

    // The main kernel's operations, answered by the application kernel. Load first clears the
    // mosaic kernel's refined flag; NewProject clears it and the 16-bit flag afterwards.
    bool Load(const CqdString& path) override;
    void NewProject() override;
    // The project reader's shots: pixel formats, and their completion once read.
    void PrepareNewShot(CqdShot* shot) override;
    void SetShotPixelFormats(CqdShot* shot) override;
    bool ShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                    const CqdString& storedImagePath) override;
    bool OnShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                      const CqdString& storedImagePath) override;
    // The application kernel's 16-bit flag, for the mosaic kernel's export.
    bool Is16BitAllowed() override;
    bool Is16Bit() override;

    // Progress of every part, through the one progress kernel.
    bool CheckContinue() override;
    void Advance(int64_t n) override;
    void NextStage(int64_t n) override;
    void EndStage() override;

    // The image of the shot's first frame, loaded under the shot-image mutex and locked in the
    // cache before the mutex is let go; null for an unknown shot or an image that cannot be read
    // (which GetUnreadableShots then names).
    CqdImage* LockShotImage(int32_t shotId, int32_t flag) override;
    // The shots whose picture a computation asked for and could not have since the project was
    // loaded or made, each with the reason (the file missing, not a file, empty, cut short, not
    // a picture of a known format, of another size than the project's shot, or of another size
    // than when the project was loaded): what was computed left them out.
    std::map<int32_t, std::string> GetUnreadableShots() const;
    // Why the last LockShotImage of the shot gave null; empty once it gave the image again.
    std::string ShotImageProblem(int32_t shotId) const override;
    // One lock fewer on an image LockShotImage gave; images the cache does not hold, or that are
    // not locked, are left alone. Never deletes the image.
    void ReleaseShotImage(CqdImage* image) override;

private:
    void ForgetUnreadableShots();

    // The global preferences kernel, let go of when the composite goes so that it keeps no link
    // to a data server or owner that no longer exists.
    CqdPreferencesKernel* m_preferences;
    // Serialises the loading of shot images requested through LockShotImage, and guards the
    // record of the shots whose picture could not be had.
    mutable std::mutex m_shotImageMutex;
    std::map<int32_t, std::string> m_unreadableShots;
    // Each shot's reason from its last LockShotImage, while that gave null.
    std::map<int32_t, std::string> m_imageProblems;
};
