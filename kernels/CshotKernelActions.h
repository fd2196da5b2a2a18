// The undoable changes the shot kernel makes: adding and deleting a shot, a shot's cameras (also as
// the pending action of a drag), its overlay settings and image transformation, and a camera
// device's film back, field of view and distortion. Each keeps what it needs to undo itself and
// calls the kernel's applying operations (CshotKernel::Apply...).
//
// A shot that is not registered in the project always belongs to exactly one action: the add
// action before its Do and after its Undo, the delete action after its Do and before its Undo; the
// action deletes it when it is itself deleted while it holds it. Undo and redo register the shot
// under its old id, so ids stay stable across the history.
#pragma once

#include <cstdint>
#include <memory>

#include "core/CqdAction.h"
#include "core/CqdString.h"
#include "kernels/CshotKernel.h"

class CqdShot;

class CshotKernelAction : public CqdAction {
public:
    // The kernel that makes the action; it outlives the history that holds the action.
    explicit CshotKernelAction(CshotKernel& kernel, int32_t nameId) : m_kernel(kernel) { SetNameId(nameId); }

protected:
    CshotKernel& Kernel() const { return m_kernel; }

private:
    CshotKernel& m_kernel;
};

// Base of the add and delete actions: the shot's id and, while it is out of the project, the shot.
class CshotAction : public CshotKernelAction {
public:
    CshotAction(CshotKernel& kernel, int32_t nameId, int32_t shotId, std::unique_ptr<CqdShot> shot);
    ~CshotAction() override;

    int32_t GetShotId() const { return m_shotId; }
    // Whether the action holds the shot (it is not registered).
    bool OwnsShot() const { return m_shot != nullptr; }

protected:
    // Registers the held shot under the action's id (a new one while it is -1).
    void Register();
    // Takes the shot back out of the project.
    void Release();

    int32_t m_shotId;
    std::unique_ptr<CqdShot> m_shot;
};

class CshotAddShotAction : public CshotAction {
public:
    CshotAddShotAction(CshotKernel& kernel, std::unique_ptr<CqdShot> shot);
    CqdString GetClassName() const override { return CqdString("CshotAddShotAction"); }
    void Do() override { Register(); }
    // A shot the project refused stays with the action, which leaves no history entry.
    int Complete(bool redo) override;
    void Undo() override { Release(); }
    void Redo() override { Register(); }
};

class CshotDeleteShotAction : public CshotAction {
public:
    CshotDeleteShotAction(CshotKernel& kernel, int32_t shotId);
    CqdString GetClassName() const override { return CqdString("CshotDeleteShotAction"); }
    void Do() override { Release(); }
    // Deleting a shot that is not there leaves no history entry.
    int Complete(bool redo) override;
    void Undo() override { Register(); }
    void Redo() override { Release(); }
};

class CshotChangeCameraAction : public CshotKernelAction {
public:
    CshotChangeCameraAction(CshotKernel& kernel, int32_t frame, CshotKernel::CameraMap parameters, bool record);
    CqdString GetClassName() const override { return CqdString("CshotChangeCameraAction"); }
    // Saves every shot's parameters at the frame.
    void Prepare(bool redo) override;
    void Do() override;
    // Announces the end of the change; recorded, or discarded when the record flag is clear.
    int Complete(bool redo) override;
    void Undo() override;
    void Redo() override { Do(); }

    // The parameters the next Do applies (the next step of a drag).
    void SetParameters(CshotKernel::CameraMap parameters) { m_new = std::move(parameters); }
    bool GetRecordFlag() const { return m_record; }

private:
    int32_t m_frame;
    bool m_record;
    CshotKernel::CameraMap m_new;
    CshotKernel::CameraMap m_old;
};

class CshotChangeOverlayAction : public CshotKernelAction {
public:
    CshotChangeOverlayAction(CshotKernel& kernel, int32_t shotId, int32_t maskMode, CqdString maskPath);
    CqdString GetClassName() const override { return CqdString("CshotChangeOverlayAction"); }
    void Prepare(bool redo) override;
    void Do() override;
    void Undo() override;
    void Redo() override { Do(); }

private:
    int32_t m_shotId;
    int32_t m_newMode;
    CqdString m_newPath;
    int32_t m_oldMode = 0;
    CqdString m_oldPath;
};

// Base of the three camera-device changes: one state and up to two values, before and after.
class CshotDeviceAction : public CshotKernelAction {
public:
    CshotDeviceAction(CshotKernel& kernel, int32_t nameId, int32_t deviceId, int32_t state, double first,
                      double second);
    // Saves the device's state and values when the device exists.
    void Prepare(bool redo) override;
    void Do() override { Apply(m_newState, m_new[0], m_new[1]); }
    // Nothing was saved for a device that did not exist: nothing to restore.
    void Undo() override {
        if (m_saved) Apply(m_oldState, m_old[0], m_old[1]);
    }

protected:
    // The device's state and values, false when it does not exist.
    virtual bool Read(int32_t& state, double& first, double& second) = 0;
    virtual void Apply(int32_t state, double first, double second) = 0;

    int32_t m_deviceId;

private:
    int32_t m_newState;
    double m_new[2];
    int32_t m_oldState = 0;
    double m_old[2] = {0, 0};
    bool m_saved = false;
};

class CshotChangeFilmBackInfoAction : public CshotDeviceAction {
public:
    CshotChangeFilmBackInfoAction(CshotKernel& kernel, int32_t deviceId, int32_t state, double width, double height);
    CqdString GetClassName() const override { return CqdString("CshotChangeFilmBackInfoAction"); }

protected:
    bool Read(int32_t& state, double& width, double& height) override;
    void Apply(int32_t state, double width, double height) override;
};

class CshotChangeFocalInfoAction : public CshotDeviceAction {
public:
    CshotChangeFocalInfoAction(CshotKernel& kernel, int32_t deviceId, int32_t state, double degrees);
    CqdString GetClassName() const override { return CqdString("CshotChangeFocalInfoAction"); }

protected:
    bool Read(int32_t& state, double& degrees, double& unused) override;
    void Apply(int32_t state, double degrees, double unused) override;
};

class CshotChangeDistoInfoAction : public CshotDeviceAction {
public:
    CshotChangeDistoInfoAction(CshotKernel& kernel, int32_t deviceId, int32_t state, double value);
    CqdString GetClassName() const override { return CqdString("CshotChangeDistoInfoAction"); }

protected:
    bool Read(int32_t& state, double& value, double& unused) override;
    void Apply(int32_t state, double value, double unused) override;
};

class CshotChangeTransformationAction : public CshotKernelAction {
public:
    CshotChangeTransformationAction(CshotKernel& kernel, int32_t shotId, int32_t code);
    CqdString GetClassName() const override { return CqdString("CshotChangeTransformationAction"); }
    void Prepare(bool redo) override;
    void Do() override;
    void Undo() override;
    void Redo() override { Do(); }

private:
    int32_t m_shotId;
    int32_t m_newCode;
    int32_t m_oldCode = 0;
};
