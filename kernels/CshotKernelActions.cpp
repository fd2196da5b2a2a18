/*
 * Carries out the shot kernel's edits as steps that can be taken back. For an edit of existing
 * data, Prepare reads the current state from the database, and the new or old state then goes to
 * the project through the kernel's Apply functions. Prepare therefore has to run before the
 * change, or the saved state would already be the new one. Adding and deleting instead move the
 * shot itself between project and action, so whichever side holds it owns it. Shots and devices
 * are named by id and looked up again when needed, not kept as pointers.
 */
#include "kernels/CshotKernelActions.h"

#include "core/CqdPublisher.h"
#include "kernels/CqdShotNotifier.h"
#include "project/CqdCameraDevice.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"

namespace {

// Passed to the base constructor as name ids. The same numbers occur in the kernel's enums with
// other meanings: 4000006 is also kMaskGroup and 4000012 is also kTransformationId.
constexpr int32_t kAddImageName = 4000006;
constexpr int32_t kDeleteImageName = 4000007;
constexpr int32_t kCameraChangeName = 4000008;
constexpr int32_t kFilmBackChangeName = 4000009;
constexpr int32_t kFocalChangeName = 4000010;
constexpr int32_t kDistortionChangeName = 4000011;
constexpr int32_t kOverlayChangeName = 4000012;
constexpr int32_t kCshotKernelActionsTransformationChangeName = 4000013;

}  // namespace

// ---- adding and deleting shots ----

CshotAction::CshotAction(CshotKernel& kernel, int32_t nameId, int32_t shotId, std::unique_ptr<CqdShot> shot)
    : CshotKernelAction(kernel, nameId), m_shotId(shotId), m_shot(std::move(shot)) {}

// Defined here, where CqdShot is a complete type, because the unique_ptr member deletes a shot the
// action still holds.
CshotAction::~CshotAction() = default;

// Hands the held shot to the project; with none held there is nothing to do. ApplyAddShot takes
// the pointer by reference, so a refused shot stays in m_shot.
void CshotAction::Register() {
    if (!m_shot) return;
    const int32_t id = Kernel().ApplyAddShot(m_shot, m_shotId);
    // Keeps the id for later rounds: a shot added with -1 that receives 7 is released as 7 and
    // registered again as 7, so other actions naming 7 still find it. A refusal leaves the earlier
    // id in place.
    if (id != -1) m_shotId = id;
}

void CshotAction::Release() {
    // An id of -1 would stand for the project's first shot: never take another shot than ours.
    if (m_shot || m_shotId == -1) return;
    m_shot = Kernel().ReleaseShot(m_shotId);
}

CshotAddShotAction::CshotAddShotAction(CshotKernel& kernel, std::unique_ptr<CqdShot> shot)
    : CshotAction(kernel, kAddImageName, -1, std::move(shot)) {}

// Still owning the shot here means the database refused it, so there is no addition to undo.
int CshotAddShotAction::Complete(bool) { return OwnsShot() ? kCompleteDiscard : kCompleteRecord; }

CshotDeleteShotAction::CshotDeleteShotAction(CshotKernel& kernel, int32_t shotId)
    : CshotAction(kernel, kDeleteImageName, shotId, nullptr) {}

// The reverse of adding: only a shot that was really taken out can be put back, so an unknown id
// leaves no entry.
int CshotDeleteShotAction::Complete(bool) { return OwnsShot() ? kCompleteRecord : kCompleteDiscard; }

// ---- cameras ----

CshotChangeCameraAction::CshotChangeCameraAction(CshotKernel& kernel, int32_t frame, CshotKernel::CameraMap parameters,
                                                 bool record)
    : CshotKernelAction(kernel, kCameraChangeName), m_frame(frame), m_record(record), m_new(std::move(parameters)) {}

// Saves the cameras at m_frame for the shots about to change. A shot that is missing or yields no
// parameters gets no entry, and Undo then leaves it alone.
void CshotChangeCameraAction::Prepare(bool) {
    // Needed if Prepare runs again, since emplace would not replace an older entry for the same
    // shot.
    m_old.clear();
    CqdDatabase* database = Kernel().GetDatabase();
    if (!database) return;
    for (const auto& [id, parameters] : m_new) {
        CqdShot* shot = database->FindShot(id);
        CqdCameraParameters old;
        if (shot && shot->GetCamera().GetParameters(old, m_frame)) m_old.emplace(id, old);
    }
}

void CshotChangeCameraAction::Do() {
    for (const auto& [id, parameters] : m_new) Kernel().ApplyShotCamera(id, m_frame, parameters);
}

// Publishes one notifier for the whole set of shots, whether or not the change is recorded. A
// discarded action leaves the cameras as Do set them.
int CshotChangeCameraAction::Complete(bool) {
    CqdShotCameraChangeNotifier changed(true);
    CqdPublisher::Publish(changed);
    return m_record ? kCompleteRecord : kCompleteDiscard;
}

void CshotChangeCameraAction::Undo() {
    for (const auto& [id, parameters] : m_old) Kernel().ApplyShotCamera(id, m_frame, parameters);
}

// ---- overlay ----

