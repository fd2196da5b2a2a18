// The project file reader. A file is hostile input: it is read whole into a staged database that
// counts ids on from this one's counters, every value is checked before it is used, and only a
// file read without fault joins the project (its elements, markers, selections and render
// settings). A bad file leaves the project exactly as it was and says why in GetFileError.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/CqdPath.h"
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
#include "qdml/CqdmlMaterial.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/CqdmlParser.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlReferenceSystem.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/CqdmlShot.h"
#include "qdml/QdmlEnumerations.h"

namespace {

// Bounds of the values that size things. An image side past 2^20 pixels, more than 20 pyramid
// levels (2^20 reduces any image to one pixel) or a frame index past 2^20 is no real project's
// and would overflow the arithmetic that uses it.
constexpr uint32_t kMaxImageSide = 1u << 20;
constexpr uint32_t kMaxLevel = 20;
constexpr uint32_t kMaxFrameIndex = 1u << 20;
constexpr int kMarkerKindOutsideRange = 6;  // "m"
constexpr int kFileCubeProjection = 1;      // "cube"
constexpr int kLutEntries = 256;

bool IsFieldOfView(double degrees) { return std::isfinite(degrees) && degrees > 0.0 && degrees < 180.0; }

bool AllFinite(std::initializer_list<double> values) {
    for (double value : values)
        if (!std::isfinite(value)) return false;
    return true;
}

std::string Named(const char* tag, uint32_t serial) { return std::string(tag) + " " + std::to_string(serial); }

}  // namespace

class CqdProjectFileReader {
public:
    CqdProjectFileReader(CqdDatabase& target, const CqdString& path, int32_t mode)
        : m_target(target), m_path(path), m_all(mode == -1) {}

    // True when the whole file was taken over; otherwise the target is unchanged and Error says why.
    bool Read();
    const std::string& Error() const { return m_error; }
    int ErrorCode() const { return m_errorCode; }

private:
    struct PendingMarker {
        CqdMarker marker;
        int32_t set;
        int32_t frame;
        int32_t shot;
        int32_t id;
        bool inRange;  // kinds other than "m" make the shot's id range
        bool kept;
    };
    struct LoadedShot {
        CqdShot* shot;
        std::string image;
    };

    bool Fail(std::string text, int code = EINVAL) {
        if (m_error.empty()) {
            m_error = std::move(text);
            m_errorCode = code;
        }
        return false;
    }

    // Reads, in file order, the elements of one kind whose "i" is given (withId) or is 0.
    template <class E>
    bool ReadPass(bool withId, std::size_t count, const E* (CqdmlProject::*element)(std::size_t) const,
                  bool (CqdProjectFileReader::*read)(const E&)) {
        for (std::size_t i = 0; i < count; ++i) {
            const E& e = *(m_root->*element)(i);
            if ((e.GetId() != 0) == withId && !(this->*read)(e)) return false;
        }
        return true;
    }

    template <class T>
    bool Register(CqdCachedMap<T*> CqdDatabase::*map, int32_t type, std::unique_ptr<T>& element, uint32_t serial,
                  const char* tag, int32_t& id);

    bool ReadLocator(const CqdmlLocator& element);
    bool ReadReferenceSystem(const CqdmlReferenceSystem& element);
    bool ReadCameraInfo(const CqdmlCameraInfo& element);
    bool ReadShot(const CqdmlShot& element);
    bool ReadImagePlane(const CqdmlImagePlane& plane, CqdShot& shot, int32_t shotId, uint32_t height);
    bool ReadShotCamera(const CqdmlShot& element, CqdShot& shot);
    // Marks every marker from index first on that repeats the keys of an earlier one.
    void KeepFirstMarkers(std::size_t first);
    bool ReadMosaic(const CqdmlMosaic& element);
    bool ReadScene(const CqdSceneFileForm& form);
    bool ReadMosaicCamera(const CqdmlCameraFrame& frame, CqdStitch& stitch);
    void ReadPanorama(const CqdmlPanorama& panorama);
    CqdShot* FindShot(int32_t id);
    CqdCameraDevice* FirstCameraDevice();
    void Commit();

