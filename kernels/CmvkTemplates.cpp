// Project templates: a project file whose shots carry cameras and orientations but no usable
// images. Applying one binds its shots, in order, to the consecutive images of a new numbered
// series and writes a new project; saving the current project as a template goes through a
// temporary project file; creating one computes a rig of rows of shots from the "Create Template"
// layout. Both documents are read and written through the QDML element classes.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CxmlFormatter.h"
#include "geometry/CqdRotation.h"
#include "image/CqdImage.h"
#include "image/CqdLoaderRegistry.h"
#include "kernels/CmvkMerivaneKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernel.h"
#include "project/CqdProjectFile.h"
#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/CqdmlParser.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlShot.h"
#include "qdml/CqdmlTimeRange.h"

namespace {

constexpr int32_t kApplyErrorMessage = 6000022;
constexpr int32_t kMissingImagesMessage = 6000023;
constexpr int32_t kSaveFailedMessage = 1000013;  // "%s could not be saved: %s"
// Missing numbers skipped before each shot of a series; one more ends the series.
constexpr int kMaxMissingImages = 5;

// The numbered series of an image file: the file name's last run of digits is the number, the
// text before and after it stay as they are. A run of two digits or more that starts with "0" is
// zero-padded to its length; any other run is a plain number. Names are built from the parts, so
// "%", "#" and "*" in a file name are never read as conversions.
struct ImageSeries {
    std::string prefix;
    std::string suffix;
    int width = 0;      // zero padding, 0 for a plain number
    int64_t first = 0;  // the run's value
    bool numbered = false;

    std::string Name(int64_t number) const {
        if (!numbered) return prefix;
        std::string digits = std::to_string(number);
        if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
        return prefix + digits + suffix;
    }
};

// False for a run of digits too long for a frame number.
bool SplitSeries(const std::string& path, ImageSeries& series) {
    series = ImageSeries();
    series.prefix = path;
    size_t end = path.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(path[end - 1]))) {
        // The number is the file name's, not a folder's.
        if (path[end - 1] == '/' || path[end - 1] == '\\') return true;
        --end;
    }
    if (end == 0) return true;
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(path[start - 1]))) --start;
    const std::string digits = path.substr(start, end - start);
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return false;
    }
    series.prefix = path.substr(0, start);
    series.suffix = path.substr(end);
    series.width = digits.size() > 1 && digits[0] == '0' ? int(digits.size()) : 0;
    series.first = value;
    series.numbered = true;
    return true;
}

// Whether the series has this number: a file that is there but cannot be read (a folder of that
// name, a picture without read permission) is the shot's all the same, so that the later shots
// keep their pictures and the run says why this one is left out. False, with the reason, only
// when there is nothing of that name.
bool IsInSeries(const std::string& name, std::string* why) {
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) return true;
    const int number = errno;
    if (why) *why = std::strerror(number);
    return number != ENOENT && number != ENOTDIR;
}

// The "path" of a document written to the file: its folder in the normalised form, and its name.
std::string DocumentPath(const CqdString& file) {
    return (CqdNormalizeDirectory(CqdGetDirectory(file), false) + CqdGetFileName(file)).GetMultiByte();
}

CqdString AbsolutePath(const CqdString& path) {
    CqdString full;
    return CqdGetFullPath(path, full) ? full : path;
}

bool SameFile(const CqdString& a, const CqdString& b) {
    std::error_code error;
    const std::string first = AbsolutePath(a).GetMultiByte(), second = AbsolutePath(b).GetMultiByte();
    return first == second || std::filesystem::equivalent(first, second, error);
}

// The width and height of an image file; false, with the reason when `why` is given, when it cannot
// be read.
bool ImageSize(const std::string& path, int32_t& width, int32_t& height, std::string* why = nullptr) {
    std::unique_ptr<CqdImage> image = CqdLoaderRegistry::Instance().Load(path, why);
    if (!image || image->width <= 0 || image->height <= 0) return false;
    width = image->width;
    height = image->height;
    return true;
}

