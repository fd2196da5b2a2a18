// The panorama conversion of the mosaic kernel: a panorama already on disk becomes one of the cube
// outputs or a cylindrical movie without rendering a shot. The source is a set of six face files
// named as the export names its faces, or one 360-degree image: read as a spherical panorama and
// cut into faces a quarter of its width square, or, for a cylindrical movie, taken as the cylinder
// itself at the movie's stepped width. Everything about the source is read and checked before an
// output is touched; the outputs then go through the export's own writer, so a conversion names
// its files, asks before overwriting and fails (dropping what it wrote, keeping the files that were
// there, with a message) as an export does.
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "geometry/CylinderToCube.h"
#include "image/CqdImageConversion.h"
#include "image/CqdImageFlip.h"
#include "image/CqdImageSaver.h"
#include "image/CqdLoaderRegistry.h"
#include "kernels/CmosKernel.h"
#include "output/CmosCubeFaceFiles.h"
#include "output/CmosExportChecks.h"
#include "output/CmosExportWriter.h"
#include "output/CmosOutputData.h"
#include "output/CmosOutputSettings.h"
#include "project/CqdDatabase.h"

namespace {

using namespace CmosOutput;
namespace fs = std::filesystem;

constexpr int32_t kMessageNotSupported = 5000057;  // "Panorama conversion not supported"
// The refusals of a source, with the values their texts name.
enum RefusalMessage : int32_t {
    kNoSourceChosen = 5000061,      // "No panorama is chosen to convert."
    kNoOutputName = 5000062,        // "The conversion has no output name."
    kIncompleteSet = 5000063,       // source, the missing faces
    kUnreadableSet = 5000064,       // why
    kFaceNotSquare = 5000065,       // face, width, height
    kFacesOfTwoSizes = 5000066,     // face, width, height, first face, width, height
    kFacesTooSmall = 5000067,       // source, width, height
    kUnreadablePanorama = 5000068,  // source, why
    kPanoramaTooSmall = 5000069,    // source, width, height
    kWidthNotQuartered = 5000070,   // source, width
    kFacesTooLarge = 5000071,       // source, largest side
    kOverTheSource = 5000072,       // source
    kNoMemory = 5000073,            // source
};
// The smallest face a conversion makes or takes; a panorama cut into faces is four of them wide.
constexpr int32_t kMinFaceSide = 2;

// What the outputs are written from: the six faces in their slots, or the cylindrical movie's
// panorama, ready for the movie maker.
struct ConversionInput {
    CubeFaceSlots faces;
    std::unique_ptr<CqdImage> panorama;
};

// Thrown while the source is read: the message the user is shown instead of a conversion.
struct Refusal {
    CqdString text;
};

// The refusal's message filled with its values; `placeholders` lists their conversions, so that
// a translated text that would read other values is never used.
template <typename... Values>
Refusal Refuse(int32_t messageId, const char* placeholders, const Values&... values) {
    Refusal refusal;
    const CqdString format = CqdGetMessageFormat(messageId, placeholders);
    if constexpr (sizeof...(values) == 0)
        refusal.text = format;
    else
        refusal.text.Format(format.GetMultiByte(), values...);
    return refusal;
}

bool IsConvertibleType(int32_t type) {
    return type == kExportCylinderMovie || type == kExportCubeMovie || type == kExportShockwave ||
           type == kExportVrml || type == kExportCubeFaces;
}

std::vector<CqdString> FaceFileNames(const CqdString& path, int32_t kind) {
    std::vector<CqdString> names;
    for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom; ++face)
        names.push_back(MakeFaceFileName(path, face, kind));
    return names;
}

bool Exists(const CqdString& path) {
    std::error_code error;
    return fs::exists(fs::path(path.ToUtf8()), error);
}

