// The project file writer. The whole document is built in memory first; only a complete document
// is saved, through a temporary file beside the target that replaces it once every byte is on disk.
// A save that fails for any reason leaves the old project file as it was and names the cause.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/CqdPath.h"
#include "core/CxmlFormatter.h"
#include "project/CqdDatabase.h"
#include "project/CqdMeshFactory.h"
#include "project/CqdProjectFile.h"
#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlLocator.h"
#include "qdml/CqdmlLuminanceTable.h"
#include "qdml/CqdmlMarker.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlReferenceSystem.h"
#include "qdml/CqdmlShot.h"
#include "qdml/QdmlEnumerations.h"

namespace {

constexpr int kFileAxisX = 0;
constexpr int kFileAxisY = 1;
constexpr int kFileAxisZ = 2;
constexpr int kProjectFileWriterMarkerKindOutsideRange = 6;  // "m"
constexpr int kFileInterlaceEven = 1;
constexpr int kFileInterlaceOdd = 2;
constexpr int kFileFaceNamingNumbered = 0;
constexpr int kFileFaceNamingLettered = 1;
constexpr int kProjectFileWriterLutEntries = 256;
constexpr int kFileStateC = 1;
constexpr int kFileStateV = 2;
// The marker sets of the automatic feature search: coarse points, at the shot's coarsest
// resolution level, and fine points.
constexpr int32_t kCoarseSet = 0;
constexpr int32_t kFineSet = 4;

// The "rl" of a shot's coarse points: its coarsest resolution level.
uint32_t CoarseLevel(const CqdShot& shot) { return static_cast<uint32_t>(std::max(shot.GetLevelCount() - 1, 0)); }

// How a message names an element: by the name the user sees, or by its number when it has none.
std::string Called(const char* kind, const CqdString& name, int32_t id) {
    const std::string text = name.GetMultiByte();
    if (text.empty()) return std::string(kind) + " " + std::to_string(ProjectFileSerial(id));
    return std::string(kind) + " \"" + text + "\"";
}

// A field of view as a reader takes it back: within (0, 180) degrees once printed with six
// digits (a value closer to 180 than 0.0005 would print as "180"); none for a focal length that
// has no field of view (0, negative, not a number).
std::optional<double> FileFieldOfView(double degrees) {
    if (!std::isfinite(degrees) || !(degrees > 0.0)) return std::nullopt;
    return std::min(degrees, 179.999);
}

std::optional<double> FileFieldOfView(double focal, double width) {
    return FileFieldOfView(QdmlFovXFromFocalLength(focal, width));
}

void SetAngles(CqdmlRotation& element, const CqdVect3<double>& angles) {
    element.SetX(angles.x);
    element.SetY(angles.y);
    element.SetZ(angles.z);
    // A frame read without "R" keeps the rotation it had, so zero angles are written too.
    element.SetKeptAtZero(true);
}

void SetCentre(CqdmlTranslation& element, const CqdVect3<double>& centre) {
    element.SetX(centre.x);
    element.SetY(centre.y);
    element.SetZ(centre.z);
}

// The 256 bytes of an equalisation table of any length: a longer table (16-bit images) is
// sampled evenly and scaled to 0..255, never cut to its low bytes.
void WriteTable(CqdmlLuminanceTable& element, const CqdEqualizationFunction& table) {
    const int32_t count = table.GetCount();
    const double step = count > 1 ? (count - 1) / 255.0 : 0.0;
    const double scale = count > 1 ? 255.0 / (count - 1) : 1.0;
    for (int i = 0; i < kProjectFileWriterLutEntries; ++i) {
        const int32_t index = std::min<int32_t>(static_cast<int32_t>(std::lround(i * step)), count - 1);
        const double value = std::round(table[index] * scale);
        element.AddValue(static_cast<uint8_t>(std::clamp(value, 0.0, 255.0)));
    }
}

class ProjectWriter {
public:
    ProjectWriter(CqdDatabase& database, CqdmlProject& root, const CqdString& path)
        : m_db(database), m_root(root), m_path(path) {}

