// Stand-ins for the writer's coding tools in tests of the scene model: a data block, a block
// queue, image tools that turn an image into two recognisable blocks, and language tools. A
// creator serves them (and anything else through IFXCreateComponent) to the components that
// accept one, and can be told to refuse one class to walk a failure path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "w3d/IFXComponent.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXImageTools.h"
#include "w3d/IFXLanguageTools.h"

class FakeDataBlock final : public CIFXComponentImpl<IFXDataBlock> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode SetSize(uint32_t size) override;
    IFXResultCode GetSize(uint32_t* size) override;
    IFXResultCode SetBlockType(uint32_t type) override;
    IFXResultCode GetBlockType(uint32_t* type) override;
    IFXResultCode GetData(uint8_t** data) override;
    uint32_t GetPriority() override { return m_priority; }
    void SetPriority(uint32_t priority) override { m_priority = priority; }

    std::vector<uint8_t> bytes;

private:
    uint32_t m_type = 0;
    uint32_t m_priority = 256;
};

class FakeDataBlockQueue final : public CIFXComponentImpl<IFXDataBlockQueue> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Clear() override;
    IFXResultCode GetNext(IFXDataBlock** block) override;
    IFXResultCode Append(IFXDataBlock* block) override;
    IFXResultCode Clone(IFXDataBlockQueue** out) override;

private:
    std::vector<IFXPtr<IFXDataBlock>> m_blocks;
    size_t m_read = 0;
};

// Compress appends a block of type 0xFFFFFF20 holding "name WxHxF" and one of type 0xFFFFFF21
// holding the pixels, at the given priority; the descriptor's kind becomes 1.
class FakeImageTools final : public CIFXComponentImpl<IFXImageTools> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(uint32_t, IFXCoreServices*) override { return IFX_OK; }
    IFXResultCode Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, const uint8_t* pixels,
                           uint32_t priority) override;

    static int compressions;  // counts calls across instances
};

class FakeLanguageTools final : public CIFXComponentImpl<IFXLanguageTools> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(IFXCoreServices*) override { return IFX_OK; }
    IFXResultCode GetLanguage(W3dLanguageRecord* out) override;
};

// Serves the fakes for the block queue, the image tools and the language tools; refuses the
// class `failing` when set; records every class asked for.
struct FakeCreator {
    const IFXGUID* failing = nullptr;
    std::vector<IFXGUID> asked;

    IFXComponentCreator Function();
};

// The block's bytes as text.
std::string BlockText(IFXDataBlock* block);
