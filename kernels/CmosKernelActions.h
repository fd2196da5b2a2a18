// The undoable actions of the mosaic kernel. Each is made by one of the kernel's submitters and
// handed to the action manager, which runs it (Prepare, Do, Complete) and keeps it for undo and
// redo unless Complete answers discard, which a failed computation does: it leaves no history
// entry. Before it runs, an action saves everything its undo must put back; most save the state
// after it ran as well, so that redo restores it without computing again. Every action reaches
// the kernel through its owner.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/CqdAction.h"
#include "image/CqdEqualizationFunction.h"
#include "kernels/CmosStitchState.h"
#include "stitch/CmvStitchingComputation.h"

class CmosKernel;
class CqdShot;
class CqdStitch;

class CmosKernelAction : public CqdAction {
protected:
    // The kernel the action works on; null when the owner is not a mosaic kernel.
    CmosKernel* Kernel() const;
};

// Adding a shot to a stitch, removing it, and deleting its feature markers.
class CmosAddRemoveShotAction : public CmosKernelAction {
public:
    CmosAddRemoveShotAction(CqdStitch* stitch, int32_t shotId) : m_stitch(stitch), m_shotId(shotId) {}
    void Prepare(bool redo) override;
    void Redo() override { Do(); }

protected:
    CqdStitch* m_stitch;
    CqdShot* m_shot = nullptr;
    int32_t m_shotId;
    bool m_result = false;
};

class CmosAddShotToStitchAction : public CmosAddRemoveShotAction {
public:
    CmosAddShotToStitchAction(CqdStitch* stitch, int32_t shotId);
    CqdString GetClassName() const override { return CqdString("CmosAddShotToStitchAction"); }
    void Prepare(bool redo) override;
    void Do() override;
    void Undo() override;

private:
    // Joining a stitch gives the shot the stitch's focal length and distortion; undo gives its
    // own back.
    bool m_hasCamera = false;
    double m_focal = 0.0;
    double m_distortion = 0.0;
};

class CmosRemoveShotFromStitchAction : public CmosAddRemoveShotAction {
public:
    CmosRemoveShotFromStitchAction(CqdStitch* stitch, int32_t shotId);
    CqdString GetClassName() const override { return CqdString("CmosRemoveShotFromStitchAction"); }
    void Do() override;
    void Undo() override;
};

class CmosDeleteShotMarkersAction : public CmosAddRemoveShotAction {
public:
    CmosDeleteShotMarkersAction(CqdStitch* stitch, int32_t shotId);
    CqdString GetClassName() const override { return CqdString("CmosDeleteShotMarkersAction"); }
    void Do() override;
    // Gives every marker back as it was, under its own id: features extracted again would get new
    // ids, and the points matched on other shots and the locators' markers, which refer to the
    // shot's ids, would lose their partners.
    void Undo() override;

private:
    CqdMarkerDatabase m_markers;
};

// Stitching one shot. Undo and redo put back the whole grouping of the stitch (every member's
// index and camera, the index set, the links, the shared focal length and distortion) and every
// marker, as they were before and after.
class CmosStitchShotAction : public CmosKernelAction {
public:
    CmosStitchShotAction(CqdStitch* stitch, int32_t shotId, int32_t frame)
        : m_stitch(stitch), m_shotId(shotId), m_frame(frame) {}
    CqdString GetClassName() const override { return CqdString("CmosStitchShotAction"); }
    CqdString GetDescription() const override;
    void Prepare(bool redo) override;
    void Do() override;
    int Complete(bool redo) override;
    void Undo() override;
    void Redo() override;
    virtual void CaptureAfter();

protected:
    void Restore(const CmosStitchState& state);

    CqdStitch* m_stitch;
    int32_t m_shotId;
    int32_t m_frame;
    bool m_result = false;
    CmosStitchState m_before;
    CmosStitchState m_after;
};

class CmosUnstitchShotAction : public CmosStitchShotAction {
public:
    CmosUnstitchShotAction(CqdStitch* stitch, int32_t shotId, int32_t frame, bool force)
        : CmosStitchShotAction(stitch, shotId, frame), m_force(force) {}
    CqdString GetClassName() const override { return CqdString("CmosUnstitchShotAction"); }
    CqdString GetDescription() const override;
    void Do() override;

private:
    bool m_force;
};

// A change of every shot's first-frame camera and the stitch's focal length and distortion, by
// hand or by the automatic refinement.
class CmosCameraChangeAction : public CmosKernelAction {
public:
    explicit CmosCameraChangeAction(CqdStitch* stitch);
    int Complete(bool) override { return m_result ? kCompleteRecord : kCompleteDiscard; }
    void Undo() override;
    void Redo() override;

protected:
    void CaptureBefore();
    void CaptureAfter();

    CqdStitch* m_stitch;
    double m_focalBefore = 0.0;
    double m_distortionBefore = 0.0;
    double m_focalAfter = 0.0;
    double m_distortionAfter = 0.0;
    CmosCameraMap m_before;
    CmosCameraMap m_after;
    bool m_result = false;

private:
    void Apply(const CmosCameraMap& cameras, double focal, double distortion);
};

class CmosChangeFocalDistoAction : public CmosCameraChangeAction {
public:
    CmosChangeFocalDistoAction(CqdStitch* stitch, const ShotValueMap& focals, const ShotValueMap& distortions)
        : CmosCameraChangeAction(stitch), m_focals(focals), m_distortions(distortions) {}
    CqdString GetClassName() const override { return CqdString("CmosChangeFocalDistoAction"); }
    CqdString GetDescription() const override;
    void Prepare(bool redo) override;
    void Do() override;

private:
    ShotValueMap m_focals;
    ShotValueMap m_distortions;
};

class CmosAutoAdjustAction : public CmosCameraChangeAction {
public:
    explicit CmosAutoAdjustAction(CqdStitch* stitch) : CmosCameraChangeAction(stitch) {}
    CqdString GetClassName() const override { return CqdString("CmosAutoAdjustAction"); }
    CqdString GetDescription() const override;
    void Prepare(bool redo) override;
    void Do() override;
};

// The first action of the group "Close Panorama": it does nothing itself, but holds the stitch as
// it was before the closing stitches that the group's second command makes directly. Undo puts
// the whole stitch back (keeping what it replaced), redo puts the closed stitch back.
class CmosClosePanoramaAction : public CmosKernelAction {
public:
    CmosClosePanoramaAction(CqdStitch* stitch, int32_t referenceShotId);
    CqdString GetClassName() const override { return CqdString("CmosClosePanoramaAction"); }
    void Prepare(bool redo) override;
    void Undo() override;
    void Redo() override;

private:
    CqdStitch* m_stitch;
    int32_t m_referenceShotId;
    CmosStitchState m_before;
    CmosStitchState m_after;
    bool m_hasAfter = false;
};

// Equalising the stitch, or dropping every member's table (reset).
class CmosEqualizeStitchAction : public CmosKernelAction {
public:
    using Tables = std::map<int32_t, std::unique_ptr<CqdEqualizationFunction>>;

    CmosEqualizeStitchAction(CqdStitch* stitch, bool reset);
    CqdString GetClassName() const override { return CqdString("CmosEqualizeStitchAction"); }
    void Prepare(bool redo) override;
    void Do() override;
    int Complete(bool redo) override;
    void Undo() override;
    void Redo() override;

private:
    Tables Capture() const;
    void Apply(const Tables& tables);

    CqdStitch* m_stitch;
    Tables m_before;
    Tables m_after;
    bool m_reset;
    bool m_undone = false;
    bool m_failed = false;
};