    int32_t Id(uint32_t serial, int32_t type) const { return ProjectFileId(serial, m_offsets[type], type); }
    // A marker placed on a locator carries the locator's id. Every other marker is a point the
    // feature search numbered, with the bare serial the database hands out for it (AddMarker):
    // read so, a reopened project numbers its points as the session that saved it did, and
    // orders them alike when it stitches on.
    int32_t MarkerId(uint32_t serial) const {
        const int32_t locator = Id(serial, kLocatorElement);
        return m_staged.m_locators.Contains(locator) ? locator : ElementSerialOf(locator);
    }

    CqdDatabase& m_target;
    const CqdString m_path;
    const bool m_all;
    CqdDatabase m_staged;
    const CqdmlProject* m_root = nullptr;
    // The serial counters of the target's registries when the load began, by element type.
    int32_t m_offsets[kMonoCalibrationManipElement + 1] = {};
    bool m_old = false;
    std::vector<PendingMarker> m_markers;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> m_ranges;
    std::vector<LoadedShot> m_loaded;
    int32_t m_lastDevice = 0;
    int32_t m_stitch = 0;
    std::optional<CqdMerivaneRenderParams> m_renderParams;
    std::string m_error;
    int m_errorCode = 0;
};

template <class T>
bool CqdProjectFileReader::Register(CqdCachedMap<T*> CqdDatabase::*map, int32_t type, std::unique_ptr<T>& element,
                                    uint32_t serial, const char* tag, int32_t& id) {
    // A taken id fails the load: registering the element elsewhere would leave the file's
    // references (markers, members, devices) pointing at another element.
    if (serial == 0) {
        id = m_staged.Add(m_staged.*map, type, element);
        if (id == -1 || (m_target.*map).Contains(id)) return Fail(std::string("no id is left for another ") + tag);
        return true;
    }
    id = Id(serial, type);
    if ((m_target.*map).Contains(id) || !m_staged.AddWithId(m_staged.*map, type, element, id))
        return Fail(Named(tag, serial) + " is not a free id");
    return true;
}

bool CqdProjectFileReader::Read() {
    CqdmlDocument document;
    CqdmlParser parser;
    if (!parser.Parse(m_path.GetMultiByte(), document))
        return Fail(DescribeUnparsedProjectFile(m_path.GetMultiByte(), parser.GetErrorMessage()));
    m_root = document.GetProject();
    if (!m_root) return Fail("the file is not a project file");

    const CqdProjectFileVersion version = JudgeProjectFileVersion(m_root->GetVersion());
    CqdDisplayMessageHandler* messages = m_target.GetDisplayMessageHandler();
    if (version.unreadable) {
        if (messages) messages->DisplayMessage(1);
        return Fail("the file was written by a later version (" + m_root->GetVersion() + ")");
    }
    if (version.later && messages) messages->DisplayMessage(0);
    m_old = version.old;

    // The staged database hands out the ids the target would: it starts from the target's counters.
    m_offsets[kShotElement] = m_target.m_shots.GetSerial();
    m_offsets[kCameraDeviceElement] = m_target.m_devices.GetSerial();
    m_offsets[kEntityElement] = m_target.m_entities.GetSerial();
    m_offsets[kLocatorElement] = m_target.m_locators.GetSerial();
    m_offsets[kMonoCalibrationManipElement] = m_target.m_manipulators.GetSerial();
    m_staged.m_shots.SetSerial(m_offsets[kShotElement]);
    m_staged.m_stitches.SetSerial(m_target.m_stitches.GetSerial());
    m_staged.m_devices.SetSerial(m_offsets[kCameraDeviceElement]);
    m_staged.m_entities.SetSerial(m_offsets[kEntityElement]);
    m_staged.m_locators.SetSerial(m_offsets[kLocatorElement]);
    m_staged.m_manipulators.SetSerial(m_offsets[kMonoCalibrationManipElement]);
    m_staged.m_uniqueNames = m_target.m_uniqueNames;

    if (m_all) {
        // Elements with an id first, so that those without one cannot take an id the file uses.
        for (const bool withId : {true, false}) {
            if (!ReadPass<CqdmlLocator>(withId, m_root->GetLocatorCount(), &CqdmlProject::GetLocator,
                                        &CqdProjectFileReader::ReadLocator) ||
                !ReadPass<CqdmlReferenceSystem>(withId, m_root->GetReferenceSystemCount(),
                                                &CqdmlProject::GetReferenceSystem,
                                                &CqdProjectFileReader::ReadReferenceSystem) ||
                !ReadPass<CqdmlCameraInfo>(withId, m_root->GetCameraInfoCount(), &CqdmlProject::GetCameraInfo,
                                           &CqdProjectFileReader::ReadCameraInfo) ||
                !ReadPass<CqdmlShot>(withId, m_root->GetShotCount(), &CqdmlProject::GetShot,
                                     &CqdProjectFileReader::ReadShot))
                return false;
        }
        if (const std::shared_ptr<const CqdSceneFileForm> scene = CqdGetSceneFileForm(); scene && !ReadScene(*scene))
            return false;
        // Only the first mosaic is the project's.
        if (m_root->GetMosaic() && !ReadMosaic(*m_root->GetMosaic())) return false;
    }
    Commit();
    return true;
}