// The horizontal field of view (degrees) that a lens with `fov` over a picture of `from` pixels
// has over a picture of `to` pixels taken with it: the same focal length, scaled with the pictures'
// longer sides, so that a smaller copy keeps its field of view and a shot turned to portrait gets
// the view across its own, narrower width. `fov` as it was when either size is unknown.
double FovForSize(double fov, const CqdVect2<double>& from, const CqdVect2<double>& to) {
    if (!(fov > 0 && fov < 180) || !(from.x > 0 && from.y > 0 && to.x > 0 && to.y > 0)) return fov;
    const double focal = from.x * 0.5 / std::tan(fov * M_PI / 360) * std::max(to.x, to.y) / std::max(from.x, from.y);
    return 2 * std::atan(to.x * 0.5 / focal) * 180 / M_PI;
}

void CopyRotation(const CqdmlRotation& from, CqdmlRotation& to) {
    QdmlCopyAttributes(from, to, {"x", "y", "z"});
    // The reader keeps the rotation it had for a frame without "R": zero angles are written too.
    to.SetKeptAtZero(true);
}

}  // namespace

// ---- the "Template" dialog's paths ----

void CmvkMerivaneKernel::SetTemplateFile(const CqdString& path) {
    m_files.templateFile = m_filesWorking.templateFile = path;
    Refresh(kTemplateFileId);
}

void CmvkMerivaneKernel::SetProjectFile(const CqdString& path) {
    m_files.projectFile = m_filesWorking.projectFile = path;
    Refresh(kProjectFileId);
}

void CmvkMerivaneKernel::SetImageFile(const CqdString& path) {
    m_files.imageFile = m_filesWorking.imageFile = path;
    Refresh(kImageFileId);
}

bool CmvkMerivaneKernel::HasTemplateFiles() const {
    return !m_filesWorking.templateFile.IsEmpty() && !m_filesWorking.projectFile.IsEmpty() &&
           !m_filesWorking.imageFile.IsEmpty();
}

// ---- applying a template ----

