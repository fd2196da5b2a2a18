// The application kernel (id block 6): what belongs to the program rather than to one shot or one
// stitch. It makes a new project (one camera device and one stitch) and loads one, completes every
// shot the project reader makes, adds image files as shots with their checks (same size, same
// pixel depth), progress and cancellation, and holds the project's 16-bit flag. By data id it
// serves the camera device seen through the first shot, the viewing camera of the selected stitch
// ("Stitching Camera") and the two template dialogs; its commands delete the selected shots and
// turn the view to the selected shot (Look At). Templates themselves: CmvkTemplates.cpp.
//
// It is one part of the composite kernel (CmvkKernel), which links it to the shot and mosaic
// kernels (SetKernels), routes the main kernel's load, new-project and shot callbacks to it, and
// implements the progress interface it reports to.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/CqdNotifier.h"
#include "core/CqdString.h"
#include "core/CqdSubKernel.h"
#include "geometry/CqdMatrix33.h"
#include "stitch/CqdComputationProgress_Itf.h"

class CmosKernel;
class CqdCameraDevice;
class CqdDataControl;
class CqdKernel;
class CqdShot;
class CqdStitch;
class CshotKernel;

// The "Create Template" dialog: a rig of up to seven rows of shots.
struct TemplateLayout {
    static constexpr int kMaxRows = 7;

    double focalLength = 40;  // millimetres
    double distortion = 0;
    // Pixels; held as doubles and served as integers by truncation.
    double imageWidth = 640;
    double imageHeight = 480;
    int32_t rowCount = 1;
    int32_t imageOrder = 0;     // 0 left to right, 1 right to left
    int32_t imageRotation = 0;  // 0 none, 1 90° CW, 2 90° CCW, 3 180°
    int32_t imagesPerRow[kMaxRows] = {1, 1, 1, 1, 1, 1, 1};
    double tiltPerRow[kMaxRows] = {0, 0, 0, 0, 0, 0, 0};  // degrees, positive up
};

// The "Template" dialog: a template and the first image of a new series give a new project.
struct TemplateFiles {
    CqdString templateFile;
    CqdString projectFile;
    CqdString imageFile;
    bool equalize = false;
    bool render = false;
};

// The ids of the shots a cancelled load undid, so that views drop what they hold for them.
class CmvkLoadAbortedNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 6000000;

    explicit CmvkLoadAbortedNotifier(std::set<int32_t> shotIds)
        : CqdNotifier(kTypeId, 0), m_shotIds(std::move(shotIds)) {}
    const std::set<int32_t>& GetShotIds() const { return m_shotIds; }

private:
    std::set<int32_t> m_shotIds;
};

class CmvkMerivaneKernel : public CqdSubKernel, public virtual CqdComputationProgress_Itf {
public:
    enum GroupId : int32_t { kLayoutGroup = 6000001, kTemplateFilesGroup = 6000002 };
    enum DataId : int32_t {
        kFilmBackWidthId = 6000005,
        kFilmBackHeightId = 6000006,
        kImageWidthId = 6000007,
        kImageHeightId = 6000008,
        kImageAspectId = 6000009,
        kFocalLengthId = 6000010,
        kFieldOfViewId = 6000011,
        kFocalStateId = 6000012,
        kDistortionId = 6000013,
        kDistortionStateId = 6000014,
        kStateListId = 6000015,
        kRotationXId = 6000017,
        kRotationYId = 6000018,
        kRotationZId = 6000019,
        kViewingAngleId = 6000020,
        kLayoutFocalId = 6000023,
        kLayoutDistortionId = 6000024,
        kLayoutWidthId = 6000025,
        kLayoutHeightId = 6000026,
        kRowCountId = 6000027,
        kRowCountListId = 6000028,
        kImageOrderId = 6000029,
        kImageOrderListId = 6000030,
        kImageRotationId = 6000031,
        kImageRotationListId = 6000032,
        kFirstRowImagesId = 6000033,
        kLastRowImagesId = 6000039,
        kFirstRowTiltId = 6000040,
        kLastRowTiltId = 6000046,
        kTotalImagesId = 6000047,
        kTemplateFileId = 6000050,
        kProjectFileId = 6000051,
        kImageFileId = 6000052,
        kEqualizeOptionId = 6000053,
        kRenderOptionId = 6000054,
    };
    enum CommandId : int32_t { kDeleteShotsCommand = 6000058, kLookAtCommand = 6000059 };

    CmvkMerivaneKernel();
    ~CmvkMerivaneKernel() override;

    // The two kernels it calls; set once by the composite kernel, not owned.
    void SetKernels(CshotKernel* shotKernel, CmosKernel* mosaicKernel);

    void RegisterIds() override;
    // The apply slot (SetData) refuses values out of range, and numbers that are not finite,
    // with a data-rejected notifier; the fill slot (GetData) serves the device ids only when the
    // project has a shot whose device exists, the stitching camera only with a selected stitch.
    void SetData(CqdDataControl& control) override;
    void GetData(CqdDataControl& control) override;
    void RunCommand(CqdDataControl& control) override;
    void UpdateCommand(CqdDataControl& control) override;
    // Groups 6000001 and 6000002: working copy to committed copy, and back.
    void ApplyGroup(int32_t groupId) override;
    void ResetGroup(int32_t groupId) override;

