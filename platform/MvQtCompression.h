// Components, pictures and image compression of the movie layer.
//
// Components: the compressors ('imco') this layer really has, found by FindNextComponent and
// opened as instances that keep a codec-settings block byte for byte (no codec here has a
// settings dialog or uses the block); graphics importers that draw an image file into a
// picture; and the movie-export calls, which answer kErrBadComponent because no exporter
// component exists (movies are flattened by FlattenMovieData instead).
//
// Compressors (codec quality 0 .. 1024, as kCodecMinQuality .. kCodecLosslessQuality):
//   'jpeg' "Photo - JPEG": baseline JFIF through libjpeg. Quality maps to the JPEG quality
//          piecewise linearly through 0 -> 5, 256 -> 25, 512 -> 50, 768 -> 75, 1023 -> 95 and
//          1024 -> 100; from 1023 up the chroma is kept at full resolution (4:4:4), below it
//          halved both ways (4:2:0).
//   'cvid' "Cinepak": through the video library's Cinepak encoder. Quality sets the encoder's
//          quantiser linearly from 31 (quality 0) to 1 (quality 1024), and from quality 768 up
//          the picture is coded in three strips with codebooks of their own (one strip below).
//          Pictures whose sides are not multiples of 4 are encoded with their last row and
//          column repeated and the frame header given the picture's own size.
// A colour depth of 0 or 24 compresses colour, 40 eight-bit grey (luma of the colour pixels).
//
// Pictures (PixMap) are 32-bit pixels in the order blue, green, red, alpha, as the system's
// images keep them; row 0 is the picture's top row at baseAddr, and rowBytes may be negative so
// that a bottom-up buffer can be described without copying it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MvQtAtoms.h"
#include "platform/MvQtBase.h"
#include "platform/MvQtMovies.h"