bool CmvkMerivaneKernel::ApplyTemplate(const CqdString& templatePath, const CqdString& projectPath,
                                       const CqdString& imagePath, const CqdString& writeTo) {
    // The failure's text, with what is known of its cause on a line of its own (as a project that
    // cannot be loaded says why).
    auto fail = [this](int32_t messageId, const std::string& reason = std::string()) {
        CqdString text = CqdMessageServer::GetInstance().GetMessage(messageId);
        if (!reason.empty()) text += CqdString("\n" + reason);
        return ReportFailure(text);
    };

    // The image size: the current project's first shot, or the series' first image. Every shot
    // of a series takes its own image's size, this one only when its image cannot be read.
    int32_t width = 0, height = 0;
    if (CqdDatabase* database = GetDatabase()) {
        if (const CqdShot* first = database->FindShot(-1)) {
            width = first->GetWidth();
            height = first->GetHeight();
        }
    }
    // Why the series' first image gave no size, for the failure that follows when nothing else does.
    std::string firstImageFailure;
    if (!imagePath.IsEmpty() && !ImageSize(imagePath.GetMultiByte(), width, height, &firstImageFailure))
        firstImageFailure = std::string(CqdGetFileName(imagePath).GetMultiByte()) + ": " + firstImageFailure;
    ImageSeries series;
    if (!SplitSeries((imagePath.IsEmpty() ? imagePath : AbsolutePath(imagePath)).GetMultiByte(), series))
        return fail(kApplyErrorMessage);

    // Writing the project over its own template would lose the template.
    if (projectPath.IsEmpty() || SameFile(templatePath, projectPath)) return fail(kApplyErrorMessage);

    CqdmlDocument source;
    CqdmlParser parser;
    const std::string templateName = CqdGetFileName(templatePath).GetMultiByte();
    if (!parser.Parse(templatePath.GetMultiByte(), source))
        return fail(
            kApplyErrorMessage,
            templateName + ": " + DescribeUnparsedProjectFile(templatePath.GetMultiByte(), parser.GetErrorMessage()));
    if (!source.GetProject()) return fail(kApplyErrorMessage, templateName + ": the file is not a project file");
    const CqdmlProject& from = *source.GetProject();
    // Shots without an image size could never be opened again: with no image to take the size
    // from, there is no project to write.
    if (from.GetShotCount() > 0 && (width <= 0 || height <= 0)) return fail(kMissingImagesMessage, firstImageFailure);
    CqdmlDocument target;
    CqdmlProject* to = target.NewProject();
    if (!to) return fail(kApplyErrorMessage);
    const CqdString project = AbsolutePath(projectPath);
    QdmlCopyAttributes(from, *to, {"v", "app"});
    to->SetPath(DocumentPath(project));

    // The size of the pictures the template was made for: its fields of view are over their width.
    CqdVect2<double> templateSize(0, 0);
    if (from.GetCameraInfoCount() > 0)
        templateSize = {double(from.GetCameraInfo(0)->GetImageWidth()),
                        double(from.GetCameraInfo(0)->GetImageHeight())};
    const CqdVect2<double> firstSize(width, height);
    for (size_t i = 0; i < from.GetCameraInfoCount(); ++i) {
        const CqdmlCameraInfo& info = *from.GetCameraInfo(i);
        CqdmlCameraInfo* copy = to->NewCameraInfo();
        if (!copy) return fail(kApplyErrorMessage);
        QdmlCopyAttributes(info, *copy,
                           {"i", "n", "fbs", "fbw", "fbh", "fovs", "fovx", "ds", "rd", "pps", "ppx", "ppy"});
        copy->SetImageWidth(uint32_t(std::max(width, 0)));
        copy->SetImageHeight(uint32_t(std::max(height, 0)));
        copy->SetFovX(
            FovForSize(info.GetFovX(), {double(info.GetImageWidth()), double(info.GetImageHeight())}, firstSize));
    }

    int64_t skipped = 0;
    // The first number a bound shot skipped: when the series then ends early, that picture, not
    // the end of the series, is the one the photographer is missing.
    std::string skippedName, skippedWhy;
    for (size_t k = 0; k < from.GetShotCount(); ++k) {
        // The shot's image: the next number of the series that exists, up to five missing
        // numbers skipped (and every later shot shifted by them).
        std::string name, firstMissing, firstMissingWhy;
        for (int missing = 0;; ++missing) {
            const int64_t number = series.first + int64_t(k) + skipped;
            if (number > INT_MAX) return fail(kMissingImagesMessage);
            name = series.Name(number);
            std::string why;
            if (imagePath.IsEmpty() || IsInSeries(name, &why)) break;
            if (missing == 0) {
                firstMissing = CqdGetFileName(CqdString(name)).GetMultiByte();
                firstMissingWhy = why;
            }
            // The photographer needs the names the series looked for, to find the gap.
            if (missing == kMaxMissingImages) {
                std::string reason = "shot " + std::to_string(k + 1) + " of " + std::to_string(from.GetShotCount()) +
                                     " has no picture: " + firstMissing + " to " +
                                     CqdGetFileName(CqdString(name)).GetMultiByte() + " cannot be opened (" +
                                     firstMissing + ": " + firstMissingWhy + ")";
                if (!skippedName.empty())
                    reason += "; " + skippedName + " was skipped (" + skippedWhy +
                              "), and every later shot took the next picture";
                return fail(kMissingImagesMessage, reason);
            }
            ++skipped;
        }
        if (!firstMissing.empty() && skippedName.empty()) {
            skippedName = firstMissing;
            skippedWhy = firstMissingWhy;
        }
        // The project written over a picture of the series would destroy the photograph, and
        // leave a project whose shot shows the project file itself.
        if (!imagePath.IsEmpty() && SameFile(CqdString(name), project))
            return fail(kApplyErrorMessage, std::string(CqdGetFileName(project).GetMultiByte()) +
                                                ": the project would be written over a picture of the series");

        // Each shot keeps its own picture: a portrait among landscape shots, or a smaller copy,
        // is never given another's shape.
        int32_t shotWidth = width, shotHeight = height;
        if (!imagePath.IsEmpty()) ImageSize(name, shotWidth, shotHeight);
        const CqdmlShot& shot = *from.GetShot(k);
        const CqdVect2<double> shotTemplateSize = shot.GetWidth() > 0 && shot.GetHeight() > 0
                                                      ? CqdVect2<double>(shot.GetWidth(), shot.GetHeight())
                                                      : templateSize;
        CqdmlShot* copy = to->NewShot();
        QdmlCopyAttributes(shot, *copy, {"i", "n", "ci", "vup", "z", "tf", "row", "col"});
        copy->SetWidth(uint32_t(std::max(shotWidth, 0)));
        copy->SetHeight(uint32_t(std::max(shotHeight, 0)));
        if (const CqdmlTimeRange* range = shot.GetTimeRange())
            QdmlCopyAttributes(*range, *copy->NewTimeRange(), {"t", "d"});
        for (size_t f = 0; f < shot.GetCameraFrameCount(); ++f) {
            // The frame's image-dependent values ("cf", the principal point) take their defaults.
            const CqdmlCameraFrame& frame = *shot.GetCameraFrame(f);
            CqdmlCameraFrame* frameCopy = copy->NewCameraFrame();
            QdmlCopyAttributes(frame, *frameCopy, {"t", "fovx", "rd", "pr"});
            frameCopy->SetFovX(FovForSize(frame.GetFovX(), shotTemplateSize, CqdVect2<double>(shotWidth, shotHeight)));
            if (const CqdmlTranslation* centre = frame.GetTranslation())
                QdmlCopyAttributes(*centre, *frameCopy->NewTranslation(), {"x", "y", "z"});
            if (const CqdmlRotation* rotation = frame.GetRotation()) CopyRotation(*rotation, *frameCopy->NewRotation());
        }
        if (const CqdmlImagePlane* plane = shot.GetImagePlane()) {
            CqdmlImagePlane* planeCopy = copy->NewImagePlane();
            planeCopy->SetImagePath(CqdMakeRelativePath(CqdString(name), project).GetMultiByte());
            QdmlCopyAttributes(*plane, *planeCopy, {"b", "e", "s", "im"});
        }
    }

    if (const CqdmlMosaic* mosaic = from.GetMosaic()) {
        CqdmlMosaic* copy = to->NewMosaic();
        QdmlCopyAttributes(*mosaic, *copy, {"n", "ci", "sl"});
        copy->NewStitching()->SetFirstShotId(1);
        if (const CqdmlCameraFrame* frame = mosaic->GetCameraFrame()) {
            CqdmlCameraFrame* frameCopy = copy->NewCameraFrame();
            QdmlCopyAttributes(*frame, *frameCopy, {"t", "fovx", "rd", "pr", "ppx", "ppy"});
            if (const CqdmlTranslation* centre = frame->GetTranslation())
                QdmlCopyAttributes(*centre, *frameCopy->NewTranslation(), {"x", "y", "z"});
            if (const CqdmlRotation* rotation = frame->GetRotation())
                CopyRotation(*rotation, *frameCopy->NewRotation());
        }
        if (const CqdmlPanorama* panorama = mosaic->GetPanorama())
            QdmlCopyAttributes(*panorama, *copy->NewPanorama(), {"pf", "if", "path", "fx", "cx", "w", "h", "cam"});
    }

    // Written whole through a temporary beside it, or not at all.
    std::string why;
    if (!CxmlSaveDocument((writeTo.IsEmpty() ? project : writeTo).GetMultiByte(), target, false, &why))
        return fail(kApplyErrorMessage, why);
    return true;
}