// A source named as one face of a set whose other faces are partly there is a set with faces
// missing, not a panorama that happens to be square.
void RefuseIncompleteSet(const CqdString& source, const CqdImage& image) {
    const int32_t kind = NamedFaceFileSet(source);
    if (kind == kNoFaceSet || image.width != image.height) return;
    const std::vector<CqdString> names = FaceFileNames(source, kind);
    bool named = false;
    int present = 0;
    std::string missing;
    for (const CqdString& name : names) {
        named = named || name == source;
        if (Exists(name)) {
            ++present;
        } else {
            missing += (missing.empty() ? "" : ", ") + CqdGetFileName(name).ToUtf8();
        }
    }
    if (named && present > 1) throw Refuse(kIncompleteSet, "%s%s", source.GetMultiByte(), missing.c_str());
}

// The six faces of a set: all there (else the set was not detected), all loaded, square and of
// one size.
void ReadFaceSet(const CqdString& source, int32_t kind, bool forMovie, ConversionInput& input) {
    std::string why;
    if (!LoadCubeFaces(source, input.faces, nullptr, forMovie, &why)) throw Refuse(kUnreadableSet, "%s", why.c_str());
    const std::vector<CqdString> names = FaceFileNames(source, kind);
    const CqdImage& first = *input.faces[0];
    if (first.width != first.height)
        throw Refuse(kFaceNotSquare, "%s%d%d", names[0].GetMultiByte(), first.width, first.height);
    for (size_t i = 1; i < input.faces.size(); ++i) {
        const CqdImage& face = *input.faces[i];
        if (face.width != first.width || face.height != first.height)
            throw Refuse(kFacesOfTwoSizes, "%s%d%d%s%d%d", names[i].ToUtf8().c_str(), face.width, face.height,
                         names[0].ToUtf8().c_str(), first.width, first.height);
    }
    if (first.width < kMinFaceSide)
        throw Refuse(kFacesTooSmall, "%s%d%d", source.GetMultiByte(), first.width, first.height);
}

// One 360-degree image: the cylindrical movie's panorama at the movie's width, or six faces a
// quarter of its width square. The output size of the settings follows.
void ReadPanorama(const CqdString& source, CqdMerivaneRenderParams& s, ConversionInput& input) {
    std::string why;
    std::unique_ptr<CqdImage> panorama = CqdLoaderRegistry::Instance().Load(source.GetMultiByte(), &why);
    if (!panorama) throw Refuse(kUnreadablePanorama, "%s%s", source.GetMultiByte(), why.c_str());
    RefuseIncompleteSet(source, *panorama);
    if (panorama->width < 4 * kMinFaceSide || panorama->height < 2)
        throw Refuse(kPanoramaTooSmall, "%s%d%d", source.GetMultiByte(), panorama->width, panorama->height);

    if (s.exportType == kExportCylinderMovie) {
        // The movie's height follows from the reference view, as an export's does, not from the
        // image: the image is resampled to the size an export of these settings would render.
        SetOutputWidth(s, panorama->width);
        if (const int32_t refusal = CheckOutputSize(s)) throw Refuse(refusal, "");
        input.panorama = panorama->Resample(s.outputWidth, s.outputHeight, nullptr);
        panorama.reset();
        if (!input.panorama || !ConvertImageType(input.panorama, ImageTypeRGBA8)) throw std::bad_alloc();
        FlipImageRows(*input.panorama);
        return;
    }

    if (panorama->width % 4 != 0) throw Refuse(kWidthNotQuartered, "%s%d", source.GetMultiByte(), panorama->width);
    const int32_t side = panorama->width / 4;
    if (side > kMaxCubeFaceSide) throw Refuse(kFacesTooLarge, "%s%d", source.GetMultiByte(), kMaxCubeFaceSide);
    if (!CutSphereIntoFaces(panorama, input.faces, s.exportType == kExportCubeMovie, side, &why))
        throw std::bad_alloc();
    s.outputWidth = side;
    s.outputHeight = side;
}

// Deleting an output before writing it, or after a failure, must never take a file being read.
void RefuseWritingOverTheSource(const CqdMerivaneRenderParams& s, const std::vector<CqdString>& sources) {
    for (const CqdString& output : GetExportOutputFiles(s)) {
        if (!Exists(output)) continue;
        for (const CqdString& source : sources) {
            std::error_code error;
            if (fs::equivalent(fs::path(output.ToUtf8()), fs::path(source.ToUtf8()), error))
                throw Refuse(kOverTheSource, "%s", source.GetMultiByte());
        }
    }
}

}  // namespace

