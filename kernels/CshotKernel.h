// The shot kernel (id block 4): edits the shots and camera devices of a project. It serves the
// property pages of a shot (camera at the current frame, image transformation, mask, tf flag,
// locator markers, the focal length in millimetres or inches) and of a camera device by data id,
// runs the shot commands (delete, reload images, set the image transformation), and makes every
// change of the project through an undoable action (CshotKernelActions.h), including the pending
// action of a shot dragged in a view. The application kernel adds shots and changes film backs
// through it. Attached to the main kernel like every kernel.
//
// The property pages edit three buffers (rotation, camera centre, principal point) and the mask
// settings: ResetGroup fills them from the one selected shot, ApplyGroup writes them to every
// selected shot, one action per shot.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdString.h"
#include "core/CqdSubKernel.h"
#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

class CqdCameraDevice;
class CqdImageSequence;
class CqdShot;

class CshotKernel : public CqdSubKernel {
public:
    enum GroupId : int32_t {
        kRotationGroup = 4000002,
        kPositionGroup = 4000003,
        kPrincipalPointGroup = 4000004,
        kMaskGroup = 4000006,
    };
    enum DataId : int32_t {
        kImageWidthId = 4000009,
        kImageHeightId = 4000010,
        kImageAspectId = 4000011,
        kTransformationId = 4000012,
        kTransformationListId = 4000013,
        kFilmBackStateId = 4000015,
        kFilmBackStateListId = 4000016,
        kFilmBackWidthId = 4000017,
        kFilmBackHeightId = 4000018,
        kFilmBackAspectId = 4000019,
        kFieldOfViewStateListId = 4000020,
        kFieldOfViewStateId = 4000021,
        kFieldOfViewId = 4000022,
        kDistortionStateListId = 4000023,
        kDistortionStateId = 4000024,
        kDistortionId = 4000025,
        kCentreId = 4000028,
        kPrincipalPointId = 4000029,
        kRotationId = 4000030,
        kFrameFocalId = 4000031,
        kFrameAspectId = 4000032,
        kFrameDistortionId = 4000033,
        kMaskModeId = 4000036,
        kMaskPathId = 4000037,
        kFilePatternId = 4000040,
        kTfFlagId = 4000041,
        kDeviceId = 4000042,
        kDeviceListId = 4000043,
        kZId = 4000044,
        kFirstCentreXId = 4000045,
        kFirstCentreZId = 4000047,
        kFirstDistortionId = 4000048,
        kFocalInUnitsId = 4000049,
        kUnitsId = 4000050,
        kUnitsListId = 4000051,
        kFirstAspectId = 4000052,
        kPrincipalPointXRatioId = 4000053,
        kPrincipalPointYRatioId = 4000054,
        kAngleXId = 4000055,
        kAngleZId = 4000057,
        kMarkerId = 4000058,
        kMarkerUnusedId = 4000059,
        kLocatorListId = 4000060,
        kSelectedLocatorId = 4000061,
        kShotIdId = 4000062,
    };
    enum CommandId : int32_t {
        kDeleteShotsCommand = 4000066,
        kReloadImagesCommand = 4000067,
        kFirstTransformationCommand = 4000069,
        kLastTransformationCommand = 4000074,
    };

    using CameraMap = std::map<int32_t, CqdCameraParameters>;

    CshotKernel();
    ~CshotKernel() override;

    void RegisterIds() override;
    // The apply and fill slots: nothing happens unless a shot or a camera device is selected.
    void SetData(CqdDataControl& control) override;
    void GetData(CqdDataControl& control) override;
    void RunCommand(CqdDataControl& control) override;
    void UpdateCommand(CqdDataControl& control) override;
    void ApplyGroup(int32_t groupId) override;
    void ResetGroup(int32_t groupId) override;

