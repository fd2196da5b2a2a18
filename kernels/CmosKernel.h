// The mosaic kernel (id block 5): every change to how the shots of a stitch are placed (adding and
// removing shots, stitching, unstitching, focal length and distortion, closing a panorama,
// equalising exposures) as an undoable action, and the export driver that renders the selected
// stitch and writes it. It is at the same time the stitching computation: each compute operation
// fills a fresh mosaic model from the stitch (FillMosaic), runs the engine on it, writes the result
// back (ReadBackMosaic), keeps the point positions it found as markers and publishes a
// CmosStitchNotifier. The two computation interfaces (progress, shot images) are left to the
// class that finally derives from it: the composite kernel, or a test double.
//
// Widgets reach it by id through the data server: data ids 5000005 to 5000031 (the output
// settings of the export dialog, focal length and distortion of the selected stitch) and the
// commands 5000035 to 5000053. The programs also call the operations below directly.
//
//     kernel.PrepareShots();                       // features of every shot
//     kernel.AutoStitch(kernel.GetSelectedStitch());
//     kernel.PrepareExport(false);
//     if (kernel.GetRenderProjection() != 0) kernel.RenderAndExport(false);
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/CqdString.h"
#include "core/CqdSubKernel.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdMerivaneRenderParams.h"
#include "image/CqdEqualizationFunction.h"
#include "kernels/CmosStitchState.h"
#include "output/CmosExportChecks.h"
#include "stitch/CmvAlignmentCheck.h"
#include "stitch/CmvStitchingComputation.h"
#include "stitch/RenderWorkingSet.h"

class CqdDataControl;
class CqdMosaic;
class CqdShot;
class CqdStitch;
class CqtPrefsKernel;
namespace CmosOutput {
class CmosExportWriter;
}

class CmosKernel : public CqdSubKernel, public CmvStitchingComputationManual {
public:
    // Ids of block 5 (`MosaicKernelIds`).
    enum : int32_t {
        kRenderSettingsGroupId = 5000001,
        kFirstDataId = 5000004,
        kFocalId = 5000027,
        kFocalStateId = 5000028,
        kDistortionId = 5000029,
        kDistortionStateId = 5000030,
        kStateListId = 5000031,
        kLastDataId = 5000031,
    };
    enum Command : int32_t {
        kAddShotsCommand = 5000035,
        kRemoveShotsCommand = 5000036,
        kStitchShotsCommand = 5000037,
        kForceStitchCommand = 5000038,
        kUnstitchShotsCommand = 5000039,
        kPrepareDeletionCommand = 5000040,
        kAddAndStitchCommand = 5000041,
        kAutoAdjustCommand = 5000043,
        kClosePanoramaCommand = 5000044,
        kEqualizeCommand = 5000045,
        kResetEqualizationCommand = 5000046,
        kDumpMatchesCommand = 5000047,
        kPrepareExportCommand = 5000049,
        kPreparePreviewCommand = 5000050,
        kRenderPreviewCommand = 5000051,
        kRenderExportCommand = 5000052,
        kNoOpCommand = 5000053,
    };
    // Marker sets of the feature points: coarse (pixels of the shot's coarsest level) and fine
    // (full-resolution pixels, the matched scene points).
    enum : int32_t { kCoarseMarkerSet = 0, kFineMarkerSet = 4 };

    // Why a render ended without its outputs (0 cancelled, 1 error, 2 out of memory).
    using EqdRenderError = CmosOutput::EqdRenderError;

    CmosKernel();
    ~CmosKernel() override;
    CmosKernel(const CmosKernel&) = delete;
    CmosKernel& operator=(const CmosKernel&) = delete;

    // --- Data server --------------------------------------------------------------------------
    void RegisterIds() override;
    // Apply (SetData) and fill (GetData) serve only when exactly one stitch is selected.
    void SetData(CqdDataControl& control) override;
    void GetData(CqdDataControl& control) override;
    // Commands work on the first selected stitch; without one nothing happens and every
    // command stays disabled.
    void RunCommand(CqdDataControl& control) override;
    void UpdateCommand(CqdDataControl& control) override;
    void ApplyGroup(int32_t groupId) override { SaveRenderSettings(groupId); }
    void ResetGroup(int32_t groupId) override { RestoreRenderSettings(groupId); }
    bool CanApplyGroup(int32_t) override { return true; }

