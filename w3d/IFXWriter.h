// The interfaces of the file writer: the write manager that turns a marked scene graph into a
// ".w3d" file, the block writers it hands each palette entry to, the block writer that frames
// blocks into the file, and the encoder of one model resource.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXCoreServices;
struct IFXDataBlock;
struct IFXModelDataSource;
struct IFXWriteBuffer;

// A writer of one kind of palette entry.
struct IFXWriter : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("C7C93F05-D804-11D3-A924-00A0C977EB2F");

    // Keeps the core services and makes the writer's own block queue; called once.
    virtual IFXResultCode Initialize(IFXCoreServices* coreServices) = 0;
    // Encodes the entry (a resource or node under its palette name) into blocks, or prepares to.
    virtual IFXResultCode Write(IFXComponent* entry, const CIFXStringBuffer* name) = 0;
    // The writer's next block; IFX_W_WRITER_DONE marks the end and comes with the last block or
    // with none.
    virtual IFXResultCode GetNextBlock(IFXDataBlock** block) = 0;
};

// The quality of the writers that quantise (geometry, motion): 0 to 1000.
struct IFXQualitySetting : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("E3CEA021-4E1E-11D4-9A97-00D0B73FB755");

    virtual IFXResultCode SetQuality(uint32_t quality) = 0;
    virtual IFXResultCode GetQuality(uint32_t* quality) = 0;
};

// What the write manager writes: one flag per palette pass.
enum IFXWriteFlag : uint32_t {
    IFX_WRITE_MOTIONS = 0x01,
    IFX_WRITE_MODEL_RESOURCES = 0x02,
    IFX_WRITE_LIGHT_RESOURCES = 0x04,
    IFX_WRITE_MATERIALS = 0x08,
    IFX_WRITE_NODES = 0x10,
    IFX_WRITE_SHADERS = 0x20,
    IFX_WRITE_TEXTURES = 0x40,
    IFX_WRITE_EVERYTHING = 0x0FFFFFFF,
};

struct IFXWriteManager : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("C7C93F01-D804-11D3-A924-00A0C977EB2F");

    // Makes and initialises the eight block writers; IFX_E_ALREADY_INITIALIZED the second time.
    virtual IFXResultCode Initialize(IFXCoreServices* coreServices) = 0;
    // Writes the marked entries of the core services' scene graph to the (open) buffer.
    virtual IFXResultCode Write(IFXWriteBuffer* buffer, uint32_t flags) = 0;
    // Flag 1 sets the motion writer's quality, flag 2 the model writer's.
    virtual IFXResultCode SetQuality(uint32_t quality, uint32_t flags) = 0;
};

// Frames blocks into a file: the header first, then each block at the next position, rewriting
// the header's size field after every block.
struct IFXBlockWriter : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("5CFFC223-CEA4-11D3-9519-00A0C90AB136");

    virtual IFXResultCode Initialize(IFXWriteBuffer* buffer) = 0;
    virtual IFXResultCode WriteBlock(IFXDataBlock* block) = 0;
};

// Encodes one model resource (with the modifiers chained behind it) into blocks.
struct IFXModifierEncoder : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("1617E642-542F-11D4-A5ED-006097B5385A");

    virtual IFXResultCode Encode() = 0;
    // Encodes first when that was not done; then the next block: IFX_W_LAST_BLOCK with the last.
    virtual IFXResultCode GetNextBlock(IFXDataBlock** block) = 0;
    virtual IFXResultCode IsDone(uint32_t* done) = 0;
    virtual IFXResultCode Initialize(IFXModelDataSource* source, const CIFXStringBuffer* name) = 0;
    // Values above 1000 count as 1000.
    virtual IFXResultCode SetQuality(uint32_t quality) = 0;
    virtual IFXResultCode GetQuality(uint32_t* quality) = 0;
};