namespace MvQt {

// --- components ------------------------------------------------------------------------------

struct ComponentRecord;
class ComponentInstanceRecord;
using Component = const ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;

constexpr OSType kImageCompressorComponentType = FourCC("imco");
constexpr OSType kMovieExportType = FourCC("spit");

// Fields of 0 match anything.
struct ComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

// The registered component after `previous` (null: the first) that matches, or null.
Component FindNextComponent(Component previous, const ComponentDescription& looking);
// Type, subtype and name of a component; false for null.
bool GetComponentInfo(Component component, ComponentDescription* description, std::string* name);
// A new instance, owned by the caller until CloseComponent; null for a null component.
ComponentInstance OpenComponent(Component component);
OSErr CloseComponent(ComponentInstance instance);

// Codec settings of a compressor instance: Get copies the kept block into the handle (resized;
// empty when none was set), Set keeps a copy of the handle's bytes. No codec has a dialog, so
// RequestSettings answers kErrNoSettingsDialog and changes nothing.
OSErr ImageCodecGetSettings(ComponentInstance instance, Handle settings);
OSErr ImageCodecSetSettings(ComponentInstance instance, Handle settings);
OSErr ImageCodecRequestSettings(ComponentInstance instance, Handle settings, const Rect* where, void* filterProc);

// Movie export: no exporter component exists here.
OSErr MovieExportSetSettingsFromAtomContainer(ComponentInstance instance, QTAtomContainer settings);
OSErr MovieExportToFile(ComponentInstance instance, const FSSpec& file, Movie movie, Track onlyThisTrack,
                        TimeValue startTime, TimeValue duration);

// --- codecs ----------------------------------------------------------------------------------

using CodecType = OSType;
using CodecQ = uint32_t;
constexpr CodecQ kCodecMinQuality = 0x000;
constexpr CodecQ kCodecLowQuality = 0x100;
constexpr CodecQ kCodecNormalQuality = 0x200;
constexpr CodecQ kCodecHighQuality = 0x300;
constexpr CodecQ kCodecMaxQuality = 0x3FF;
constexpr CodecQ kCodecLosslessQuality = 0x400;

constexpr CodecType kJpegCodecType = FourCC("jpeg");
constexpr CodecType kCinepakCodecType = FourCC("cvid");

// The JPEG quality that a codec quality gives (see above).
int JpegQualityFromCodecQuality(CodecQ quality);

struct CodecNameSpec {
    Component codec = nullptr;
    CodecType cType = 0;
    std::string typeName;
};
struct CodecNameSpecList {
    std::vector<CodecNameSpec> list;
};
// The compressors, in a fixed order; `showAll` changes nothing (there are no hidden ones).
OSErr GetCodecNameList(CodecNameSpecList** list, int16_t showAll);
OSErr DisposeCodecNameList(CodecNameSpecList* list);

// An image description in the form a video sample description takes in the file: 86 bytes,
// big-endian (size, codec type, 6 reserved bytes, data-reference index, version, revision,
// vendor, temporal and spatial quality, width, height, 72 dpi both ways, data size, frame count,
// the codec name as a 32-byte Pascal string, depth, colour table id -1).
constexpr int kImageDescriptionSize = 86;
struct ImageDescription {
    CodecType cType = 0;
    int32_t dataRefIndex = 0;
    CodecQ temporalQuality = 0;
    CodecQ spatialQuality = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataSize = 0;
    int32_t frameCount = 0;
    std::string name;
    int32_t depth = 0;
    int32_t clutID = 0;
};
// Reads the fields of a description handle; kErrParam when it is shorter than 86 bytes.
OSErr GetImageDescription(Handle description, ImageDescription* out);

// --- pictures --------------------------------------------------------------------------------

constexpr OSType k32BGRAPixelFormat = FourCC("BGRA");

struct PixMap {
    uint8_t* baseAddr = nullptr;
    int64_t rowBytes = 0;
    Rect bounds;
    OSType pixelFormat = k32BGRAPixelFormat;
};

struct GWorldRecord;
using GWorldPtr = GWorldRecord*;

// A picture with pixels of its own (cleared); only a depth of 32 is made.
OSErr NewGWorld(GWorldPtr* world, int16_t pixelDepth, const Rect& bounds);
// A picture over the caller's pixels, which must outlive it.
OSErr NewGWorldFromPtr(GWorldPtr* world, OSType pixelFormat, const Rect& bounds, uint8_t* baseAddr, int64_t rowBytes);
void DisposeGWorld(GWorldPtr world);
PixMap* GetGWorldPixMap(GWorldPtr world);
// Pixels never move here; LockPixels answers whether there are any.
bool LockPixels(PixMap* pixMap);
void UnlockPixels(PixMap* pixMap);

// An upper bound of the compressed size of `rect` of the picture; the codec is any compressor of
// the type when `codec` is null.
OSErr GetMaxCompressionSize(const PixMap* source, const Rect& rect, int16_t colorDepth, CodecQ quality, CodecType cType,
                            Component codec, int64_t* size);
// Compresses `rect` of the picture into `data` (capacity bytes) and writes its image description
// into `description` (resized to 86 bytes); the description's data size is the compressed size.
// kErrNoCodec for a type without a compressor (also when the video library that Cinepak works
// through cannot be loaded), kErrParam for a rectangle outside the picture or an unknown depth,
// kErrBufferTooSmall when the result does not fit.
OSErr FCompressImage(const PixMap* source, const Rect& rect, int16_t colorDepth, CodecQ quality, CodecType cType,
                     Component codec, Handle description, uint8_t* data, int64_t capacity);
// Why the video library cannot be loaded (its name and the loader's reason), for the message of a
// failed movie; empty when it loads. Loads it if nothing has yet.
std::string GetCodecLibraryError();

// --- graphics importers ----------------------------------------------------------------------

// An importer for an image file the platform's picture decoder reads; closed by CloseComponent.
OSErr GetGraphicsImporterForFile(const FSSpec& file, ComponentInstance* importer);
OSErr GraphicsImportGetNaturalBounds(ComponentInstance importer, Rect* bounds);
// Where Draw paints: the picture, and the rectangle in it that the whole image fills (by default
// the natural bounds). Pixels outside the picture are clipped.
OSErr GraphicsImportSetGWorld(ComponentInstance importer, GWorldPtr world);
OSErr GraphicsImportSetBoundsRect(ComponentInstance importer, const Rect& bounds);
OSErr GraphicsImportDraw(ComponentInstance importer);

}  // namespace MvQt