    virtual void SetQtPrefsKernel(CqtPrefsKernel* kernel) { m_qtPrefsKernel = kernel; }
    // Whether an export may render 16 bits per channel; the composite kernel answers for the
    // project.
    virtual bool Is16BitAllowed() { return false; }

    // The stitch of the first id of the stitch selection; null without one.
    CqdStitch* GetSelectedStitch();

    // The output-settings dialog (group 5000001): applying it commits the dialog settings to
    // the project; opening it copies them back with the defaults a new project needs.
    void SaveRenderSettings(int32_t groupId);
    void RestoreRenderSettings(int32_t groupId);

    // --- Output settings, size rules and naming -----------------------------------------------
    static CqdString GetOutputFileName(const CqdMerivaneRenderParams& settings, int32_t kind, int32_t face);
    static void NormalizeRenderSettings(CqdMerivaneRenderParams& settings);
    static double GetOutputAspect(const CqdMerivaneRenderParams& settings);
    static void SetOutputWidth(CqdMerivaneRenderParams& settings, int32_t width);
    static void SetOutputHeight(CqdMerivaneRenderParams& settings, int32_t height);
    static int32_t SizePercentToWidth(double percent);
    static double WidthToSizePercent(double width);
    // The reference image size and camera into the project's render settings; returns them.
    CqdMerivaneRenderParams SetReferenceCamera(int32_t width, int32_t height, const CqdCameraParameters& camera);
    // One estimated render cost per cube face (each at least 1000) or one for the single image,
    // for the progress display; runs between PrepareExport and RenderAndExport. The list is left
    // as it was without a selected stitch.
    void ComputeRenderCosts(std::vector<int64_t>& costs);
    // Data ids 5000005 to 5000025 on the dialog settings.
    void FillOutputData(CqdDataControl& control);
    void ApplyOutputData(CqdDataControl& control);

    // --- Submitters: each records one undoable action -----------------------------------------
    void AddShotToStitch(CqdStitch* stitch, int32_t shotId);
    void RemoveShotFromStitch(CqdStitch* stitch, int32_t shotId);
    void PrepareShotDeletion(CqdStitch* stitch, int32_t shotId);
    void StitchShot(CqdStitch* stitch, int32_t shotId);
    void UnstitchShot(CqdStitch* stitch, int32_t shotId, bool force);
    // Nothing when both maps are empty.
    void ChangeFocalDisto(CqdStitch* stitch, const ShotValueMap& focals, const ShotValueMap& distortions);
    void AutoAdjust(CqdStitch* stitch);
    // Opens the undo group "Close Panorama", leaves it open, and records the close-panorama
    // action for the first selected shot.
    void ClosePanorama(CqdStitch* stitch);
    void EqualizeStitch(CqdStitch* stitch);
    void ResetStitchEqualization(CqdStitch* stitch);

    // --- Action bodies ------------------------------------------------------------------------
    bool ApplyAddShotToStitch(CqdStitch* stitch, CqdShot* shot, int32_t shotId);
    bool ApplyRemoveShotFromStitch(CqdStitch* stitch, int32_t shotId);
    void ApplyPrepareShotDeletion(int32_t shotId);
    // Stitches the shot against its stitched neighbours; false, with the stitch as it was, when
    // it cannot be placed and no subscriber asks to force it.
    bool ComputeStitchShot(CqdStitch* stitch, int32_t shotId);
    bool ComputeUnstitchShot(CqdStitch* stitch, int32_t shotId, bool force);
    bool ComputeFocalDisto(CqdStitch* stitch, const ShotValueMap& focals, const ShotValueMap& distortions);
    bool ComputeAutoAdjust(CqdStitch* stitch);
    bool ComputeEqualization(CqdStitch* stitch);
    bool ComputeResetEqualization(CqdStitch* stitch);
    // The shot takes the table (none clears it); the project is modified and the change announced.
    void SetShotEqualization(CqdShot* shot, std::unique_ptr<CqdEqualizationFunction> table);
    // Unlinks a and b in the selected stitch and removes the points they matched on each other.
    bool UnlinkShots(int32_t a, int32_t b);

