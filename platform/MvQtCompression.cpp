/*
 * Offers the movie layer's components: a search over two compressors, pixel worlds, image
 * compression and importers that draw image files. A Component is the address of a fixed record,
 * so components are compared by address and are not freed. A compression request is checked, cut
 * out of the pixel map as a tile, handed to the codec and then described in a big-endian record
 * that GetImageDescription can read back. An importer reads its file when it is made, needs a
 * world before it can draw, and decodes its pixels at the first draw.
 */
#include "platform/MvQtCompression.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/CqdPlatformImageImporter.h"
#include "platform/MvQtBytes.h"
#include "platform/MvQtCodecs.h"
#include "platform/MvRegularFile.h"

namespace MvQt {

// --- components ------------------------------------------------------------------------------

struct ComponentRecord {
    ComponentDescription description;
    // Goes into the image description as well, where the field has room for 31 characters.
    const char* name;
};

namespace {

constexpr OSType kManufacturer = FourCC("mrvn");
constexpr OSType kGraphicsImporterType = FourCC("grip");

// The compressors, in the order the codec list gives them.
const ComponentRecord kCompressors[] = {
    {{kImageCompressorComponentType, kCinepakCodecType, kManufacturer, 0, 0}, "Cinepak"},
    {{kImageCompressorComponentType, kJpegCodecType, kManufacturer, 0, 0}, "Photo - JPEG"},
};
// Importers are made for a file, never found by a search.
const ComponentRecord kImporter = {{kGraphicsImporterType, 0, kManufacturer, 0, 0}, "Image file"};

// Largest picture an importer decodes: 2^28 pixels, as the system's own image loaders.
constexpr int64_t kMaxImportPixels = int64_t{1} << 28;

// A zero type, subtype or manufacturer in `want` matches anything. Flags are compared just in the
// bits of the mask, so a mask of 0 accepts all flags, and an all-zero description finds every
// compressor in turn.
bool Matches(const ComponentDescription& have, const ComponentDescription& want) {
    const uint32_t mask = want.componentFlagsMask;
    return (!want.componentType || want.componentType == have.componentType) &&
           (!want.componentSubType || want.componentSubType == have.componentSubType) &&
           (!want.componentManufacturer || want.componentManufacturer == have.componentManufacturer) &&
           (have.componentFlags & mask) == (want.componentFlags & mask);
}

// Decides by address: the record must lie inside kCompressors. An importer's component is outside
// it, so the codec settings calls refuse importer instances.
bool IsCompressor(Component component) {
    return component >= std::begin(kCompressors) && component < std::end(kCompressors);
}

const ComponentRecord* CompressorFor(CodecType type) {
    for (const ComponentRecord& record : kCompressors) {
        if (record.description.componentSubType == type) return &record;
    }
    return nullptr;
}

}  // namespace

// What an importer instance carries between calls. An empty `pixels` means that nothing has been
// decoded yet.
struct ImporterState {
    // Sides up to what the pixel budget allows for a one-row picture.
    CqdPlatformImageImporter decoder{kMaxImportPixels, kMaxImportPixels};
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // decoded at the first draw
    // Borrowed: the importer stores the pointer and does not free it, so the world must outlive
    // the last draw into it.
    GWorldPtr world = nullptr;
    // Where the whole picture lands, in the world's coordinates. It may reach outside the world;
    // drawing clips it.
    Rect bounds;
};

// One type serves both kinds of instance. `importer` is set just by GetGraphicsImporterForFile,
// and the GraphicsImport calls test it to refuse instances that came from OpenComponent.
class ComponentInstanceRecord {
public:
    explicit ComponentInstanceRecord(Component c) : component(c) {}
    Component component;
    // Kept and given back byte for byte. FCompressImage takes a Component and not an instance, so
    // these bytes do not reach it.
    std::vector<uint8_t> settings;
    std::unique_ptr<ImporterState> importer;
};

struct GWorldRecord {
    PixMap pixMap;
    // Empty when the pixels belong to the caller. Otherwise pixMap.baseAddr points into this
    // vector, so it must not be resized once the world is made.
    std::vector<uint8_t> own;
};

// Pass null to start and then each answer to go on. After the last compressor the start is already
// the end of the array, so the loop does not run and the answer is null.
Component FindNextComponent(Component previous, const ComponentDescription& looking) {
    const ComponentRecord* start = std::begin(kCompressors);
    if (previous) {
        if (!IsCompressor(previous)) return nullptr;
        start = previous + 1;
    }
    for (const ComponentRecord* record = start; record != std::end(kCompressors); ++record) {
        if (Matches(record->description, looking)) return record;
    }
    return nullptr;
}

bool GetComponentInfo(Component component, ComponentDescription* description, std::string* name) {
    if (!component) return false;
    if (description) *description = component->description;
    if (name) *name = component->name;
    return true;
}

ComponentInstance OpenComponent(Component component) {
    if (!component) return nullptr;
    try {
        return new ComponentInstanceRecord(component);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Closing an importer also frees its decoded pixels, but not the world it was drawing into.
OSErr CloseComponent(ComponentInstance instance) {
    if (!instance) return kErrBadComponent;
    delete instance;
    return kNoErr;
}

OSErr ImageCodecGetSettings(ComponentInstance instance, Handle settings) {
    if (!instance || !IsCompressor(instance->component)) return kErrBadComponent;
    if (!settings) return kErrParam;
    SetHandleSize(settings, int64_t(instance->settings.size()));
    // SetHandleSize returns nothing, so its outcome has to be fetched here, before another memory
    // call replaces it.
    if (MemError() != kNoErr) return kErrMemFull;
    std::copy(instance->settings.begin(), instance->settings.end(), HandleData(settings));
    return kNoErr;
}

// Takes a copy, so the caller still owns the handle and may dispose of it at once. An empty handle
// clears the stored settings.
OSErr ImageCodecSetSettings(ComponentInstance instance, Handle settings) {
    if (!instance || !IsCompressor(instance->component)) return kErrBadComponent;
    if (!settings) return kErrParam;
    try {
        instance->settings = settings->bytes;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
    return kNoErr;
}

OSErr ImageCodecRequestSettings(ComponentInstance instance, Handle, const Rect*, void*) {
    if (!instance || !IsCompressor(instance->component)) return kErrBadComponent;
    return kErrNoSettingsDialog;
}

// Neither the compressors nor the importer can export a movie, so both export calls refuse
// whatever instance they get.
OSErr MovieExportSetSettingsFromAtomContainer(ComponentInstance, QTAtomContainer) { return kErrBadComponent; }

OSErr MovieExportToFile(ComponentInstance, const FSSpec&, Movie, Track, TimeValue, TimeValue) {
    return kErrBadComponent;
}

// --- codec list and descriptions -------------------------------------------------------------

OSErr GetCodecNameList(CodecNameSpecList** list, int16_t) {
    if (!list) return kErrParam;
    *list = nullptr;
    try {
        // Held by a unique_ptr while it is filled, so that a failing push_back frees the partial
        // list and the caller's pointer stays null.
        auto made = std::make_unique<CodecNameSpecList>();
        for (const ComponentRecord& record : kCompressors)
            made->list.push_back({&record, record.description.componentSubType, record.name});
        *list = made.release();
        return kNoErr;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

OSErr DisposeCodecNameList(CodecNameSpecList* list) {
    delete list;
    return kNoErr;
}

OSErr GetImageDescription(Handle description, ImageDescription* out) {
    // This test covers all the reads below, which take 86 bytes in all and are not checked one by
    // one. A null handle has size 0 and fails here too.
    if (!out || GetHandleSize(description) < kImageDescriptionSize) return kErrParam;
    BeReader in(HandleData(description), size_t(kImageDescriptionSize));
    in.U32();
    out->cType = in.U32();
    in.Skip(6);
    out->dataRefIndex = int32_t(in.U16());
    in.Skip(2 + 2 + 4);  // version, revision, vendor
    out->temporalQuality = in.U32();
    out->spatialQuality = in.U32();
    out->width = int32_t(in.U16());
    out->height = int32_t(in.U16());
    in.Skip(8);  // resolution
    out->dataSize = int32_t(in.U32());
    out->frameCount = int32_t(in.U16());
    const uint8_t* name = in.Bytes(32);
    // The first of the 32 bytes is the length. It comes from the data, so it is cut to the 31
    // characters that can follow it in the field.
    out->name.assign(reinterpret_cast<const char*>(name + 1), std::min<size_t>(name[0], 31));
    out->depth = int16_t(in.U16());
    // The 0xFFFF that FCompressImage writes for "no colour table" comes out as -1.
    out->clutID = int16_t(in.U16());
    return kNoErr;
}

// --- pictures --------------------------------------------------------------------------------

namespace {

bool RectIsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Coordinates are those of the map's bounds, not offsets from its corner. With bounds starting at
// left 10, top 20 and 400 bytes a row, the pixel (12, 21) lies 400 + 8 = 408 bytes after baseAddr.
// With negative rowBytes, baseAddr is still the top row and later rows lie at lower addresses.
uint8_t* PixelAddress(const PixMap& map, int32_t x, int32_t y) {
    return map.baseAddr + int64_t(y - map.bounds.top) * map.rowBytes + int64_t(x - map.bounds.left) * 4;
}

// With `own` set, the base and rowBytes passed in are ignored and replaced by those of a new
// buffer. Without it they are stored as given, so the caller has to check them first, as
// NewGWorldFromPtr does.
OSErr MakeWorld(GWorldPtr* world, const Rect& bounds, uint8_t* base, int64_t rowBytes, bool own) {
    if (!world) return kErrParam;
    *world = nullptr;
    if (RectIsEmpty(bounds)) return kErrParam;
    const int64_t width = int64_t(bounds.right) - bounds.left;
    const int64_t height = int64_t(bounds.bottom) - bounds.top;
    try {
        auto made = std::make_unique<GWorldRecord>();
        if (own) {
            // At 4 bytes a pixel this holds an owned buffer to 1 GiB.
            if (width * height > kMaxImportPixels) return kErrMemFull;
            // The resize clears the bytes, so a new world starts with every channel at 0, alpha
            // included.
            made->own.resize(size_t(width * height * 4));
            base = made->own.data();
            rowBytes = width * 4;
        }
        made->pixMap.baseAddr = base;
        made->pixMap.rowBytes = rowBytes;
        made->pixMap.bounds = bounds;
        made->pixMap.pixelFormat = k32BGRAPixelFormat;
        *world = made.release();
        return kNoErr;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

// Checks a compression request; gives the compressor and whether it is grey.
OSErr CheckRequest(const PixMap* source, const Rect& rect, int16_t colorDepth, CodecType cType, Component codec,
                   const ComponentRecord** compressor, bool* grey) {
    *compressor = CompressorFor(cType);
    if (!*compressor) return kErrNoCodec;
    // A null codec leaves the choice to the type. One that is given must be the very record of
    // that type, so the Cinepak component with the JPEG type is refused.
    if (codec && codec != *compressor) return kErrParam;
    // Depths 0 and 24 both mean colour; 40 means 8-bit grey.
    if (colorDepth != 0 && colorDepth != 24 && colorDepth != 40) return kErrParam;
    *grey = colorDepth == 40;
    // The compressors read the tile's rows without knowing the map's bounds, so a rectangle
    // reaching outside them has to be stopped here.
    if (!source || !source->baseAddr || source->pixelFormat != k32BGRAPixelFormat || RectIsEmpty(rect) ||
        rect.left < source->bounds.left || rect.top < source->bounds.top || rect.right > source->bounds.right ||
        rect.bottom > source->bounds.bottom)
        return kErrParam;
    return kNoErr;
}

}  // namespace

OSErr NewGWorld(GWorldPtr* world, int16_t pixelDepth, const Rect& bounds) {
    // Cleared before the depth is looked at, so that the caller finds null after any failure.
    if (world) *world = nullptr;
    if (pixelDepth != 32) return kErrParam;
    return MakeWorld(world, bounds, nullptr, 0, true);
}

OSErr NewGWorldFromPtr(GWorldPtr* world, OSType pixelFormat, const Rect& bounds, uint8_t* baseAddr, int64_t rowBytes) {
    if (world) *world = nullptr;
    if (pixelFormat != k32BGRAPixelFormat || !baseAddr) return kErrParam;
    const int64_t width = int64_t(bounds.right) - bounds.left;
    // A row must hold at least its own pixels, in either direction: for a width of 100, 400 and
    // -400 pass while -399 to 399 are refused. An inverted rectangle has a negative width and
    // slips through this test, but MakeWorld turns it away as empty.
    if (rowBytes > -width * 4 && rowBytes < width * 4) return kErrParam;
    return MakeWorld(world, bounds, baseAddr, rowBytes, false);
}

// Frees the pixels of a world made by NewGWorld; those given to NewGWorldFromPtr stay with the
// caller.
void DisposeGWorld(GWorldPtr world) { delete world; }

PixMap* GetGWorldPixMap(GWorldPtr world) { return world ? &world->pixMap : nullptr; }

// Pixels do not move here, so this just tells whether there are any, and UnlockPixels has nothing
// to undo.
bool LockPixels(PixMap* pixMap) { return pixMap && pixMap->baseAddr; }

void UnlockPixels(PixMap*) {}

// The quality is ignored, as the bound is meant to hold for all of them. A 100 x 50 JPEG is
// rounded up to 112 x 64 pixels, which gives 112 * 64 * 6 + 2048 = 45056 bytes; the same picture
// in Cinepak gives 100 * 52 * 6 + 8192 = 39392.
OSErr GetMaxCompressionSize(const PixMap* source, const Rect& rect, int16_t colorDepth, CodecQ, CodecType cType,
                            Component codec, int64_t* size) {
    if (!size) return kErrParam;
    *size = 0;
    const ComponentRecord* compressor = nullptr;
    bool grey = false;
    const OSErr error = CheckRequest(source, rect, colorDepth, cType, codec, &compressor, &grey);
    if (error != kNoErr) return error;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    *size = cType == kJpegCodecType ? JpegMaxCompressedSize(width, height) : CinepakMaxCompressedSize(width, height);
    return kNoErr;
}

// Writes the compressed picture to `data` and its particulars to `description`. The compressed
// size is not returned; the caller finds it in the description's data size. A request that is
// refused or fails to compress leaves the description untouched.
OSErr FCompressImage(const PixMap* source, const Rect& rect, int16_t colorDepth, CodecQ quality, CodecType cType,
                     Component codec, Handle description, uint8_t* data, int64_t capacity) {
    const ComponentRecord* compressor = nullptr;
    bool grey = false;
    OSErr error = CheckRequest(source, rect, colorDepth, cType, codec, &compressor, &grey);
    if (error != kNoErr) return error;
    if (!description || !data || capacity <= 0) return kErrParam;
    TileView tile;
    // The tile points straight into the source map without copying, and keeps the map's rowBytes
    // because its rows are that far apart whatever the tile's width.
    tile.top = PixelAddress(*source, rect.left, rect.top);
    tile.rowBytes = source->rowBytes;
    tile.width = rect.right - rect.left;
    tile.height = rect.bottom - rect.top;
    quality = std::min(quality, kCodecLosslessQuality);
    int64_t size = 0;
    error = cType == kJpegCodecType ? CompressJpeg(tile, grey, quality, data, capacity, &size)
                                    : CompressCinepak(tile, grey, quality, data, capacity, &size);
    if (error != kNoErr) return error;
    // The description has 16 bits for each side and GetImageDescription reads the data size as a
    // signed 32-bit number.
    if (tile.width > 0xFFFF || tile.height > 0xFFFF || size > INT32_MAX) return kErrParam;

    std::vector<uint8_t> bytes;
    BeWriter out(bytes);
    // Order and widths must stay in step with GetImageDescription. The fields add up to 86 bytes,
    // and kImageDescriptionSize has to agree, because the copy at the end takes its length from
    // what was written here.
    out.U32(kImageDescriptionSize);
    out.U32(cType);
    out.Zeros(6);
    out.U16(1);  // data reference index
    out.U16(1);  // version
    out.U16(1);  // revision
    out.U32(kManufacturer);
    out.U32(0);  // temporal quality: every sample is a key frame
    out.U32(quality);
    out.U16(uint32_t(tile.width));
    out.U16(uint32_t(tile.height));
    // Horizontal and then vertical resolution, 72 pixels per inch as 16.16 fixed point
    // (0x00480000).
    out.U32(72u << 16);
    out.U32(72u << 16);
    out.U32(uint32_t(size));
    out.U16(1);  // frames per sample
    out.PascalString(compressor->name, 32);
    out.U16(grey ? 40 : 24);
    out.U16(0xFFFF);  // no colour table
    SetHandleSize(description, kImageDescriptionSize);
    if (MemError() != kNoErr) return kErrMemFull;
    std::memcpy(HandleData(description), bytes.data(), bytes.size());
    return kNoErr;
}

// --- graphics importers ----------------------------------------------------------------------

OSErr GetGraphicsImporterForFile(const FSSpec& file, ComponentInstance* importer) {
    if (!importer) return kErrParam;
    *importer = nullptr;
    try {
        auto state = std::make_unique<ImporterState>();
        std::FILE* stream = MvOpenRegularFileStream(file.path);
        if (!stream) {
            FSSpec probe;
            // The stream alone does not say why it failed to open, so the path is looked up again.
            // Just a missing file in an existing folder gives kErrFileNotFound; a missing folder
            // or a path that names a folder gives kErrCannotImport.
            return NativePathNameToFSSpec(file.path, &probe, 0) == kErrFileNotFound ? kErrFileNotFound
                                                                                    : kErrCannotImport;
        }
        // The result is kept until the stream is closed, so both outcomes close it. The later
        // CopyPixels has to work from what the decoder took in here.
        const bool read = state->decoder.Read(stream);
        std::fclose(stream);
        if (!read) return kErrCannotImport;
        state->width = state->decoder.Width();
        state->height = state->decoder.Height();
        // The decoder's own limits apply to each side, so the area is checked separately, in 64
        // bits. 16384 x 16384 is exactly 2^28 and passes; 20000 x 20000 does not.
        if (state->width < 1 || state->height < 1 || int64_t(state->width) * state->height > kMaxImportPixels)
            return kErrCannotImport;
        // Until GraphicsImportSetBoundsRect is called, the picture is drawn at its own size from
        // the origin.
        SetRect(&state->bounds, 0, 0, state->width, state->height);
        auto instance = std::make_unique<ComponentInstanceRecord>(&kImporter);
        instance->importer = std::move(state);
        *importer = instance.release();
        return kNoErr;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

// Gives the size of the image in the file, whatever bounds have been set for drawing.
OSErr GraphicsImportGetNaturalBounds(ComponentInstance importer, Rect* bounds) {
    if (!importer || !importer->importer) return kErrBadComponent;
    if (!bounds) return kErrParam;
    SetRect(bounds, 0, 0, importer->importer->width, importer->importer->height);
    return kNoErr;
}

// Null is accepted and detaches the importer from its world; drawing then answers kErrParam.
OSErr GraphicsImportSetGWorld(ComponentInstance importer, GWorldPtr world) {
    if (!importer || !importer->importer) return kErrBadComponent;
    importer->importer->world = world;
    return kNoErr;
}

OSErr GraphicsImportSetBoundsRect(ComponentInstance importer, const Rect& bounds) {
    if (!importer || !importer->importer) return kErrBadComponent;
    // Drawing divides by the width and height of these bounds, so an empty rectangle must not get
    // in.
    if (RectIsEmpty(bounds)) return kErrParam;
    importer->importer->bounds = bounds;
    return kNoErr;
}

// Scales the whole picture to the bounds and writes the part that falls inside the world. The
// decoded pixels are kept, so drawing again with other bounds or into another world does not
// decode again.
OSErr GraphicsImportDraw(ComponentInstance importer) {
    if (!importer || !importer->importer) return kErrBadComponent;
    ImporterState& state = *importer->importer;
    if (!state.world) return kErrParam;
    try {
        if (state.pixels.empty()) {
            state.pixels.resize(size_t(state.width) * size_t(state.height) * 4);
            std::vector<uint8_t*> rows(size_t(state.height));
            // The decoder is given one pointer per row, top row first, all into the one packed
            // buffer of width * 4 bytes a row.
            for (int32_t y = 0; y < state.height; ++y) rows[size_t(y)] = &state.pixels[size_t(y) * state.width * 4];
            state.decoder.CopyPixels(rows.data());
        }
    } catch (const std::bad_alloc&) {
        // Empty again, so that the next draw starts the decoding over instead of using a buffer
        // that was not filled.
        state.pixels.clear();
        return kErrMemFull;
    }
    // Nearest source pixel for each picture pixel inside both the bounds and the picture.
    const PixMap& map = state.world->pixMap;
    const Rect& to = state.bounds;
    const int64_t boundsWidth = int64_t(to.right) - to.left;
    const int64_t boundsHeight = int64_t(to.bottom) - to.top;
    // The overlap of bounds and world. When they do not meet, a loop below has nothing to run over
    // and the call still succeeds.
    const int32_t top = std::max(to.top, map.bounds.top);
    const int32_t bottom = std::min(to.bottom, map.bounds.bottom);
    const int32_t left = std::max(to.left, map.bounds.left);
    const int32_t right = std::min(to.right, map.bounds.right);
    for (int32_t y = top; y < bottom; ++y) {
        // Measured from the bounds and not from the clipped top, so clipping does not shift the
        // picture. Two rows stretched to four give source rows 0, 0, 1, 1; 100 rows shrunk to 50
        // take every second one, up to row 98. As y stays below to.bottom, the result stays below
        // the picture's height.
        const int64_t sy = (int64_t(y) - to.top) * state.height / boundsHeight;
        const uint8_t* sourceRow = &state.pixels[size_t(sy) * size_t(state.width) * 4];
        uint8_t* out = PixelAddress(map, left, y);
        for (int32_t x = left; x < right; ++x, out += 4) {
            const int64_t sx = (int64_t(x) - to.left) * state.width / boundsWidth;
            // All four bytes are copied, alpha included; nothing is blended with what the world
            // held.
            std::memcpy(out, sourceRow + sx * 4, 4);
        }
    }
    return kNoErr;
}

}  // namespace MvQt