    // False, with Error telling why, when an element cannot be written.
    bool Build();
    const std::string& Error() const { return m_error; }

private:
    bool Fail(std::string text) {
        m_error = std::move(text);
        return false;
    }
    // A value the reader would refuse fails the save, naming the element and the value to change
    // (as the property sheet calls it), so that the user can mend it and save.
    bool Refuse(const std::string& element, const char* value, double number, const char* rule) {
        const std::string text = std::isnan(number) ? "nan" : CxmlFormatter::FormatDouble(number, 0);
        return Fail(element + ": its " + value + " is " + text + "; it must be " + rule);
    }
    bool Finite(const std::string& element, const char* value, double number) {
        return std::isfinite(number) || Refuse(element, value, number, "a number");
    }
    bool Finite(const std::string& element, const char* value, const CqdVect3<double>& v) {
        return Finite(element, value, v.x) && Finite(element, value, v.y) && Finite(element, value, v.z);
    }
    bool WriteLocator(const CqdLocator& locator);
    void WriteReferenceSystem(const CqdMonoCalibrationManip& manip);
    bool WriteCameraInfo(const CqdCameraDevice& device);
    bool WriteShot(CqdShot& shot);
    void WriteImagePlane(CqdShot& shot, CqdmlImagePlane& plane);
    // False when the shot has no marker of that set and frame (and none is written) unless kept.
    bool WriteImageFrame(CqdShot& shot, CqdmlImagePlane& plane, int32_t set, int32_t frame, int face, bool kept);
    bool WriteMosaic(CqdStitch& stitch);
    bool WriteMosaicCamera(CqdStitch& stitch, CqdmlMosaic& element);
    void WritePanorama(CqdmlMosaic& element);