    bool IsClosePanoramaMode() const;
    bool IsNotClosePanoramaMode() const { return !IsClosePanoramaMode(); }
    // The stitch when exactly one is selected, else null.
    CqdStitch* GetSelectedStitch();
    // The camera device when exactly one is selected, else -1 (which finds the first device).
    int32_t GetSelectedCameraDeviceId();
    CqdCameraDevice* GetSelectedCameraDevice();
    // The stitching view's size in pixels; the viewing angle relates to its height.
    void SetViewSize(int32_t width, int32_t height);
    int32_t GetViewWidth() const { return m_viewWidth; }
    int32_t GetViewHeight() const { return m_viewHeight; }

    // Empties the project, then reads the file; on success the render settings are normalised.
    bool Load(const CqdString& path);
    // An empty project with its default camera device (36 x 24 mm, 54.43 degrees) and one stitch,
    // both selected, not modified; the 16-bit flag cleared.
    void NewProject();
    // After the view's camera changed: refreshes the stitching-camera ids, when the selected stitch
    // holds a shot. The project does not count as modified for it.
    void UpdateViewData();

    // One shot per file, in one undo group; a refused file is announced and skipped, a cancel
    // undoes every shot of the group and publishes a CmvkLoadAbortedNotifier with their ids.
    void AddImageFiles(const std::vector<CqdString>& paths, int32_t fieldMode, bool maskFlag);
    // The new shot's id; 0 when the file was refused; -1 when cancelled before the shot was
    // added; minus the shot's id when cancelled after it was added.
    int32_t AddImageFile(const CqdString& path, int32_t fieldMode, bool maskFlag);

    // Completes a shot the project reader made: finds its image files (through the main kernel),
    // sets its coefficient and level count, notes a 16-bit image (by its header: nothing is
    // decoded) and announces the shot. False when its images were not found.
    virtual bool OnShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                              const CqdString& storedImagePath);
    // The main kernel's pixel formats, then 7 and mask 8 for a shot without mask, 8 otherwise.
    virtual void SetShotPixelFormats(CqdShot* shot);
    // Whether images of 16 bits per channel may be used.
    virtual bool Is16Bit() { return m_16Bit; }

    // Resolution levels of an image: max(floor(log2(longer side / 700)), -2) + 3.
    static int32_t ComputeLevelCount(int32_t width, int32_t height);
    // Every shot's coefficient := the preference "MV-Equalization".
    void ApplyEqualizationPreference();
    // A rotation about the optical axis: 1 a quarter turn one way, 2 the other, 3 a half turn,
    // anything else the identity.
    static CqdMatrix33 GetImageRotationMatrix(int32_t code);

    // --- Templates (CmvkTemplates.cpp) ---------------------------------------------------------
    // The paths of the "Template" dialog, in both copies at once.
    void SetTemplateFile(const CqdString& path);
    void SetProjectFile(const CqdString& path);
    void SetImageFile(const CqdString& path);
    bool HasTemplateFiles() const;
    const TemplateFiles& GetTemplateFiles() const { return m_files; }
    const TemplateLayout& GetTemplateLayout() const { return m_layout; }
    // Binds the template's shots, in order, to the consecutive images of the series that starts
    // with the image file (up to five missing numbers are skipped before each shot) and writes
    // the project file, or the project for that path into the file `writeTo` when given (a
    // temporary that the project is loaded from). False after an error prompt; no file is written
    // then.
    bool ApplyTemplate(const CqdString& templatePath, const CqdString& projectPath, const CqdString& imagePath,
                       const CqdString& writeTo = CqdString());
    // The current project as a template: its camera infos, shots, frames and mosaic, without
    // images. The project keeps its name; the temporary project file made on the way is removed.
    bool SaveAsTemplate(const CqdString& templatePath);
    // A template for the committed rig layout. False without a prompt for a layout that is no rig
    // (its dialog refuses those); false after an error prompt with the writer's reason, kept as the
    // last error, when the file cannot be written.
    bool CreateTemplate(const CqdString& templatePath);

protected:
    void Set16Bit(bool flag) { m_16Bit = flag; }
    // The owner as the main kernel; null before attach.
    CqdKernel* MainKernel();

private:
    friend struct CmvkMerivaneKernelData;

    // The project's first shot and its device; false when either is missing.
    bool FirstShotAndDevice(CqdShot*& shot, CqdCameraDevice*& device);
    void Refresh(int32_t dataId);
    void Prompt(const CqdString& text);
    // A failed operation: the text kept as the last error and shown; false.
    bool ReportFailure(const CqdString& text);

    CshotKernel* m_shotKernel = nullptr;
    CmosKernel* m_mosaicKernel = nullptr;
    int32_t m_viewWidth = 0;
    int32_t m_viewHeight = 0;
    TemplateLayout m_layoutWorking;
    TemplateLayout m_layout;
    TemplateFiles m_filesWorking;
    TemplateFiles m_files;
    bool m_16Bit = false;
};