    // --- Direct operations (no undo history) --------------------------------------------------
    // Extracts the shot's feature points once and keeps them as markers with the shot's range.
    void PrepareShot(int32_t shotId);
    // Every shot of the project, with progress; false when cancelled. The shots' features are
    // searched on as many threads as pair matching uses.
    bool PrepareShots();
    // Automatic stitching, then auto-adjustment when it succeeded; -1 cancelled, 0 failed, 1 done.
    // A run that leaves a shot unplaced or apart from the others, a linked pair misaligned, shots
    // that overlap unlinked disagreeing there, or the focal length far from where it started
    // (CheckAlignment) fails: the stitch, its cameras and
    // its matched points are put back as they were before the run, and GetAutoStitchProblems says
    // which shots failed and why.
    int32_t AutoStitch(CqdStitch* stitch);
    const std::vector<CmvAlignmentProblem>& GetAutoStitchProblems() const { return m_autoStitchProblems; }
    // The problems of the last automatic stitch as texts for the user, one a problem, naming the
    // shots by their image files.
    std::vector<CqdString> DescribeAutoStitchProblems();
    // Whether a template that does not match the shots may be why the last automatic stitch
    // failed: not when every problem names its own cause, a picture that cannot be read or a match
    // refused for what it saw.
    bool AutoStitchMayBeTheTemplate();
    // What the user should know of an automatic stitch that succeeded: the linked pair whose
    // points the cameras leave furthest apart, when that is far enough to show as a seam.
    std::vector<CqdString> DescribeAutoStitchWarnings();
    int32_t ComputeAutoStitch(CqdStitch* stitch, bool onlyStitched);
    // Progress steps of an automatic stitch, plus the members when addShotCount is set.
    int64_t CountAutoStitchSteps(CqdStitch* stitch, bool addShotCount);
    // The steps of the stitch's linking alone, after the shots are prepared: a step per pair
    // matched in each pass it may make, with the lens the stitch fixes, and one for the solution.
    int64_t CountAutoLinkSteps(CqdStitch* stitch);
    // Progress steps of an equalisation: the members; 0 without a stitch.
    int64_t CountEqualizeSteps(const CqdStitch* stitch) const;
    // Ends the close-panorama group opened by ClosePanorama.
    void StitchSelectedShots(CqdStitch* stitch);
    int32_t GetStitchShotCount(const CqdStitch* stitch) const;
    double GetShotOverlap(int32_t a, int32_t b);
    bool IsClosePanoramaMode() const { return m_closePanorama; }
    void SetClosePanoramaMode(bool mode) { m_closePanorama = mode; }
    // Switches the project's render method; true when it is now 1.
    bool ToggleRenderMethod();
    void FillMosaic(CqdStitch* stitch, CqdMosaic& mosaic);
    void ReadBackMosaic(CqdStitch* stitch, CqdMosaic& mosaic);