bool CqdProjectFileReader::ReadScene(const CqdSceneFileForm& form) {
    // Materials name shots by their ids in this load, so they come after the shots; those with an
    // id first, then their textures, then the scene objects that use them.
    CqdSceneFileForm::ReadContext context;
    context.entityOffset = m_offsets[kEntityElement];
    context.shotOffset = m_offsets[kShotElement];
    context.rootPath = CqdString(m_root->GetPath());
    std::vector<std::unique_ptr<CqdEntity>> textures;
    for (const bool withId : {true, false})
        for (std::size_t i = 0; i < m_root->GetMaterialCount(); ++i)
            if ((m_root->GetMaterial(i)->GetId() != 0) == withId &&
                !form.ReadMaterial(m_staged, *m_root->GetMaterial(i), context, textures))
                return Fail(Named("MTL", m_root->GetMaterial(i)->GetId()) + " is not a material this project can take");
    for (auto& texture : textures)
        if (m_staged.AddEntity(texture) == -1) return Fail("no id is left for another texture");
    // The form names the node it refused and why, when it knows; a project that will not open
    // says so rather than only that it failed.
    for (std::size_t i = 0; i < m_root->GetSceneObjectCount(); ++i) {
        std::string why;
        if (!form.ReadSceneObject(m_staged, *m_root->GetSceneObject(i), nullptr, context.entityOffset, why))
            return Fail(!why.empty() ? why
                                     : "SOBJ \"" + m_root->GetSceneObject(i)->GetName() +
                                           "\" is not a scene object this project can take");
    }
    // The scene registers its entities itself: none may take an id the project already uses.
    for (CqdMapIterator<CqdEntity*> it = m_staged.GetEntityIterator(); !it.IsDone(); it.Next())
        if (m_target.m_entities.Contains(it.GetKey())) return Fail("a scene element's id is already taken");
    return true;
}

bool CqdProjectFileReader::ReadLocator(const CqdmlLocator& element) {
    auto locator = std::make_unique<CqdLocator>();
    locator->SetName(CqdString(element.GetName()));
    const int use = element.GetUse();
    locator->SetKind(use >= 0 && use <= 3 ? use : 0);
    if (const CqdmlPosition* p = element.GetPosition()) {
        if (!AllFinite({p->GetX(), p->GetY(), p->GetZ()}))
            return Fail(Named("L", element.GetId()) + " has a position that is not a number");
        locator->SetPosition(CqdVect3<double>(p->GetX(), p->GetY(), p->GetZ()));
    }
    if (const CqdmlColor* c = element.GetColor()) locator->SetColor(CqdColor(c->GetRed(), c->GetGreen(), c->GetBlue()));
    int32_t id = 0;
    return Register(&CqdDatabase::m_locators, kLocatorElement, locator, element.GetId(), "L", id);
}

