/*
 * Runs and reverses edits to a mosaic stitch: shot membership, marker deletion, stitching,
 * cameras, panorama closing and equalisation. The kernel does the computing, while the actions
 * here hold the state needed to go back. Adding and removing a shot undo each other through the
 * opposite kernel call, and marker deletion puts back a saved database; these three redo by
 * running Do again. The remaining actions swap between a snapshot from before and one from after,
 * so their redo computes nothing. Prepare has to come before Do, because afterwards the earlier
 * state can no longer be read.
 */
#include "kernels/CmosKernelActions.h"

#include "core/CqdMessageServer.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmosKernelNotifiers.h"
#include "project/CqdDatabase.h"

namespace {

CqdString Message(int32_t id) { return CqdMessageServer::GetInstance().GetMessage(id); }

void PublishStitchChanged() {
    CmosStitchNotifier notifier;
    CqdPublisher::Publish(notifier);
}

}  // namespace

// Looked up afresh by each method that needs it, so callers must test for null; the cast also
// gives null when there is no owner.
CmosKernel* CmosKernelAction::Kernel() const { return dynamic_cast<CmosKernel*>(GetOwner()); }

// ---- add, remove, delete markers -------------------------------------------------------------

void CmosAddRemoveShotAction::Prepare(bool) {
    // The shot is found by id on each Prepare, and the pointer stays null when the kernel, its
    // database or the shot is missing. Do and Undo then work with what was found here.
    CmosKernel* kernel = Kernel();
    CqdDatabase* database = kernel ? kernel->GetDatabase() : nullptr;
    m_shot = database ? database->FindShot(m_shotId) : nullptr;
}

CmosAddShotToStitchAction::CmosAddShotToStitchAction(CqdStitch* stitch, int32_t shotId)
    : CmosAddRemoveShotAction(stitch, shotId) {
    SetNameId(5000038);  // "Image added to stitch"
}

void CmosAddShotToStitchAction::Prepare(bool redo) {
    CmosAddRemoveShotAction::Prepare(redo);
    // Both getters fill the members they are given, and the flag is true only if both succeed.
    // Undo therefore never writes the initial 0.0 values, or only one value of the pair, into the
    // camera.
    m_hasCamera =
        m_shot && m_shot->GetCamera().GetFocal(m_focal, -1) && m_shot->GetCamera().GetDistortion(m_distortion, -1);
}

void CmosAddShotToStitchAction::Do() {
    if (CmosKernel* kernel = Kernel()) m_result = kernel->ApplyAddShotToStitch(m_stitch, m_shot, m_shotId);
}

void CmosAddShotToStitchAction::Undo() {
    CmosKernel* kernel = Kernel();
    if (!kernel) return;
    // Removal is undone only if the add succeeded, and it comes before the camera values so that
    // the shot's own focal length and distortion are the last ones written.
    if (m_result) kernel->ApplyRemoveShotFromStitch(m_stitch, m_shotId);
    if (m_hasCamera && m_shot) {
        m_shot->GetCamera().SetFocal(m_focal, -1);
        m_shot->GetCamera().SetDistortion(m_distortion, -1);
    }
}

CmosRemoveShotFromStitchAction::CmosRemoveShotFromStitchAction(CqdStitch* stitch, int32_t shotId)
    : CmosAddRemoveShotAction(stitch, shotId) {
    SetNameId(5000039);  // "Image removed from stitch"
}

void CmosRemoveShotFromStitchAction::Do() {
    if (CmosKernel* kernel = Kernel()) m_result = kernel->ApplyRemoveShotFromStitch(m_stitch, m_shotId);
}

void CmosRemoveShotFromStitchAction::Undo() {
    CmosKernel* kernel = Kernel();
    // A removal that failed changed no membership to reverse, so the shot is added back only when
    // m_result is set.
    if (kernel && m_result) kernel->ApplyAddShotToStitch(m_stitch, m_shot, m_shotId);
}

CmosDeleteShotMarkersAction::CmosDeleteShotMarkersAction(CqdStitch* stitch, int32_t shotId)
    : CmosAddRemoveShotAction(stitch, shotId) {
    SetNameId(5000040);  // "Image prepared for deletion"
}

void CmosDeleteShotMarkersAction::Do() {
    CmosKernel* kernel = Kernel();
    if (!kernel || !kernel->GetDatabase()) return;
    // The copy has to be taken before the kernel prepares the deletion. It covers the whole marker
    // database, not just this shot's markers, which is why Undo replaces the database as a whole.
    m_markers = kernel->GetDatabase()->GetMarkerDatabase();
    kernel->ApplyPrepareShotDeletion(m_shotId);
}

void CmosDeleteShotMarkersAction::Undo() {
    if (CmosKernel* kernel = Kernel()) kernel->ReplaceMarkerDatabase(m_markers);
}

// ---- stitch and unstitch ---------------------------------------------------------------------