    CqdDatabase& m_db;
    CqdmlProject& m_root;
    const CqdString m_path;
    std::string m_error;
};

bool ProjectWriter::Build() {
    for (auto it = m_db.GetLocatorIterator(); !it.IsDone(); it.Next())
        if (!WriteLocator(*it.GetValue())) return false;
    for (auto it = m_db.GetMonoCalibrationManipIterator(); !it.IsDone(); it.Next()) {
        WriteReferenceSystem(*it.GetValue());
        m_root.SetReferenceSystemId(ProjectFileSerial(it.GetKey()));
    }
    for (auto it = m_db.GetCameraDeviceIterator(); !it.IsDone(); it.Next())
        if (!WriteCameraInfo(*it.GetValue())) return false;
    for (auto it = m_db.GetShotIterator(); !it.IsDone(); it.Next())
        if (!WriteShot(*it.GetValue())) return false;
    for (auto it = m_db.GetStitchIterator(); !it.IsDone(); it.Next())
        if (!WriteMosaic(*it.GetValue())) return false;
    // Materials and scene objects are written by the scene library's own part of the writer.
    return true;
}

bool ProjectWriter::WriteLocator(const CqdLocator& locator) {
    if (locator.HasPosition() &&
        !Finite(Called("locator", locator.GetName(), locator.GetElementId()), "position", locator.GetPosition()))
        return false;
    CqdmlLocator& element = *m_root.NewLocator();
    element.SetId(ProjectFileSerial(locator.GetElementId()));
    element.SetName(locator.GetName().GetMultiByte());
    const int32_t kind = locator.GetKind();
    element.SetUse(kind >= 0 && kind <= 3 ? kind : 4);
    if (locator.HasPosition()) {
        CqdmlPosition& p = *element.NewPosition();
        p.SetX(locator.GetPosition().x);
        p.SetY(locator.GetPosition().y);
        p.SetZ(locator.GetPosition().z);
    }
    if (locator.HasColor()) {
        CqdmlColor& c = *element.NewColor();
        c.SetRed(locator.GetColor().r);
        c.SetGreen(locator.GetColor().g);
        c.SetBlue(locator.GetColor().b);
    }
    return true;
}

void ProjectWriter::WriteReferenceSystem(const CqdMonoCalibrationManip& manip) {
    int32_t locators[CqdMonoCalibrationManip::kLocatorCount];
    manip.GetLocators(locators);
    CqdmlReferenceSystem& element = *m_root.NewReferenceSystem();
    element.SetId(ProjectFileSerial(manip.GetElementId()));
    element.SetName(manip.GetName().GetMultiByte());
    element.SetLocator0Id(ProjectFileSerial(locators[0]));
    auto axis = [&element](int which, int32_t first, int32_t second) {
        CqdmlReferenceAxis& a = *element.NewReferenceAxis();
        a.SetAxis(which);
        a.SetLocator1Id(ProjectFileSerial(first));
        a.SetLocator2Id(ProjectFileSerial(second));
    };
    axis(kFileAxisX, locators[1], 0);
    axis(kFileAxisY, locators[2], 0);
    axis(kFileAxisZ, locators[3], 0);
    axis(kFileAxisX, locators[4], locators[5]);
}

bool ProjectWriter::WriteCameraInfo(const CqdCameraDevice& device) {
    const std::string name = Called("camera device", device.GetName(), device.GetElementId());
    const std::optional<double> fov = FileFieldOfView(device.GetFieldOfView());
    if (!fov) return Refuse(name, "field of view", device.GetFieldOfView(), "between 0 and 180 degrees");
    double x = 0.0, y = 0.0;
    device.GetPrincipalPoint(x, y);
    if (!Finite(name, "film back width", device.GetFilmBackWidth()) ||
        !Finite(name, "film back height", device.GetFilmBackHeight()) ||
        !Finite(name, "distortion", device.GetDistortion()) || !Finite(name, "principal point", x) ||
        !Finite(name, "principal point", y))
        return false;
    CqdmlCameraInfo& element = *m_root.NewCameraInfo();
    element.SetId(ProjectFileSerial(device.GetElementId()));
    element.SetName(device.GetName().GetMultiByte());
    element.SetImageWidth(static_cast<uint32_t>(std::max(device.GetSensorWidth(), 0)));
    element.SetImageHeight(static_cast<uint32_t>(std::max(device.GetSensorHeight(), 0)));
    element.SetFilmBackState(CameraStateToFile(device.GetFilmBackState()));
    element.SetFilmBackWidth(device.GetFilmBackWidth());
    element.SetFilmBackHeight(device.GetFilmBackHeight());
    element.SetFovState(CameraStateToFile(device.GetFieldOfViewState()));
    element.SetFovX(*fov);
    element.SetDistortionState(CameraStateToFile(device.GetDistortionState()));
    element.SetRadialDistortion(device.GetDistortion());
    element.SetPrincipalPointState(CameraStateToFile(device.GetPrincipalPointState()));
    element.SetPrincipalPointX(x);
    element.SetPrincipalPointY(1.0 - y);

    // With a stitch, every camera information tells what the stitch found: the first shot's size,
    // the stitch's focal length as a field of view, and its distortion.
    auto stitches = m_db.GetStitchIterator();
    if (stitches.IsDone()) return true;
    CqdStitch& stitch = *stitches.GetValue();
    if (auto shots = m_db.GetShotIterator(); !shots.IsDone()) {
        element.SetImageWidth(static_cast<uint32_t>(std::max(shots.GetValue()->GetWidth(), 0)));
        element.SetImageHeight(static_cast<uint32_t>(std::max(shots.GetValue()->GetHeight(), 0)));
    }
    // A parameter the stitch holds fixed is "c", one it may still change "v".
    element.SetFovState(stitch.GetFocalState() == 0 ? kFileStateV : kFileStateC);
    // A stitch without a focal length leaves the device's field of view.
    if (const auto stitchFov = FileFieldOfView(stitch.GetFocal(), element.GetImageWidth())) element.SetFovX(*stitchFov);
    element.SetDistortionState(stitch.GetDistortionState() == 0 ? kFileStateV : kFileStateC);
    if (!Finite(Called("stitch", stitch.GetName(), stitch.GetElementId()), "distortion", stitch.GetDistortion()))
        return false;
    element.SetRadialDistortion(stitch.GetDistortion());
    return true;
}

bool ProjectWriter::WriteShot(CqdShot& shot) {
    const uint32_t serial = ProjectFileSerial(shot.GetElementId());
    const std::string name = Called("shot", shot.GetName(), shot.GetElementId());
    const int32_t w = shot.GetWidth();
    const int32_t h = shot.GetHeight();
    // Every camera value is stored relative to the image size.
    if (w <= 0 || h <= 0)
        return Fail(name + ": its image size is " + std::to_string(w) + " x " + std::to_string(h) +
                    "; width and height must be above 0");
    CqdCamera& camera = shot.GetCamera();
    double focal = 0.0, distortion = 0.0, aspect = 0.0, ppx = 0.0, ppy = 0.0;
    uint8_t cf = 0;
    CqdVect3<double> centre;
    CqdMatrix33 rotation;
    if (!camera.GetFocal(focal, 0) || !camera.GetAspect(aspect, 0) || !camera.GetDistortion(distortion, 0) ||
        !camera.GetCfFlag(cf, 0) || !camera.GetPrincipalPoint(ppx, ppy, 0) || !camera.GetPosition(centre, 0) ||
        !camera.GetRotation(rotation, 0))
        return Fail(name + " has no camera for its first frame");
    const std::optional<double> fov = FileFieldOfView(focal, w);
    if (!(focal > 0.0) || !fov) return Refuse(name, "focal length", focal, "a number above 0");
    if (!Finite(name, "pixel aspect", aspect) || !Finite(name, "distortion", distortion) ||
        !Finite(name, "principal point", ppx) || !Finite(name, "principal point", ppy) ||
        !Finite(name, "camera center", centre))
        return false;
    const CqdVect3<double> angles = ProjectAnglesFromRotation(rotation);
    if (!Finite(name, "rotation", angles)) return false;

    CqdmlShot& element = *m_root.NewShot();
    element.SetId(serial);
    element.SetName(shot.GetName().GetMultiByte());
    element.SetCameraInfoId(ProjectFileSerial(camera.GetDeviceId()));
    element.SetWidth(static_cast<uint32_t>(w));
    element.SetHeight(static_cast<uint32_t>(h));
    element.SetImageRotation(ViewUpToFile(shot.GetViewUp()));
    element.SetTf(shot.GetTfFlag());
    element.SetZ(shot.GetZ());
    element.SetRow(shot.GetStripPosition().x);
    element.SetColumn(shot.GetStripPosition().y);

    CqdmlCameraFrame& frame = *element.NewCameraFrame();
    frame.SetFovX(*fov);
    frame.SetPixelRatio(aspect);
    frame.SetRadialDistortion(distortion);
    frame.SetCfFlag(cf != 0);
    frame.SetPrincipalPointX(ppx / w);
    frame.SetPrincipalPointY(1.0 - ppy / h);
    SetCentre(*frame.NewTranslation(), centre);
    SetAngles(*frame.NewRotation(), angles);

    WriteImagePlane(shot, *element.NewImagePlane());
    return true;
}

void ProjectWriter::WriteImagePlane(CqdShot& shot, CqdmlImagePlane& plane) {
    plane.SetProjection(SourceKindToFile(shot.GetSourceKind()));
    plane.SetImagePath(CqdMakeRelativePath(shot.GetPattern(), m_path).GetMultiByte());
    const int32_t mode = shot.GetFieldMode();
    plane.SetInterlaceMode(mode == 1 ? kFileInterlaceEven : mode == 2 ? kFileInterlaceOdd : 0);

    // Coarse points of a shot with one resolution level go without "rl", which is what fine
    // points go without: they are told apart by the fine frame of the same picture that follows
    // them, so that frame is written even when it holds no point.
    const bool coarse = WriteImageFrame(shot, plane, kCoarseSet, 0, 0, false);
    const bool fineFollows = coarse && CoarseLevel(shot) == 0;
    if (shot.GetSourceKind() == kCubeSource) {
        for (int32_t face = 0; face < 6; ++face)
            WriteImageFrame(shot, plane, kFineSet, face, FileFaceFromFrameIndex(face), face == 0 && fineFollows);
    } else {
        WriteImageFrame(shot, plane, kFineSet, 0, 0, fineFollows);
    }

    if (const CqdEqualizationFunction* table = shot.GetEqualizationFunction(); table && table->HasValues()) {
        CqdmlLuminanceTable& lut = *plane.NewLuminanceTable();
        lut.SetCoefficient(shot.GetCoefficient());
        WriteTable(lut, *table);
    }
}

bool ProjectWriter::WriteImageFrame(CqdShot& shot, CqdmlImagePlane& plane, int32_t set, int32_t frame, int face,
                                    bool kept) {
    CqdMarkerDatabase& markers = m_db.GetMarkerDatabase();
    const int32_t shotId = shot.GetElementId();
    CqdMarkerCursor cursor = markers.GetCursor(set, frame, shotId, 0);
    if (!cursor.IsValid() && !kept) return false;
    int32_t first = 0, last = 0;
    const bool hasRange = markers.GetShotIdRange(shotId, first, last);
    CqdmlImageFrame& element = *plane.NewImageFrame();
    element.SetFace(face);
    if (set == kCoarseSet) element.SetRl(CoarseLevel(shot));
    const double h = shot.GetHeight();
    for (; cursor.IsValid(); cursor.Next()) {
        const int32_t id = cursor.GetKey(kMarkerIdKey);
        const CqdMarker& marker = cursor.GetValue();
        CqdmlMarker& m = *element.NewMarker();
        m.SetId(ProjectFileSerial(id));
        m.SetX(marker.x);
        m.SetY(h - marker.y);
        const uint32_t key = static_cast<uint32_t>(id);
        if (!hasRange || key < static_cast<uint32_t>(first) || key > static_cast<uint32_t>(last))
            m.SetKind(kProjectFileWriterMarkerKindOutsideRange);
    }
    return true;
}

bool ProjectWriter::WriteMosaic(CqdStitch& stitch) {
    CqdmlMosaic& element = *m_root.NewMosaic();
    element.SetName(stitch.GetName().GetMultiByte());
    for (const auto& [id, shot] : stitch.GetMembers()) element.AddShotId(static_cast<int32_t>(ProjectFileSerial(id)));
    for (const auto& [id, shot] : stitch.GetMembers()) {
        if (shot->GetStitchIndex() == 0) continue;
        auto entry = stitch.GetLinks().find(id);
        bool linked = false;
        bool written = false;
        if (entry != stitch.GetLinks().end()) {
            for (const auto& [other, flag] : entry->second) {
                if (!flag) continue;
                linked = true;
                if (other <= id) continue;
                CqdmlStitching& link = *element.NewStitching();
                link.SetFirstShotId(ProjectFileSerial(id));
                link.SetSecondShotId(ProjectFileSerial(other));
                written = true;
            }
        }
        // A placed shot matched with nothing is stored alone; one linked only to itself or to
        // shots written before it needs nothing more.
        if (!linked && !written) element.NewStitching()->SetFirstShotId(ProjectFileSerial(id));
    }

    if (!WriteMosaicCamera(stitch, element)) return false;

    WritePanorama(element);
    return true;
}

bool ProjectWriter::WriteMosaicCamera(CqdStitch& stitch, CqdmlMosaic& element) {
    // A reader fills the stitch's camera from the first camera information, so a project without
    // one stores no camera for its stitch: such a file could not be opened again.
    if (m_root.GetCameraInfoCount() == 0) return true;
    CqdCameraParameters& camera = stitch.GetViewingCamera();
    const std::string name = Called("stitch", stitch.GetName(), stitch.GetElementId());
    const CqdVect3<double> angles = ProjectAnglesFromRotation(camera.rotation);
    if (!Finite(name, "viewing camera's distortion", camera.distortion) ||
        !Finite(name, "viewing camera's center", camera.centre) || !Finite(name, "viewing camera's rotation", angles))
        return false;
    CqdmlCameraFrame& frame = *element.NewCameraFrame();
    // Without a field of view a reader keeps the camera's own focal length.
    if (m_root.GetShotCount() > 0)
        if (const auto fov = FileFieldOfView(camera.focal, m_root.GetShot(0)->GetWidth())) frame.SetFovX(*fov);
    frame.SetRadialDistortion(camera.distortion);
    SetCentre(*frame.NewTranslation(), camera.centre);
    SetAngles(*frame.NewRotation(), angles);
    return true;
}

void ProjectWriter::WritePanorama(CqdmlMosaic& element) {
    const CqdMerivaneRenderParams& params = m_db.GetRenderParams();
    CqdmlPanorama& pan = *element.NewPanorama();
    pan.SetFormat(ExportTypeToFile(params.exportType));
    pan.SetImageFormat(ImageFormatToFile(params.imageFormat));
    const CqdString output = params.outputDirectory + params.outputName;
    if (!output.IsEmpty()) pan.SetPath(CqdMakeRelativePath(output, m_path).GetMultiByte());
    pan.SetFx(params.addExtension);
    pan.SetCubeFaceNaming(params.faceNaming == 1 ? kFileFaceNamingNumbered : kFileFaceNamingLettered);
    pan.SetWidth(static_cast<uint32_t>(std::max(params.outputWidth, 0)));
    pan.SetHeight(static_cast<uint32_t>(std::max(params.outputHeight, 0)));
    pan.SetCam(params.writeCameraFile);
}

}  // namespace