    // How a run on a fresh model of a stitch ends (RunOnMosaic).
    enum class MosaicCameras {
        kNone,     // the run moves no camera, or what it moves stays
        kMembers,  // the first-frame cameras of the stitch's members
        kProject,  // the first-frame cameras of every shot (a run that moves shots outside the stitch)
    };
    struct MosaicRun {
        // The cameras taken before the run and put back when it fails: the model works on the
        // shots' own cameras, so a failed run would leave them where it moved them.
        MosaicCameras restore = MosaicCameras::kNone;
        // Whether a successful run is written back into the stitch (ReadBackMosaic); a run that
        // only looks at the model, or renders from it, leaves the stitch as it is.
        bool readBack = false;
    };
    enum class MosaicRunEnd {
        kFailed,
        kSucceeded,
        // Another attempt from the stitch as it was: the cameras are put back and the run is
        // called again on a model filled anew.
        kAgainFromStart,
    };
    // Fills a fresh model from the stitch and runs `run` on it, then reads it back or puts the
    // cameras back as `how` says. Whatever the run publishes, it publishes before either. The
    // run's success; an exception out of the run leaves the stitch and the cameras as it left them.
    bool RunOnMosaic(CqdStitch* stitch, MosaicRun how, const std::function<MosaicRunEnd(CqdMosaic&)>& run);
    bool RunOnMosaic(CqdStitch* stitch, MosaicRun how, const std::function<bool(CqdMosaic&)>& run);
    // Points of one marker set (frame 0) of one shot, or of every member of the selected
    // stitch; GetShotPoints prepares a shot that has none.
    void GetShotPoints(int32_t set, int32_t shotId, ShotPointMap& points);
    void GetStitchPoints(int32_t set, ShotPointMap& points);
    bool TestStitchShot(CqdStitch* stitch, int32_t shotId);
    // Writes the fine points that a and b share, one file per shot, to the two paths; 0.
    int32_t DumpMarkerMatches(int32_t a, int32_t b, const CqdString& firstPath, const CqdString& secondPath);
    // Replaces the project's marker database (undo and redo) under the marker lock.
    void ReplaceMarkerDatabase(const CqdMarkerDatabase& markers);

    // The automatic focal refinement's memory of having run: set after every successful
    // auto-adjustment, cleared by the composite kernel on load and on a new project.
    bool IsRefined() const { return m_refined; }
    void SetRefined(bool refined) { m_refined = refined; }

    // --- Export driver ------------------------------------------------------------------------
    // The first half of an export or preview: settings, overwrite questions, projection, output
    // buffer and render preparation. Success shows as a non-zero GetRenderProjection.
    void PrepareExport(bool preview);
    // The second half: renders, writes or publishes, and cleans up whatever happened.
    void RenderAndExport(bool preview);
    // The export settings' projection: 0 after a refused, failed or cancelled export.
    int32_t GetRenderProjection() const { return m_exportSettings.projection; }
    bool IsBusyRendering() const { return m_busy; }
    void ClearWorkingSet();
    // Whether the export may write `path`; `asked` keeps one question per export.
    static bool ConfirmOverwrite(const CqdString& path, bool& asked);
    // The renderers' preparation for the stitch (the morph from its matched points); virtual so
    // that a kernel built on this one can prepare differently.
    virtual bool PrepareRenderer(CqdStitch* stitch, CqdMerivaneRenderParams& settings, RenderWorkingSet& work);
    // One untiled render of the stitch into the working set's output image.
    bool RenderStitch(CqdStitch* stitch, CqdMerivaneRenderParams& settings, RenderWorkingSet& work, int64_t* cost);
    // The rendered image (the single image or the current cube face) to its file.
    bool SaveRenderedImage();
    // The VRML background of the export settings.
    bool WriteVrml();

    // --- Panorama conversion ------------------------------------------------------------------
    // An existing panorama on disk (one 360-degree image, or a set of six face files) made into a
    // cubic or cylindrical movie, a Shockwave 3D cube, a VRML background or six face images,
    // without rendering a shot. The interactive program's order: SetReferenceCamera,
    // PrepareConversionSettings, its conversion dialog (output data ids and 5000024, 5000025),
    // ConvertPanorama on OK, then ClearWorkingSet.
    //
    // The project's render settings turned into ones a conversion can make: the image exports
    // and no type become the cubic movie, no image format JPEG; then normalised.
    void PrepareConversionSettings();
    // The file (or one file of the face set) to convert; the dialog's field shows it.
    void SetConversionSource(const CqdString& path);
    // Whether the dialog names a source, an output folder and an output name.
    bool IsConversionReady();
    // Converts the source under the project's render settings. Every problem is shown to the user
    // as a message prompt: a source that cannot be converted before anything is written, a failed
    // write after its outputs were deleted.
    void ConvertPanorama();

