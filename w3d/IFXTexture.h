// Textures of the scene. A texture object (texture palette) owns at most one image source, which
// keeps the pixels in a texture map, codes them once through the image tools into a queue of
// finished file blocks and drops the raw pixels, and hands those blocks to the texture writer
// each time the file is written. The texture manager makes texture objects and image sources;
// one manager exists at a time.
#pragma once

#include <cstdint>

#include "w3d/IFXMarkable.h"
#include "w3d/W3dImageDescriptor.h"

struct IFXCoreServices;
struct IFXDataBlock;
struct IFXSceneGraph;

// The pixel buffer of an image source: width, height and bytes per pixel (1, 3 or 4).
struct IFXTextureMap : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("DEC1B7A8-3DC7-11D3-81F4-0004AC2EDBCD");

    // Each IFX_E_NO_PIXELS while there is no pixel buffer.
    virtual IFXResultCode GetWidth(uint32_t* out) = 0;
    virtual IFXResultCode GetHeight(uint32_t* out) = 0;
    virtual IFXResultCode GetFormat(uint32_t* out) = 0;
    virtual IFXResultCode GetSize(uint32_t* out) = 0;
    virtual uint32_t Matches(uint32_t width, uint32_t height, uint32_t format) = 0;
    virtual IFXResultCode GetData(uint8_t** out) = 0;
    virtual IFXResultCode Allocate(uint32_t width, uint32_t height, uint32_t format) = 0;
    // Resamples (nearest pixel) and converts the pixels to another size or format.
    virtual IFXResultCode Convert(uint32_t width, uint32_t height, uint32_t format) = 0;
};

struct IFXTextureImage : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("E220F3B1-5381-11D4-A13F-00A0C9A0F93B");
    static constexpr IFXGUID kIIDAlt1 = IFXMakeGUID("DEC1B7AC-3DC7-11D3-81F4-0004AC2EDBCD");
    static constexpr IFXGUID kIIDAlt2 = IFXMakeGUID("DEC1B7A6-3DC7-11D3-81F4-0004AC2EDBCD");

    // Copies the descriptor and size bytes of pixels; the size must be width x height x format.
    virtual IFXResultCode SetImage(const W3dImageDescriptor* descriptor, const uint8_t* pixels) = 0;
    // A copy of the raw pixels (freed with IFXDeallocate).
    virtual IFXResultCode GetImage(W3dImageDescriptor* descriptor, uint8_t** pixels) = 0;
    // 1 codes the pixels into blocks and drops them.
    virtual IFXResultCode SetCompressed(uint32_t state) = 0;
    virtual IFXResultCode IsCompressed(uint32_t* state) = 0;
};

struct IFXServicesInit : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("4AC57845-EB76-11D3-9519-00A0C90AB136");
    virtual IFXResultCode Initialize(IFXCoreServices* coreServices) = 0;
};

// Something that hands finished file blocks to a writer, one at a time.
struct IFXBlockSource : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("4AC57846-EB76-11D3-9519-00A0C90AB136");

    virtual IFXResultCode Encode() = 0;
    // IFX_W_LAST_BLOCK with the last block; after it the next call starts the set again.
    virtual IFXResultCode GetNextBlock(IFXDataBlock** block) = 0;
    virtual IFXResultCode IsDone(uint32_t* done) = 0;
};

struct IFXTextureObject : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("DEC1B7AA-3DC7-11D3-81F4-0004AC2EDBCD");
    static constexpr IFXGUID kIIDAlt = IFXMakeGUID("DEC1B7A7-3DC7-11D3-81F4-0004AC2EDBCD");

    virtual IFXResultCode ReleaseImageSources() = 0;
    virtual IFXResultCode GetMaxImageSources(uint32_t* count) = 0;
    virtual IFXResultCode GetImageSourceCount(uint32_t* count) = 0;
    virtual IFXResultCode SetImageSource(uint32_t index, IFXTextureImage* source) = 0;
    virtual IFXResultCode GetImageSource(uint32_t index, IFXTextureImage** out) = 0;
    // Without a reference.
    virtual IFXResultCode GetSceneGraph(IFXSceneGraph** out) = 0;
};

struct IFXTextureManager : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("DEC1B7A5-3DC7-11D3-81F4-0004AC2EDBCD");

    virtual IFXResultCode Tick() = 0;
    virtual IFXResultCode SetTickPeriod(uint32_t period) = 0;
    virtual IFXResultCode CreateTextureObject(IFXTextureObject** out) = 0;
    // Makes nothing: the only kind an image source can be made of is kImageSourceKind.
    virtual IFXResultCode CreateOtherImageSource(IFXTextureObject* texture, uint32_t kind, IFXTextureImage** out) = 0;
    // A new image source attached to the texture, with one reference in out.
    virtual IFXResultCode CreateImageSource(IFXTextureObject* texture, uint32_t kind, IFXTextureImage** out) = 0;

    static constexpr uint32_t kImageSourceKind = 5;
};
