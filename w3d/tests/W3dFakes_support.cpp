/*
 * Turns an image into a text declaration and a block of raw pixels, and turns such a pair back
 * into a descriptor and a copy of the pixels. Compress appends the declaration before the pixels
 * and Decompress takes them off in that order, so a change to one of the two needs the same change
 * in the other. The creator's function serves the fake for the image tools class and leaves other
 * classes it does not refuse to IFXCreateComponent.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMemory.h"
#include "w3d/tests/W3dFakes.h"

int FakeImageTools::compressions = 0;

IFXResultCode FakeImageTools::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXImageTools>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode FakeImageTools::Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* d, const uint8_t* pixels,
                                       uint32_t priority) {
    ++compressions;
    // The name Grain with 16 x 8 pixels of format 4 gives "Grain 16x8x4".
    const std::string head = d->name.ToString() + " " + std::to_string(d->width) + "x" + std::to_string(d->height) +
                             "x" + std::to_string(d->format);
    const auto block = [](const uint8_t* bytes, size_t size, uint32_t type, uint32_t priority) {
        IFXPtr<IFXDataBlock> made;
        IFXCreate(CLSID_CIFXDataBlock, made);
        IFXPtr<IFXWriteBuffer> writer;
        IFXQuery(made.Get(), writer);
        writer->Write(bytes, 0, static_cast<uint32_t>(size));
        made->SetBlockType(type);
        made->SetPriority(priority);
        return made;
    };
    IFXPtr<IFXDataBlock> declaration = block(reinterpret_cast<const uint8_t*>(head.data()), head.size(), 0xFFFFFF20, 0);
    IFXPtr<IFXDataBlock> data = block(pixels, d->size, 0xFFFFFF21, priority);
    queue->Append(declaration.Get());
    queue->Append(data.Get());
    d->kind = 1;
    return IFX_OK;
}

IFXResultCode FakeImageTools::Decompress(IFXDataBlockQueue* queue, W3dImageDescriptor* d, uint8_t** pixels) {
    IFXPtr<IFXDataBlock> declaration, data;
    queue->GetNext(declaration.Receive());
    queue->GetNext(data.Receive());
    if (!declaration || !data) return IFX_E_INVALID_RANGE;
    const std::string head = BlockText(declaration.Get()), bytes = BlockText(data.Get());
    // The search is from the end, because a name may hold spaces: "Old Wall 16x8x4" parts into
    // "Old Wall" and "16x8x4".
    const size_t space = head.rfind(' ');
    unsigned width = 0, height = 0, format = 0;
    if (space == std::string::npos || std::sscanf(head.c_str() + space + 1, "%ux%ux%u", &width, &height, &format) != 3)
        return IFX_E_INVALID_RANGE;
    d->name.Assign(head.substr(0, space).c_str());
    d->width = width, d->height = height, d->format = static_cast<uint8_t>(format);
    // The text carries no byte count, so the size is the length of the pixel block.
    d->size = static_cast<uint32_t>(bytes.size());
    d->kind = 0;
    *pixels = static_cast<uint8_t*>(IFXAllocate(bytes.size()));
    std::memcpy(*pixels, bytes.data(), bytes.size());
    return IFX_OK;
}

IFXComponentCreator FakeCreator::Function() {
    // The function keeps a pointer to this creator, which therefore has to outlive it.
    return [this](const IFXGUID& classId, const IFXGUID& iid, void** out) -> IFXResultCode {
        // Noted before the refusal, so a refused class is in the list too.
        asked.push_back(classId);
        if (failing && classId == *failing) {
            *out = nullptr;
            return IFX_E_UNSUPPORTED;
        }
        if (classId == CLSID_CIFXMoaImageTools) return IFXMakeComponent<FakeImageTools>(iid, out);
        return IFXCreateComponent(classId, iid, out);
    };
}

std::string BlockText(IFXDataBlock* block) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    block->GetData(&data);
    block->GetSize(&size);
    return std::string(reinterpret_cast<const char*>(data), size);
}