    CqdMerivaneRenderParams& GetDialogSettings() { return m_dialogSettings; }
    const CqdMerivaneRenderParams& GetExportSettings() const { return m_exportSettings; }
    RenderWorkingSet& GetRenderWorkingSet() { return m_workingSet; }
    CqdString& GetConversionSource() { return m_conversionSource; }
    CqtPrefsKernel* GetQtPrefsKernel() const { return m_qtPrefsKernel; }

private:
    // A shot as the user knows it: its display name, its image name, or its id.
    std::string ShotDisplayName(int32_t id);
    // The shot ids of the shot selection, in its order.
    std::vector<int32_t> SelectedShots();
    // The stitch when exactly one is selected, else null: what data requests serve.
    CqdStitch* TheSelectedStitch();
    void PublishStitchChanged();
    // A message prompt with an OK button: a message id's text, or a text of its own; kept as the
    // last error.
    void PublishPrompt(int32_t messageId, int icon);
    void PublishPromptText(const CqdString& text, int icon);
    void SetModified();
    void RefreshFocalData();
    void FillStitchData(CqdStitch* stitch, CqdDataControl& control);
    void ApplyStitchData(CqdStitch* stitch, CqdDataControl& control);
    bool IsCommandEnabled(CqdStitch* stitch, int32_t command);
    void RunGroupCommand(CqdStitch* stitch, int32_t command);
    // Removes the fine markers of a shot with ids from low to high, bounds included; the caller
    // holds the marker lock.
    void RemoveFineMarkers(int32_t shotId, int32_t low, int32_t high);
    // Gives the marker database back the memory its removals freed; the caller holds the lock.
    void ShrinkMarkerDatabase();
    // Gives shots linked to one another one stitch index, as a finished automatic stitch would.
    static void JoinLinkedGroups(CqdMosaic& mosaic);
    // The lens a stitch fixes stays fixed through an automatic stitch, its matching passes included;
    // the counting of its steps must know which passes it makes.
    void FollowStitchLens(const CqdStitch& stitch);
    // Every point of the set as the fine marker of its shot and id.
    void StoreFinePoints(const ShotPointMap& fine);
    // The export: see CmosKernelExport.cpp.
    // An empty output folder becomes the project's folder (the working folder for a project
    // never saved).
    void ResolveOutputDirectory(CqdMerivaneRenderParams& settings);
    void RenderOutputs(CqdStitch* stitch, bool preview);
    // The export settings with one face of a cube (0 for a whole image): the face is a render's
    // own, so the shared settings describe the whole export and never carry one.
    CqdMerivaneRenderParams FaceSettings(int32_t face) const;
    // Renders the whole image (face 0) or one face of a cube into the working set's output and,
    // with a writer, writes it as face `face`; throws RenderFailure.
    void RenderImage(CqdStitch* stitch, CmosOutput::CmosExportWriter* writer, int32_t face);
    // The film-back width the ".cam" camera description gives.
    double CameraFilmBack();
    void EndPreparation();
    // Keeps a shot's found points as markers with the shot's range.
    void AddShotFeatures(int32_t shotId, const ShotPointMap& coarse, const ShotPointMap& fine);

    CqdMerivaneRenderParams m_dialogSettings;
    CqdMerivaneRenderParams m_exportSettings;
    CqdString m_conversionSource;
    RenderWorkingSet m_workingSet;
    bool m_closePanorama = false;
    bool m_busy = false;
    CqtPrefsKernel* m_qtPrefsKernel = nullptr;
    bool m_refined = false;
    std::vector<CmvAlignmentProblem> m_autoStitchProblems;
    // The worst linked pair of the last successful automatic stitch (shot, other, pixels), or
    // shot 0.
    CmvAlignmentProblem m_autoStitchParallax{CmvAlignmentProblem::kMisaligned, 0, 0, 0, 0};
    // Guards the marker database wherever the kernel writes it.
    std::mutex m_markerMutex;
    // The cache manager's memory percentage while an export runs with an empty cache.
    int m_savedCachePercentage = -1;
};