bool CqdProjectFileReader::ReadReferenceSystem(const CqdmlReferenceSystem& element) {
    // The six locators: the origin, the first x axis, y, z, and a further x axis (two locators).
    std::optional<uint32_t> refs[CqdMonoCalibrationManip::kLocatorCount];
    refs[0] = element.GetLocator0Id();
    for (std::size_t i = 0; i < element.GetReferenceAxisCount(); ++i) {
        const CqdmlReferenceAxis& axis = *element.GetReferenceAxis(i);
        switch (axis.GetAxis()) {
            case 0:
                if (!refs[1]) {
                    refs[1] = axis.GetLocator1Id();
                } else {
                    refs[4] = axis.GetLocator1Id();
                    refs[5] = axis.GetLocator2Id();
                }
                break;
            case 1:
                refs[2] = axis.GetLocator1Id();
                break;
            case 2:
                refs[3] = axis.GetLocator1Id();
                break;
            default:
                break;
        }
    }
    int32_t locators[CqdMonoCalibrationManip::kLocatorCount];
    for (int i = 0; i < CqdMonoCalibrationManip::kLocatorCount; ++i) {
        // An incomplete reference system is passed over.
        if (!refs[i]) return true;
        locators[i] = Id(*refs[i], kLocatorElement);
    }
    auto manip = std::make_unique<CqdMonoCalibrationManip>(locators);
    manip->SetName(CqdString(element.GetName()));
    int32_t id = 0;
    return Register(&CqdDatabase::m_manipulators, kMonoCalibrationManipElement, manip, element.GetId(), "RSYS", id);
}

bool CqdProjectFileReader::ReadCameraInfo(const CqdmlCameraInfo& element) {
    const std::string name = Named("CINF", element.GetId());
    if (!IsFieldOfView(element.GetFovX())) return Fail(name + " has no field of view between 0 and 180 degrees");
    if (element.GetImageWidth() > kMaxImageSide || element.GetImageHeight() > kMaxImageSide)
        return Fail(name + " has an impossible image size");
    if (!AllFinite({element.GetFilmBackWidth(), element.GetFilmBackHeight(), element.GetRadialDistortion(),
                    element.GetPrincipalPointX(), element.GetPrincipalPointY()}))
        return Fail(name + " has a value that is not a number");
    auto device = std::make_unique<CqdCameraDevice>();
    device->SetName(CqdString(element.GetName()));
    device->SetFilmBack(CameraStateFromFile(element.GetFilmBackState()), element.GetFilmBackWidth(),
                        element.GetFilmBackHeight());
    device->SetFieldOfView(CameraStateFromFile(element.GetFovState()), element.GetFovX());
    device->SetDistortion(CameraStateFromFile(element.GetDistortionState()), element.GetRadialDistortion());
    const double ppy = m_old ? 1.0 - element.GetPrincipalPointY() : element.GetPrincipalPointY();
    device->SetPrincipalPoint(CameraStateFromFile(element.GetPrincipalPointState()), element.GetPrincipalPointX(), ppy);
    device->SetSensorSize(static_cast<int32_t>(element.GetImageWidth()),
                          static_cast<int32_t>(element.GetImageHeight()));
    if (!Register(&CqdDatabase::m_devices, kCameraDeviceElement, device, element.GetId(), "CINF", m_lastDevice))
        return false;
    return true;
}

bool CqdProjectFileReader::ReadShot(const CqdmlShot& element) {
    const std::string name = Named("SHOT", element.GetId());
    const uint32_t width = element.GetWidth();
    const uint32_t height = element.GetHeight();
    // Every camera value of the shot is scaled by its size.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return Fail(name + " has an impossible image size");
    if (!AllFinite({element.GetZ(), element.GetRow(), element.GetColumn()}))
        return Fail(name + " has a value that is not a number");

    CqdCreateShotHandler* creator = m_target.GetCreateShotHandler();
    std::unique_ptr<CqdShot> shot = creator ? creator->CreateShot() : std::make_unique<CqdShot>();
    if (!shot) return Fail("a shot cannot be made", ENOMEM);
    shot->SetName(CqdString(element.GetName()));
    shot->SetImageSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    shot->SetViewUp(ViewUpFromFile(element.GetImageRotation()));
    shot->SetStripPosition(element.GetRow(), element.GetColumn());
    if (element.GetCameraInfoId() != 0)
        shot->GetCamera().SetDeviceId(Id(element.GetCameraInfoId(), kCameraDeviceElement));
    shot->SetTfFlag(element.GetTf());
    shot->SetZ(element.GetZ());
    CqdShot& filled = *shot;
    int32_t id = 0;
    if (!Register(&CqdDatabase::m_shots, kShotElement, shot, element.GetId(), "SHOT", id)) return false;

    const CqdmlImagePlane* plane = element.GetImagePlane();
    if (plane) {
        if (!ReadImagePlane(*plane, filled, id, height)) return false;
    } else {
        // A shot stored without its image plane (templates and other writers leave it out) still
        // has its one picture: its camera is what the CFRM holds, and every save needs it.
        filled.SetFrames(0, 0, 1);
    }
    if (!ReadShotCamera(element, filled)) return false;
    m_loaded.push_back({&filled, plane ? plane->GetImagePath() : std::string()});
    return true;
}