// ---- saving the project as a template ----

bool CmvkMerivaneKernel::SaveAsTemplate(const CqdString& templatePath) {
    CqdKernel* main = MainKernel();
    if (!main) return false;
    const CqdString name = main->GetProjectName();
    // The template must not replace the project it is made from.
    if (!name.IsEmpty() && SameFile(name, templatePath))
        return ReportFailure(CqdMessageServer::GetInstance().GetMessage(kApplyErrorMessage));
    const CqdString temporary = CqdGetTempFileName();
    if (temporary.IsEmpty()) return ReportFailure(CqdMessageServer::GetInstance().GetMessage(kApplyErrorMessage));
    const bool saved = main->SaveAs(temporary);
    const bool made = saved && ApplyTemplate(temporary, templatePath, CqdString());
    std::error_code error;
    std::filesystem::remove(temporary.GetMultiByte(), error);
    main->SetProjectName(name);
    return made;
}

// ---- creating a rig template ----

bool CmvkMerivaneKernel::CreateTemplate(const CqdString& templatePath) {
    const TemplateLayout& layout = m_layout;
    const double width = layout.imageWidth, height = layout.imageHeight;
    if (!(width > 0) || !(height > 0) || !(layout.focalLength > 0) || layout.rowCount < 1 ||
        layout.rowCount > TemplateLayout::kMaxRows)
        return false;
    // The film back of a 35 mm camera along the longer side.
    const double filmBackWidth = width > height ? 36.0 : 24.0;
    const double filmBackHeight = filmBackWidth / (width / height);
    const double fieldOfView = 2 * std::atan(filmBackWidth / (2 * layout.focalLength)) * kRadiansToDegrees;

    CqdmlDocument document;
    CqdmlProject* root = document.NewProject();
    if (!root) return false;
    const CqdString file = AbsolutePath(templatePath);
    // Written by this program's own rule, so that loading a project made from it raises no version
    // question.
    root->SetVersion(kProjectFileVersion);
    root->SetPath(DocumentPath(file));

    CqdmlCameraInfo* info = root->NewCameraInfo();
    info->SetId(1);
    info->SetFilmBackWidth(filmBackWidth);
    info->SetFilmBackHeight(filmBackHeight);
    info->SetImageWidth(uint32_t(width));
    info->SetImageHeight(uint32_t(height));
    info->SetFovX(fieldOfView);
    info->SetRadialDistortion(layout.distortion);
    // Device states written as the project writer writes them.
    info->SetFilmBackState(CameraStateToFile(1));
    info->SetFovState(CameraStateToFile(2));
    info->SetDistortionState(CameraStateToFile(2));
    info->SetPrincipalPointState(CameraStateToFile(0));

    static const double kRolls[4] = {0, -90, 90, 180};
    const double roll = kRolls[std::clamp(layout.imageRotation, 0, 3)] * kDegreesToRadians;
    const double direction = (layout.imageOrder - 0.5) * 2;
    uint32_t count = 0;
    for (int row = 0; row < layout.rowCount; ++row) {
        const int32_t images = layout.imagesPerRow[row];
        const double tilt = layout.tiltPerRow[row] * kDegreesToRadians;
        for (int32_t j = 0; j < images; ++j) {
            ++count;
            char name[32];
            std::snprintf(name, sizeof name, "image_%03u", count);
            CqdmlShot* shot = root->NewShot();
            shot->SetId(count);
            shot->SetCameraInfoId(1);
            shot->SetWidth(uint32_t(width));
            shot->SetHeight(uint32_t(height));
            CqdmlCameraFrame* frame = shot->NewCameraFrame();
            frame->SetFovX(fieldOfView);
            frame->SetRadialDistortion(layout.distortion);
            const double pan = j * (360.0 / images) * direction * kDegreesToRadians;
            const CqdMatrix33 rotation = Matrix33Multiply(
                Matrix33Multiply(RotationFromAnglesXYZ(0, 0, roll), RotationFromAnglesXYZ(-tilt, 0, 0)),
                RotationFromAnglesXYZ(0, pan, 0));
            const CqdVect3<double> angles = ProjectAnglesFromRotation(rotation);
            CqdmlRotation* r = frame->NewRotation();
            r->SetX(angles.x);
            r->SetY(angles.y);
            r->SetZ(angles.z);
            r->SetKeptAtZero(true);
            CqdmlImagePlane* plane = shot->NewImagePlane();
            plane->SetImagePath(CqdMakeRelativePath(CqdString(name), file).GetMultiByte());
            plane->NewImageFrame()->SetRl(1);
        }
    }

    CqdmlMosaic* mosaic = root->NewMosaic();
    for (uint32_t id = 1; id <= count; ++id) mosaic->AddShotId(int32_t(id));
    mosaic->NewCameraFrame()->SetFovX(1.1 * fieldOfView);
    // The layout was checked in its dialog; what is left to fail is the writing, after the user
    // chose the file, so it is told with the writer's reason.
    std::string why;
    if (CxmlSaveDocument(file.GetMultiByte(), document, false, &why)) return true;
    CqdString text;
    text.Format(CqdGetMessageFormat(kSaveFailedMessage, "%s%s").GetMultiByte(), CqdGetFileName(file).GetMultiByte(),
                why.c_str());
    return ReportFailure(text);
}