CqdString CmosStitchShotAction::GetDescription() const { return Message(5000049); }  // "Stitch Image"

void CmosStitchShotAction::Prepare(bool) {
    CmosKernel* kernel = Kernel();
    if (kernel && kernel->GetDatabase() && m_stitch)
        m_before.Capture(*kernel->GetDatabase(), *m_stitch, m_shotId, m_frame);
}

void CmosStitchShotAction::Do() {
    CmosKernel* kernel = Kernel();
    // Without a kernel the result is false and nothing is computed. The state afterwards is
    // captured even on failure, which does no harm because Complete then discards the action.
    m_result = kernel && kernel->ComputeStitchShot(m_stitch, m_shotId);
    CaptureAfter();
}

void CmosStitchShotAction::CaptureAfter() {
    CmosKernel* kernel = Kernel();
    if (kernel && kernel->GetDatabase() && m_stitch)
        m_after.Capture(*kernel->GetDatabase(), *m_stitch, m_shotId, m_frame);
}

int CmosStitchShotAction::Complete(bool) { return m_result ? kCompleteRecord : kCompleteDiscard; }

void CmosStitchShotAction::Restore(const CmosStitchState& state) {
    CmosKernel* kernel = Kernel();
    if (!kernel || !kernel->GetDatabase() || !m_stitch) return;
    // The same shot id and frame go to Capture and Restore. The stitch notice follows the restore,
    // so whoever receives it finds the restored state.
    state.Restore(*kernel, *kernel->GetDatabase(), *m_stitch, m_shotId, m_frame);
    PublishStitchChanged();
}

void CmosStitchShotAction::Undo() { Restore(m_before); }

void CmosStitchShotAction::Redo() { Restore(m_after); }

CqdString CmosUnstitchShotAction::GetDescription() const { return Message(5000050); }  // "Unstitch Image"

void CmosUnstitchShotAction::Do() {
    CmosKernel* kernel = Kernel();
    // Only the computation differs from stitching; Prepare, Complete, Undo and Redo are inherited,
    // so this has to set m_result and fill m_after just as the base Do does.
    m_result = kernel && kernel->ComputeUnstitchShot(m_stitch, m_shotId, m_force);
    CaptureAfter();
}

// ---- cameras ---------------------------------------------------------------------------------

CmosCameraChangeAction::CmosCameraChangeAction(CqdStitch* stitch) : m_stitch(stitch) {
    // The stitch's shared values are read at construction, but the shots' cameras only in Prepare.
    // The action must therefore be created before anything alters the stitch's focal length or
    // distortion.
    if (m_stitch) {
        m_focalBefore = m_stitch->GetFocal();
        m_distortionBefore = m_stitch->GetDistortion();
    }
}

void CmosCameraChangeAction::CaptureBefore() {
    CmosKernel* kernel = Kernel();
    if (kernel && kernel->GetDatabase()) m_before = CaptureProjectCameras(*kernel->GetDatabase());
}

void CmosCameraChangeAction::CaptureAfter() {
    CmosKernel* kernel = Kernel();
    if (kernel && kernel->GetDatabase()) m_after = CaptureProjectCameras(*kernel->GetDatabase());
    if (m_stitch) {
        m_focalAfter = m_stitch->GetFocal();
        m_distortionAfter = m_stitch->GetDistortion();
    }
}

void CmosCameraChangeAction::Apply(const CmosCameraMap& cameras, double focal, double distortion) {
    CmosKernel* kernel = Kernel();
    if (!kernel || !kernel->GetDatabase()) return;
    // The per-shot cameras and the stitch's shared values are two separate stores, and both have
    // to be put back for them to agree.
    RestoreCameras(*kernel->GetDatabase(), cameras);
    if (m_stitch) {
        // The getter returns a reference, so this assignment changes the stitch itself.
        m_stitch->GetFocal() = focal;
        m_stitch->GetDistortion() = distortion;
    }
    PublishStitchChanged();
}

void CmosCameraChangeAction::Undo() { Apply(m_before, m_focalBefore, m_distortionBefore); }

void CmosCameraChangeAction::Redo() { Apply(m_after, m_focalAfter, m_distortionAfter); }

CqdString CmosChangeFocalDistoAction::GetDescription() const {
    // The name follows from which maps hold entries: focals alone give 5000043, both give 5000042,
    // distortions alone 5000044 and neither 5000045.
    if (!m_focals.empty()) return Message(m_distortions.empty() ? 5000043 : 5000042);  // "Change Focal" / "... & ..."
    return Message(m_distortions.empty() ? 5000045 : 5000044);  // "Change Nothing" / "Change Distortion"
}

void CmosChangeFocalDistoAction::Prepare(bool) { CaptureBefore(); }

void CmosChangeFocalDistoAction::Do() {
    CmosKernel* kernel = Kernel();
    m_result = kernel && kernel->ComputeFocalDisto(m_stitch, m_focals, m_distortions);
    // On failure m_after stays empty, which is acceptable only because Complete discards the
    // action and Redo is never reached.
    if (m_result) CaptureAfter();
}