bool CqdProjectFileReader::ReadImagePlane(const CqdmlImagePlane& plane, CqdShot& shot, int32_t shotId,
                                          uint32_t height) {
    const std::string name = Named("SHOT", ProjectFileSerial(shotId));
    shot.SetSourceKind(SourceKindFromFile(plane.GetProjection()));
    shot.SetFrames(0, 0, 1);
    if (plane.GetProjection() == kFileCubeProjection) shot.SetFrames(0, 5, 1);
    const int mode = plane.GetInterlaceMode();
    shot.SetFieldMode(mode >= 0 && mode <= 2 ? mode : 0);

    // The frame index of every image frame, and what the frames of each picture say of its sets.
    struct Picture {
        bool levelled = false;  // a frame with "rl" above 0 holds its coarse points
        std::size_t plain = 0;  // frames without "rl"
    };
    std::vector<int32_t> indices(plane.GetImageFrameCount());
    std::map<int32_t, Picture> pictures;
    for (std::size_t f = 0; f < plane.GetImageFrameCount(); ++f) {
        const CqdmlImageFrame& frame = *plane.GetImageFrame(f);
        int32_t index = FrameIndexFromFileFace(frame.GetFace());
        if (index < 0) {
            if (frame.GetFaceIndex() > kMaxFrameIndex) return Fail(name + " has markers on an impossible frame");
            index = static_cast<int32_t>(frame.GetFaceIndex());
        }
        if (frame.GetRl() > kMaxLevel) return Fail(name + " has an impossible number of resolution levels");
        indices[f] = index;
        Picture& picture = pictures[index];
        if (frame.GetRl() > 0)
            picture.levelled = true;
        else
            ++picture.plain;
    }

    uint32_t level = 0;
    const std::size_t firstMarker = m_markers.size();
    for (std::size_t f = 0; f < plane.GetImageFrameCount(); ++f) {
        const CqdmlImageFrame& frame = *plane.GetImageFrame(f);
        const int32_t index = indices[f];
        if (frame.GetRl() > level) {
            level = frame.GetRl();
            shot.SetLevelCount(static_cast<int32_t>(level) + 1);
        }
        // The coarse points are stored with "rl" = level count - 1, which a shot of one level
        // leaves out; the writer then puts them in the first frame of the picture and the fine
        // points in the next one. So of several frames of one picture without "rl", the first
        // holds the coarse points, unless a frame with "rl" holds them already.
        int32_t set = 0;
        if (frame.GetRl() == 0) {
            Picture& picture = pictures[index];
            set = !picture.levelled && picture.plain > 1 ? 0 : 4;
            picture.levelled = true;
        }
        for (std::size_t m = 0; m < frame.GetMarkerCount(); ++m) {
            const CqdmlMarker& marker = *frame.GetMarker(m);
            if (!AllFinite({marker.GetX(), marker.GetY()}))
                return Fail(name + " has a marker whose position is not a number");
            const double y = m_old ? static_cast<double>(height) - marker.GetY() : marker.GetY();
            const int32_t markerId = MarkerId(marker.GetId());
            m_markers.push_back({CqdMarker(marker.GetX(), y), set, index, shotId, markerId,
                                 marker.GetKind() != kMarkerKindOutsideRange, true});
            // Marker ids come from the locators' counter: the next locator made must not reuse one.
            if (m_staged.m_locators.GetSerial() < ElementSerialOf(markerId))
                m_staged.m_locators.SetSerial(ElementSerialOf(markerId));
        }
    }
    KeepFirstMarkers(firstMarker);

    std::optional<uint32_t> lowest, highest;
    for (std::size_t i = firstMarker; i < m_markers.size(); ++i) {
        const PendingMarker& marker = m_markers[i];
        if (!marker.kept || !marker.inRange) continue;
        // Ids are compared unsigned.
        const uint32_t key = static_cast<uint32_t>(marker.id);
        if (!lowest || key < *lowest) lowest = key;
        if (!highest || key > *highest) highest = key;
    }
    if (lowest) m_ranges.emplace_back(shotId, static_cast<int32_t>(*lowest), static_cast<int32_t>(*highest));

    if (const CqdmlLuminanceTable* lut = plane.GetLuminanceTable()) {
        // The strength scales every rendered pixel of the shot and is kept as a float: one that
        // is not a number, or that no float can hold, would render the shot black or white.
        const double coefficient = lut->GetCoefficient();
        if (!std::isfinite(coefficient) || std::fabs(coefficient) > std::numeric_limits<float>::max())
            return Fail(name + " has an equalisation strength that is not a number or too large");
        shot.SetCoefficient(static_cast<float>(coefficient));
        // The table always has 256 entries: a shorter text leaves the rest as they are (the
        // identity), a longer one is cut.
        auto table = std::make_unique<CqdEqualizationFunction>(kLutEntries, true, 0);
        const std::size_t count = std::min<std::size_t>(lut->GetValueCount(), kLutEntries);
        for (std::size_t i = 0; i < count; ++i) (*table)[static_cast<int32_t>(i)] = lut->GetValue(i);
        shot.SetEqualizationFunction(std::move(table));
    }
    return true;
}

