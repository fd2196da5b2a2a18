#include <string>

#include "w3d/IFXClassIds.h"
#include "w3d/tests/W3dFakes.h"

int FakeImageTools::compressions = 0;

IFXResultCode FakeDataBlock::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXDataBlock>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode FakeDataBlock::SetSize(uint32_t size) {
    bytes.resize(size);
    return IFX_OK;
}

IFXResultCode FakeDataBlock::GetSize(uint32_t* size) {
    *size = static_cast<uint32_t>(bytes.size());
    return IFX_OK;
}

IFXResultCode FakeDataBlock::SetBlockType(uint32_t type) {
    m_type = type;
    return IFX_OK;
}

IFXResultCode FakeDataBlock::GetBlockType(uint32_t* type) {
    *type = m_type;
    return IFX_OK;
}

IFXResultCode FakeDataBlock::GetData(uint8_t** data) {
    *data = bytes.data();
    return IFX_OK;
}

IFXResultCode FakeDataBlockQueue::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXDataBlockQueue>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode FakeDataBlockQueue::Clear() {
    m_blocks.clear();
    m_read = 0;
    return IFX_OK;
}

IFXResultCode FakeDataBlockQueue::GetNext(IFXDataBlock** block) {
    if (m_read >= m_blocks.size()) {
        *block = nullptr;
        return IFX_E_QUEUE_EMPTY;
    }
    *block = m_blocks[m_read++].Detach();
    if (m_read < m_blocks.size()) return IFX_OK;
    Clear();
    return IFX_W_LAST_BLOCK;
}

IFXResultCode FakeDataBlockQueue::Append(IFXDataBlock* block) {
    if (!block) return IFX_E_INVALID_POINTER;
    m_blocks.emplace_back(block);
    return IFX_OK;
}

IFXResultCode FakeDataBlockQueue::Clone(IFXDataBlockQueue** out) {
    auto* copy = new FakeDataBlockQueue;
    for (size_t i = m_read; i < m_blocks.size(); ++i) copy->m_blocks.push_back(m_blocks[i]);
    copy->AddRef();
    *out = copy;
    return IFX_OK;
}

IFXResultCode FakeImageTools::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXImageTools>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode FakeImageTools::Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* d, const uint8_t* pixels,
                                       uint32_t priority) {
    ++compressions;
    const std::string head = d->name.ToString() + " " + std::to_string(d->width) + "x" + std::to_string(d->height) +
                             "x" + std::to_string(d->format);
    IFXPtr<FakeDataBlock> declaration(new FakeDataBlock);
    declaration->bytes.assign(head.begin(), head.end());
    declaration->SetBlockType(0xFFFFFF20);
    declaration->SetPriority(0);
    IFXPtr<FakeDataBlock> data(new FakeDataBlock);
    data->bytes.assign(pixels, pixels + d->size);
    data->SetBlockType(0xFFFFFF21);
    data->SetPriority(priority);
    queue->Append(declaration.Get());
    queue->Append(data.Get());
    d->kind = 1;
    return IFX_OK;
}

IFXResultCode FakeLanguageTools::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXLanguageTools>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode FakeLanguageTools::GetLanguage(W3dLanguageRecord* out) {
    *out = {0, 0x0409};
    return IFX_OK;
}

IFXComponentCreator FakeCreator::Function() {
    return [this](const IFXGUID& classId, const IFXGUID& iid, void** out) -> IFXResultCode {
        asked.push_back(classId);
        if (failing && classId == *failing) {
            *out = nullptr;
            return IFX_E_UNSUPPORTED;
        }
        if (classId == CLSID_CIFXDataBlockQueue) return IFXMakeComponent<FakeDataBlockQueue>(iid, out);
        if (classId == CLSID_CIFXMoaImageTools) return IFXMakeComponent<FakeImageTools>(iid, out);
        if (classId == CLSID_CIFXMoaLanguageTools) return IFXMakeComponent<FakeLanguageTools>(iid, out);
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
