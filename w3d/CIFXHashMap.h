// The name-to-id map of the writer's kit, the name index of every palette. Keys are kit texts
// compared byte for byte (palettes lower-case their names first); a key added again shadows the
// older entry until the newer one is deleted. The bucket of a key follows a fixed rule over its
// bytes, terminator included, so the layout is the same on every run.
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXHashMap : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("A14FECF2-C916-11D3-A101-00A0C9A0F93B");

    // Frees any table with its nodes, then makes count empty buckets (count 0: IFX_E_INVALID_RANGE).
    virtual IFXResultCode Initialize(uint32_t count) = 0;
    virtual IFXResultCode Add(const CIFXStringBuffer* key, uint32_t id) = 0;
    // Removes the newest entry of the key; IFX_E_NOT_FOUND when there is none.
    virtual IFXResultCode Delete(const CIFXStringBuffer* key) = 0;
    // The id of the newest entry of the key; id 0 and IFX_E_NOT_FOUND when there is none.
    virtual IFXResultCode Find(const CIFXStringBuffer* key, uint32_t* id) = 0;
};

class CIFXHashMap final : public CIFXComponentImpl<IFXHashMap> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize(uint32_t count) override;
    IFXResultCode Add(const CIFXStringBuffer* key, uint32_t id) override;
    IFXResultCode Delete(const CIFXStringBuffer* key) override;
    IFXResultCode Find(const CIFXStringBuffer* key, uint32_t* id) override;

    // The bucket of a key in a table of count buckets.
    static uint32_t Bucket(const CIFXStringBuffer& key, uint32_t count);

private:
    struct Node {
        CIFXStringBuffer key;
        uint32_t id = 0;
        Node* next = nullptr;
    };

    ~CIFXHashMap() override;
    void FreeTable();

    Node** m_buckets = nullptr;
    uint32_t m_count = 0;
};