bool CqdProjectFileReader::ReadShotCamera(const CqdmlShot& element, CqdShot& shot) {
    // Every frame gets a camera record, also in a shot stored without one: a shot without the
    // camera of its first frame could not be saved again.
    shot.ResetCameraFrames();
    const std::string name = Named("SHOT", element.GetId());
    const double w = element.GetWidth();
    const double h = element.GetHeight();
    CqdCamera& camera = shot.GetCamera();
    for (std::size_t i = 0; i < element.GetCameraFrameCount(); ++i) {
        const CqdmlCameraFrame& frame = *element.GetCameraFrame(i);
        if (!IsFieldOfView(frame.GetFovX()))
            return Fail(name + " has a camera without a field of view between 0 and 180 degrees");
        if (!AllFinite({frame.GetRadialDistortion(), frame.GetPixelRatio(), frame.GetPrincipalPointX(),
                        frame.GetPrincipalPointY()}))
            return Fail(name + " has a camera value that is not a number");
        // Frames the shot does not have are left alone (the setters refuse them).
        const int32_t t = static_cast<int32_t>(frame.GetTime());
        const double focal = QdmlFocalLengthFromFovX(frame.GetFovX(), w);
        // A field of view within a rounding of 0 gives no finite focal length.
        if (!std::isfinite(focal)) return Fail(name + " has a camera whose field of view is too small");
        camera.SetFocal(focal, t);
        camera.SetDistortion(frame.GetRadialDistortion(), t);
        camera.SetCfFlag(frame.GetCfFlag() ? 1 : 0, t);
        camera.SetAspect(frame.GetPixelRatio(), t);
        const double ppy = m_old ? 1.0 - frame.GetPrincipalPointY() : frame.GetPrincipalPointY();
        camera.SetPrincipalPoint(frame.GetPrincipalPointX() * w, ppy * h, t);
        if (const CqdmlTranslation* centre = frame.GetTranslation()) {
            if (!AllFinite({centre->GetX(), centre->GetY(), centre->GetZ()}))
                return Fail(name + " has a camera centre that is not a number");
            camera.SetPosition(CqdVect3<double>(centre->GetX(), centre->GetY(), centre->GetZ()), t);
        }
        if (const CqdmlRotation* r = frame.GetRotation()) {
            if (!AllFinite({r->GetX(), r->GetY(), r->GetZ()}))
                return Fail(name + " has a camera angle that is not a number");
            camera.SetRotation(RotationFromProjectAngles(r->GetX(), r->GetY(), r->GetZ()), t);
        }
    }
    return true;
}

void CqdProjectFileReader::KeepFirstMarkers(std::size_t first) {
    // A marker is one value per (set, frame, shot, id): a second one under the same keys would
    // make every lookup of that marker ambiguous, so only the first is kept.
    std::vector<std::size_t> order(m_markers.size() - first);
    std::iota(order.begin(), order.end(), first);
    auto keys = [this](std::size_t i) {
        const PendingMarker& m = m_markers[i];
        return std::make_tuple(m.set, m.frame, m.id, i);
    };
    const auto before = [&keys](std::size_t a, std::size_t b) { return keys(a) < keys(b); };
    // Files the system writes mostly list a shot's markers in this order already.
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const PendingMarker& previous = m_markers[order[k - 1]];
        PendingMarker& current = m_markers[order[k]];
        if (current.set == previous.set && current.frame == previous.frame && current.id == previous.id)
            current.kept = false;
    }
}