void CmosKernel::PrepareConversionSettings() {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    CqdMerivaneRenderParams& s = database->GetRenderParams();
    // The image exports render the panorama, which a conversion cannot: they become the cubic
    // movie.
    if (s.exportType == 0 || s.exportType == kExportPlane || s.exportType == kExportSphere ||
        s.exportType == kExportCylinder)
        s.exportType = kExportCubeMovie;
    if (s.imageFormat == 0) s.imageFormat = ImageFormatJPEG;
    NormalizeRenderSettings(s);
}

void CmosKernel::SetConversionSource(const CqdString& path) {
    m_conversionSource = path;
    RefreshData(kConversionSourceId, kRefreshAll);
}

bool CmosKernel::IsConversionReady() {
    return !m_conversionSource.IsEmpty() && !m_dialogSettings.outputDirectory.IsEmpty() &&
           !m_dialogSettings.outputName.IsEmpty();
}

void CmosKernel::ConvertPanorama() {
    CqdDatabase* database = GetDatabase();
    if (!database) return;
    CqdMerivaneRenderParams& s = m_exportSettings;
    s = database->GetRenderParams();
    ResolveOutputDirectory(s);
    s.cubeFace = 0;
    const CqdString source = m_conversionSource;
    if (!IsConvertibleType(s.exportType))
        return PublishPrompt(kMessageNotSupported, CqdMessagePromptNotifier::IconInformation);
    NormalizeRenderSettings(s);

    ConversionInput input;
    try {
        if (source.IsEmpty()) throw Refuse(kNoSourceChosen, "");
        if (s.outputName.IsEmpty()) throw Refuse(kNoOutputName, "");
        const int32_t kind = DetectFaceFileSet(source);
        std::vector<CqdString> sources{source};
        if (kind != kNoFaceSet) {
            // A cylindrical movie is made from one panorama image, never from faces.
            if (s.exportType == kExportCylinderMovie)
                return PublishPrompt(kMessageNotSupported, CqdMessagePromptNotifier::IconInformation);
            ReadFaceSet(source, kind, s.exportType == kExportCubeMovie, input);
            s.outputWidth = input.faces[0]->width;
            s.outputHeight = input.faces[0]->height;
            sources = FaceFileNames(source, kind);
        } else {
            ReadPanorama(source, s, input);
        }
        RefuseWritingOverTheSource(s, sources);
    } catch (const Refusal& refusal) {
        return PublishPromptText(refusal.text, CqdMessagePromptNotifier::IconInformation);
    } catch (const std::bad_alloc&) {
        return PublishPromptText(Refuse(kNoMemory, "%s", source.GetMultiByte()).text,
                                 CqdMessagePromptNotifier::IconInformation);
    }

    // The one overwrite question an export asks, over every file the conversion writes.
    if (!ConfirmExportOutputs(s)) return;

    // Every step's result counts: the first failure stops the writer, deletes the outputs and
    // says so.
    CmosExportWriter writer(s, GetPreferencesKernel(), m_qtPrefsKernel);
    writer.SetPreviewFacesFromFile(false);
    try {
        int32_t result = writer.Begin();
        if (input.panorama) {
            if (result == kExportWriteOk) result = writer.Write(*input.panorama, 0);
            input.panorama.reset();
        } else {
            for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom && result == kExportWriteOk; ++face) {
                result = writer.Write(*input.faces[face - kCubeFaceFront], face);
                input.faces[face - kCubeFaceFront].reset();
            }
        }
        if (result == kExportWriteOk) result = writer.Finish();
        if (result == kExportWriteOk) result = writer.Commit();
        if (result != kExportWriteOk) writer.Abort(kRenderFailed);
    } catch (const std::bad_alloc&) {
        writer.Abort(kRenderFailed);
    }
}