CqdString CmosAutoAdjustAction::GetDescription() const { return Message(5000041); }  // "Auto Adjust Cameras"

void CmosAutoAdjustAction::Prepare(bool) { CaptureBefore(); }

void CmosAutoAdjustAction::Do() {
    CmosKernel* kernel = Kernel();
    m_result = kernel && kernel->ComputeAutoAdjust(m_stitch);
    CaptureAfter();
}

// ---- close panorama --------------------------------------------------------------------------

CmosClosePanoramaAction::CmosClosePanoramaAction(CqdStitch* stitch, int32_t referenceShotId)
    : m_stitch(stitch), m_referenceShotId(referenceShotId) {
    SetNameId(5000047);  // "Close Panorama"
}

void CmosClosePanoramaAction::Prepare(bool) {
    CmosKernel* kernel = Kernel();
    if (kernel && kernel->GetDatabase() && m_stitch)
        m_before.Capture(*kernel->GetDatabase(), *m_stitch, m_referenceShotId, -1);
}

void CmosClosePanoramaAction::Undo() {
    CmosKernel* kernel = Kernel();
    if (!kernel || !kernel->GetDatabase() || !m_stitch) return;
    // The closing stitches were made directly, outside the history: what they left is kept here
    // for redo before the stitch goes back to what it was.
    m_after.Capture(*kernel->GetDatabase(), *m_stitch, m_referenceShotId, -1);
    // Until the first Undo has captured the closed stitch, m_after holds nothing usable; this flag
    // keeps Redo from restoring it.
    m_hasAfter = true;
    m_before.Restore(*kernel, *kernel->GetDatabase(), *m_stitch, m_referenceShotId, -1);
    PublishStitchChanged();
}

void CmosClosePanoramaAction::Redo() {
    CmosKernel* kernel = Kernel();
    if (!kernel || !kernel->GetDatabase() || !m_stitch || !m_hasAfter) return;
    m_after.Restore(*kernel, *kernel->GetDatabase(), *m_stitch, m_referenceShotId, -1);
    PublishStitchChanged();
}

// ---- equalisation ----------------------------------------------------------------------------

CmosEqualizeStitchAction::CmosEqualizeStitchAction(CqdStitch* stitch, bool reset) : m_stitch(stitch), m_reset(reset) {
    SetNameId(5000048);  // "Equalize Stitch"
}

// Every member gets an entry, null when it has no table, so that "had none" is recorded as well.
// The tables are deep copies and stay unchanged when the kernel later replaces a shot's table.
CmosEqualizeStitchAction::Tables CmosEqualizeStitchAction::Capture() const {
    Tables tables;
    if (!m_stitch) return tables;
    for (const auto& [id, shot] : m_stitch->GetMembers()) {
        const CqdEqualizationFunction* table = shot->GetEqualizationFunction();
        tables[id] = table ? std::make_unique<CqdEqualizationFunction>(*table) : nullptr;
    }
    return tables;
}

void CmosEqualizeStitchAction::Apply(const Tables& tables) {
    CmosKernel* kernel = Kernel();
    if (!kernel || !m_stitch) return;
    // Walks the stitch's present members, not the snapshot. With a snapshot of 1 (table) and 2
    // (null) and members 1, 2 and 3, shot 1 gets its table while 2 and 3 are set to none; a saved
    // id that is no longer a member is skipped.
    for (const auto& [id, shot] : m_stitch->GetMembers()) {
        auto entry = tables.find(id);
        const CqdEqualizationFunction* table = entry != tables.end() ? entry->second.get() : nullptr;
        // The kernel takes ownership of what it is passed, so it gets a fresh copy and the
        // snapshot remains usable for further undos and redos.
        kernel->SetShotEqualization(shot, table ? std::make_unique<CqdEqualizationFunction>(*table) : nullptr);
    }
}

void CmosEqualizeStitchAction::Prepare(bool) {
    m_before = Capture();
    m_undone = false;
}

void CmosEqualizeStitchAction::Do() {
    CmosKernel* kernel = Kernel();
    if (!kernel) {
        m_failed = true;
    } else if (m_reset) {
        // A reset reports no result, so once a kernel is found it always counts as done and is
        // recorded.
        kernel->ComputeResetEqualization(m_stitch);
    } else if (!kernel->ComputeEqualization(m_stitch)) {
        m_failed = true;
    }
}

int CmosEqualizeStitchAction::Complete(bool) {
    if (m_failed) return kCompleteDiscard;
    // Captured only after success, since a discarded action is never redone.
    m_after = Capture();
    return kCompleteRecord;
}

void CmosEqualizeStitchAction::Undo() {
    Apply(m_before);
    m_undone = true;
}

void CmosEqualizeStitchAction::Redo() {
    Apply(m_after);
    m_undone = false;
}