CqdShot* CqdProjectFileReader::FindShot(int32_t id) {
    if (CqdShot* shot = m_staged.FindShot(id)) return shot;
    return m_target.FindShot(id);
}

CqdCameraDevice* CqdProjectFileReader::FirstCameraDevice() {
    auto staged = m_staged.GetCameraDeviceIterator();
    auto target = m_target.GetCameraDeviceIterator();
    if (staged.IsDone()) return target.IsDone() ? nullptr : target.GetValue();
    if (target.IsDone()) return staged.GetValue();
    return target.GetKey() < staged.GetKey() ? target.GetValue() : staged.GetValue();
}

bool CqdProjectFileReader::ReadMosaic(const CqdmlMosaic& element) {
    auto stitch = std::make_unique<CqdStitch>();
    stitch->SetName(CqdString(element.GetName()));
    for (std::size_t i = 0; i < element.GetShotIdCount(); ++i) {
        const uint32_t serial = static_cast<uint32_t>(element.GetShotId(i));
        CqdShot* shot = FindShot(Id(serial, kShotElement));
        if (!shot) return Fail("the mosaic names " + Named("SHOT", serial) + ", which the file does not have");
        stitch->AddShot(shot);
    }
    for (std::size_t i = 0; i < element.GetStitchingCount(); ++i) {
        const CqdmlStitching& link = *element.GetStitching(i);
        // A 0 in the file means no shot; it is tested before the ids are counted on.
        const uint32_t s1 = link.GetFirstShotId();
        const uint32_t s2 = link.GetSecondShotId();
        if (s1 == 0 && s2 == 0) continue;
        const int32_t a = s1 ? Id(s1, kShotElement) : 0;
        const int32_t b = s2 ? Id(s2, kShotElement) : 0;
        // Links stay among the stitch's own shots.
        if ((a && !stitch->GetMembers().count(a)) || (b && !stitch->GetMembers().count(b))) continue;
        if (!a || !b || a == b) {
            const int32_t x = a ? a : b;
            stitch->SetLink(x, x, true);
        } else {
            stitch->SetLink(a, b, true);
            stitch->SetLink(b, a, true);
        }
    }
    stitch->AssignStitchIndices();
    if (const CqdmlCameraFrame* frame = element.GetCameraFrame(); frame && !ReadMosaicCamera(*frame, *stitch))
        return false;
    if (const CqdmlPanorama* panorama = element.GetPanorama()) ReadPanorama(*panorama);
    int32_t id = m_staged.AddStitch(stitch);
    if (id == -1 || m_target.m_stitches.Contains(id)) return Fail("no id is left for another stitch");
    m_stitch = id;
    return true;
}

bool CqdProjectFileReader::ReadMosaicCamera(const CqdmlCameraFrame& frame, CqdStitch& stitch) {
    const CqdCameraDevice* device = FirstCameraDevice();
    if (!device) return Fail("the mosaic has a camera but the file has no camera information (CINF)");
    if (!AllFinite({frame.GetRadialDistortion(), frame.GetPixelRatio()}))
        return Fail("the mosaic's camera has a value that is not a number");
    CqdCameraParameters& camera = stitch.GetViewingCamera();
    // A mosaic written before any shot carries no field of view: the camera keeps its own.
    if (IsFieldOfView(frame.GetFovX())) {
        const double focal = QdmlFocalLengthFromFovX(frame.GetFovX(), device->GetSensorWidth());
        if (std::isfinite(focal) && focal > 0.0) camera.focal = focal;
    }
    stitch.GetDistortion() = device->GetDistortion();
    stitch.SetDistortionState(device->GetDistortionState() == 1 ? 0 : 1);
    // A device without an image width has no focal length in pixels: the stitch keeps its own.
    if (const double focal = device->GetFocalInPixels(); std::isfinite(focal) && focal > 0.0) stitch.GetFocal() = focal;
    stitch.SetFocalState(device->GetFieldOfViewState() == 1 ? 0 : 1);
    camera.distortion = frame.GetRadialDistortion();
    camera.aspect = frame.GetPixelRatio();
    if (const CqdmlTranslation* centre = frame.GetTranslation()) {
        if (!AllFinite({centre->GetX(), centre->GetY(), centre->GetZ()}))
            return Fail("the mosaic's camera centre is not a number");
        camera.centre = CqdVect3<double>(centre->GetX(), centre->GetY(), centre->GetZ());
    }
    if (const CqdmlRotation* r = frame.GetRotation()) {
        if (!AllFinite({r->GetX(), r->GetY(), r->GetZ()})) return Fail("the mosaic's camera angle is not a number");
        camera.rotation = RotationFromProjectAngles(r->GetX(), r->GetY(), r->GetZ());
    }
    return true;
}

