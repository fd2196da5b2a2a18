// A stand-in for the writer's image tools in tests of the scene model: it turns an image into two
// recognisable blocks and counts its calls. A creator serves it (and anything else through
// IFXCreateComponent) to the components that accept one, and can be told to refuse one class to
// walk a failure path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "w3d/IFXComponent.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXImageTools.h"

// Compress appends a block of type 0xFFFFFF20 holding "name WxHxF" and one of type 0xFFFFFF21
// holding the pixels, at the given priority; the descriptor's kind becomes 1.
class FakeImageTools final : public CIFXComponentImpl<IFXImageTools> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(uint32_t, IFXCoreServices*) override { return IFX_OK; }
    IFXResultCode Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, const uint8_t* pixels,
                           uint32_t priority) override;
    // Takes the two blocks Compress made back into the descriptor and a copy of the pixels.
    IFXResultCode Decompress(IFXDataBlockQueue* queue, W3dImageDescriptor* descriptor, uint8_t** pixels) override;

    static int compressions;  // counts calls across instances
};

// Serves the fake image tools; refuses the class `failing` when set; records every class asked
// for.
struct FakeCreator {
    const IFXGUID* failing = nullptr;
    std::vector<IFXGUID> asked;

    IFXComponentCreator Function();
};

// The block's bytes as text.
std::string BlockText(IFXDataBlock* block);