CshotChangeOverlayAction::CshotChangeOverlayAction(CshotKernel& kernel, int32_t shotId, int32_t maskMode,
                                                   CqdString maskPath)
    : CshotKernelAction(kernel, kOverlayChangeName),
      m_shotId(shotId),
      m_newMode(maskMode),
      m_newPath(std::move(maskPath)) {}

// Mode and path are saved together because ApplyOverlay writes both at once.
void CshotChangeOverlayAction::Prepare(bool) {
    CqdDatabase* database = Kernel().GetDatabase();
    if (CqdShot* shot = database ? database->FindShot(m_shotId) : nullptr) {
        m_oldMode = shot->GetMaskMode();
        m_oldPath = shot->GetMaskPattern();
    }
}

void CshotChangeOverlayAction::Do() { Kernel().ApplyOverlay(m_shotId, m_newMode, m_newPath); }

void CshotChangeOverlayAction::Undo() { Kernel().ApplyOverlay(m_shotId, m_oldMode, m_oldPath); }

// ---- camera devices ----

CshotDeviceAction::CshotDeviceAction(CshotKernel& kernel, int32_t nameId, int32_t deviceId, int32_t state, double first,
                                     double second)
    : CshotKernelAction(kernel, nameId), m_deviceId(deviceId), m_newState(state), m_new{first, second} {}

// The derived class's Read fills the old values, and m_saved tells whether the device was found
// and they are real. For a film back, 36 by 24 is held as m_new {36, 24}, with the previous width
// and height in m_old in the same order.
void CshotDeviceAction::Prepare(bool) { m_saved = Read(m_oldState, m_old[0], m_old[1]); }

namespace {

// Null without a database or when the id is unknown; each Read checks for this before touching the
// device.
CqdCameraDevice* FindDevice(CshotKernel& kernel, int32_t deviceId) {
    CqdDatabase* database = kernel.GetDatabase();
    return database ? database->FindCameraDevice(deviceId) : nullptr;
}

}  // namespace

CshotChangeFilmBackInfoAction::CshotChangeFilmBackInfoAction(CshotKernel& kernel, int32_t deviceId, int32_t state,
                                                             double width, double height)
    : CshotDeviceAction(kernel, kFilmBackChangeName, deviceId, state, width, height) {}

bool CshotChangeFilmBackInfoAction::Read(int32_t& state, double& width, double& height) {
    const CqdCameraDevice* device = FindDevice(Kernel(), m_deviceId);
    if (!device) return false;
    state = device->GetFilmBackState();
    width = device->GetFilmBackWidth();
    height = device->GetFilmBackHeight();
    return true;
}

void CshotChangeFilmBackInfoAction::Apply(int32_t state, double width, double height) {
    Kernel().ApplyFilmBack(m_deviceId, state, width, height);
}

CshotChangeFocalInfoAction::CshotChangeFocalInfoAction(CshotKernel& kernel, int32_t deviceId, int32_t state,
                                                       double degrees)
    : CshotDeviceAction(kernel, kFocalChangeName, deviceId, state, degrees, 0) {}

// A field of view has one value, so the second slot is left untouched here, is 0 in the new state
// and is ignored by Apply.
bool CshotChangeFocalInfoAction::Read(int32_t& state, double& degrees, double&) {
    const CqdCameraDevice* device = FindDevice(Kernel(), m_deviceId);
    if (!device) return false;
    state = device->GetFieldOfViewState();
    degrees = device->GetFieldOfView();
    return true;
}

void CshotChangeFocalInfoAction::Apply(int32_t state, double degrees, double) {
    Kernel().ApplyFieldOfView(m_deviceId, state, degrees);
}

CshotChangeDistoInfoAction::CshotChangeDistoInfoAction(CshotKernel& kernel, int32_t deviceId, int32_t state,
                                                       double value)
    : CshotDeviceAction(kernel, kDistortionChangeName, deviceId, state, value, 0) {}

// Uses only the first value slot, like the field of view.
bool CshotChangeDistoInfoAction::Read(int32_t& state, double& value, double&) {
    const CqdCameraDevice* device = FindDevice(Kernel(), m_deviceId);
    if (!device) return false;
    state = device->GetDistortionState();
    value = device->GetDistortion();
    return true;
}

void CshotChangeDistoInfoAction::Apply(int32_t state, double value, double) {
    Kernel().ApplyDistortion(m_deviceId, state, value);
}

// ---- image transformation ----

CshotChangeTransformationAction::CshotChangeTransformationAction(CshotKernel& kernel, int32_t shotId, int32_t code)
    : CshotKernelAction(kernel, kCshotKernelActionsTransformationChangeName), m_shotId(shotId), m_newCode(code) {}

// The transformation code is what the shot returns from GetViewUp, and Undo passes that same code
// back to ApplyTransformation.
void CshotChangeTransformationAction::Prepare(bool) {
    CqdDatabase* database = Kernel().GetDatabase();
    if (CqdShot* shot = database ? database->FindShot(m_shotId) : nullptr) m_oldCode = shot->GetViewUp();
}

void CshotChangeTransformationAction::Do() { Kernel().ApplyTransformation(m_shotId, m_newCode); }

void CshotChangeTransformationAction::Undo() { Kernel().ApplyTransformation(m_shotId, m_oldCode); }