void CqdProjectFileReader::ReadPanorama(const CqdmlPanorama& panorama) {
    CqdMerivaneRenderParams params = m_target.GetRenderParamsCopy();
    params.exportType = ExportTypeFromFile(panorama.GetFormat());
    params.imageFormat = ImageFormatFromFile(panorama.GetImageFormat());
    if (!panorama.GetPath().empty()) {
        const CqdString output = CqdMakeAbsolutePath(CqdString(panorama.GetPath()), CqdString(m_root->GetPath()));
        params.outputDirectory = CqdGetDirectory(output);
        params.outputName = CqdGetFileName(output);
    }
    params.addExtension = panorama.GetFx();
    params.faceNaming = panorama.GetCubeFaceNaming() == 0 ? 1 : 0;
    params.outputWidth = static_cast<int32_t>(std::min<uint32_t>(panorama.GetWidth(), INT32_MAX));
    params.outputHeight = static_cast<int32_t>(std::min<uint32_t>(panorama.GetHeight(), INT32_MAX));
    params.writeCameraFile = panorama.GetCam();
    m_renderParams = params;
}

void CqdProjectFileReader::Commit() {
    // Every id was checked free in the target as it was handed out, so nothing is refused here.
    m_target.MoveElementsFrom(m_staged);
    // Room for every marker at once, rather than growing step by step while they are added (a
    // room that cannot be had is no failure: the markers then make their own as they come).
    const int64_t needed = int64_t{m_target.m_markers.GetCount()} + static_cast<int64_t>(m_markers.size());
    if (needed > m_target.m_markers.GetCapacity() && needed <= INT32_MAX)
        m_target.m_markers.Resize(static_cast<int32_t>(needed));
    for (const PendingMarker& m : m_markers)
        if (m.kept) m_target.AddMarkerWithId(m.marker, m.set, m.frame, m.shot, m.id);
    for (const auto& [shot, first, last] : m_ranges) m_target.m_markers.SetShotIdRange(shot, first, last);
    m_target.m_markers.Sort();
    if (m_lastDevice) m_target.SetSelection(m_lastDevice);
    if (m_stitch) m_target.SetSelection(m_stitch);
    if (m_renderParams) m_target.GetRenderParams() = *m_renderParams;

    // The image files are looked for once the shots are the project's, so that a load that fails
    // announces no shot.
    if (CqdShotLoadedHandler* handler = m_target.GetShotLoadedHandler()) {
        const CqdString projectFile = CqdNormalizeDirectory(CqdGetDirectory(m_path), false) + CqdGetFileName(m_path);
        const CqdString storedPath(m_root->GetPath());
        for (const LoadedShot& loaded : m_loaded) {
            if (!handler->ContinueLoading()) break;
            handler->ShotLoaded(loaded.shot, projectFile, storedPath, CqdString(loaded.image));
        }
    }
}

bool CqdDatabase::ReadProjectFile(const CqdString& path, int32_t mode, CqdEntity*) {
    // Scene objects and materials come with the scene library's mesh factory; until then the
    // parent that would receive them is not used.
    CqdProjectFileReader reader(*this, path, mode);
    if (reader.Read()) {
        SetFileError(0, CqdString());
        return true;
    }
    SetFileError(reader.ErrorCode(),
                 CqdString(CqdGetFileName(path).GetMultiByte() + std::string(": ") + reader.Error()));
    return false;
}