    // --- Recording operations: each records an action (done at once) on the main kernel's history.
    // The action takes the shot over; the new shot's id, -1 when it could not be added.
    int32_t AddShot(std::unique_ptr<CqdShot> shot);
    void DeleteShot(int32_t shotId);
    void ChangeShotCamera(int32_t shotId, int32_t frame, const CqdCameraParameters& parameters);
    // An interactive change of the shots' cameras at the current frame: started here (nothing
    // changes yet), re-applied with every UpdatePendingCameraChange, and ended by EndCameraChange,
    // which records the whole change as one entry (or, with the record flag clear, keeps it
    // without an entry) or cancels it, restoring every shot. Update and End do nothing (false)
    // without a pending camera change.
    void ChangeShotCameras(const std::set<int32_t>& shotIds, bool record);
    bool UpdatePendingCameraChange(const CameraMap& parameters);
    bool EndCameraChange(bool commit);
    void ChangeOverlay(int32_t shotId, int32_t maskMode, const CqdString& maskPath);
    // The selected overlays of one kind become the other kind (2 and 3), in one undo group.
    void SwitchOverlayTypes();
    void ChangeFilmBack(int32_t deviceId, int32_t state, double width, double height);
    void ChangeFieldOfView(int32_t deviceId, int32_t state, double degrees);
    void ChangeDistortion(int32_t deviceId, int32_t state, double value);
    // Every selected shot, in one undo group.
    void ChangeTransformation(int32_t code);
    void ChangeShotTransformation(int32_t shotId, int32_t code);

    // --- Applying operations: what the actions call to put a state into the project.
    // Registers the shot (under a new id for -1, else under that id) and announces it; the id, or
    // -1 when the database refused it, in which case the shot stays with the caller.
    int32_t ApplyAddShot(std::unique_ptr<CqdShot>& shot, int32_t shotId);
    // Takes the shot out of the project and announces it; null when there is no such shot.
    std::unique_ptr<CqdShot> ReleaseShot(int32_t shotId);
    void ApplyShotCamera(int32_t shotId, int32_t frame, const CqdCameraParameters& parameters);
    void ApplyOverlay(int32_t shotId, int32_t maskMode, const CqdString& maskPath);
    void ApplyFilmBack(int32_t deviceId, int32_t state, double width, double height);
    void ApplyFieldOfView(int32_t deviceId, int32_t state, double degrees);
    void ApplyDistortion(int32_t deviceId, int32_t state, double value);
    void ApplyTransformation(int32_t shotId, int32_t code);

    // Opens the shot's images again; when the first frame cannot be read the user is asked for the
    // file (shot-not-found notifier) and the answer is opened. True when the shot has images.
    bool ReopenShotSource(CqdShot* shot);
    // True when there is no sequence or its first frame loads; otherwise asks for the file and
    // leaves the answer (empty without one) in the pattern, and answers false.
    bool CheckShotSource(CqdImageSequence* sequence, CqdString& pattern);
    // Reopens every shot and removes those whose images cannot be had from the project: from the
    // database, every stitch, the marker database and its id ranges. Not undoable.
    void RemoveShotsWithMissingImages();

    // The property-page state, for the owners of the pages.
    const CqdMatrix33& GetRotationBuffer() const { return m_rotation; }
    const CqdVect3<double>& GetPositionBuffer() const { return m_position; }
    bool IsMillimetres() const { return m_millimetres; }
    int32_t GetSelectedLocator() const { return m_selectedLocator; }

private:
    friend struct CshotKernelData;

    void Refresh(int32_t dataId) { RefreshData(dataId, kRefreshStandard); }
    void RefreshRange(int32_t first, int32_t last);
    void Prompt(int32_t messageId);

    // Selection: shot ids in selection order; the one selected shot (null unless exactly one);
    // the one selected camera device (null unless exactly one).
    std::vector<int32_t> SelectedShotIds();
    CqdShot* SingleSelectedShot();
    CqdCameraDevice* SingleSelectedDevice();
    // The shot's device (the one its camera names).
    CqdCameraDevice* DeviceOfShot(CqdShot& shot);
    // Removes every trace of the shot but the shot itself: stitch memberships and links, markers
    // and the feature-id range.
    void ForgetShot(int32_t shotId);

    // Edit buffers of the property pages.
    CqdMatrix33 m_rotation;
    CqdVect3<double> m_position{0, 0, 0};
    double m_principalPoint[2] = {0, 0};
    int32_t m_maskMode = 0;
    CqdString m_maskPath;
    bool m_millimetres = true;
    int32_t m_selectedLocator = -1;
    // The id the last ApplyAddShot gave, so that AddShot can answer it.
    int32_t m_lastAddedId = -1;
};