CqdString CqdDatabase::GetWriterText() const {
    const int32_t* v = m_writerVersion;
    std::string text = m_writerName.GetMultiByte();
    // Appended piece by piece: "." + std::to_string(...) trips a false overlap warning in g++ 12.
    const auto part = [&text](char separator, int32_t number) {
        text += separator;
        text += std::to_string(number);
    };
    if (v[0] || v[1] || v[2] || v[3]) {
        part(' ', v[0]);
        part('.', v[1]);
    }
    if (v[2] || v[3]) part('.', v[2]);
    if (v[3]) part('.', v[3]);
    return CqdString(text);
}

bool CqdDatabase::WriteProjectFile(const CqdString& path) {
    // Relative image and output paths are stored against the file's absolute path.
    CqdString fullPath;
    if (!CqdGetFullPath(path, fullPath)) fullPath = path;
    const std::string target = fullPath.GetMultiByte();
    const std::string fileName = CqdGetFileName(fullPath).GetMultiByte();

    // A file the user made read-only stays as it is, though the folder would let it be replaced.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
        const int code = errno;
        SetFileError(code, CqdString(fileName + ": " + std::strerror(code)));
        return false;
    }

    CqdmlDocument document;
    CqdmlProject* root = document.NewProject();
    if (!root) {
        SetFileError(ENOMEM, CqdString(fileName + ": the document cannot be made"));
        return false;
    }
    root->SetVersion(kProjectFileVersion);
    root->SetPath(target);
    ProjectWriter writer(*this, *root, fullPath);
    if (!writer.Build()) {
        SetFileError(EINVAL, CqdString(writer.Error()));
        return false;
    }
    // Materials and scene objects are the scene library's; their texture pictures go beside the file.
    if (const std::shared_ptr<const CqdSceneFileForm> scene = CqdGetSceneFileForm();
        scene && !scene->Write(*this, *root)) {
        SetFileError(EIO, CqdString(fileName + ": the materials and scene objects cannot be saved"));
        return false;
    }
    root->SetPath((CqdNormalizeDirectory(CqdGetDirectory(fullPath), false) + CqdGetFileName(fullPath)).GetMultiByte());
    root->SetApplication(GetWriterText().GetMultiByte());

    std::string error;
    if (!CxmlSaveDocument(target, document, false, &error)) {
        // A folder that may not be written is told apart from every other cause.
        int code = EIO;
        const std::string folder = CqdGetDirectory(fullPath).GetMultiByte();
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) code = errno;
        SetFileError(code, CqdString(error));
        return false;
    }
    SetFileError(0, CqdString());
    return true;
}
