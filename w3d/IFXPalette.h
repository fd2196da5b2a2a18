// A palette: a named, indexed table of components. Everything in a scene is reached by palette
// and id; entry 0 is the palette's default entry, which only its owner sets and which is never
// written to a file. Names are unique without regard to case; ids stay stable while their entry
// lives and a freed id is the next one given out.
#pragma once

#include <cstdint>
#include <vector>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

struct IFXPalette : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("D12EC0A1-ADD7-11D3-A0E9-00A0C9A0F93B");
    static constexpr IFXGUID kIIDAlt = IFXMakeGUID("1A983AC1-0A8B-11D4-A11E-00A0C9A0F93B");

    // size entries plus the default entry; the array grows by growth entries, or doubles for 0.
    virtual IFXResultCode Initialize(uint32_t size, uint32_t growth) = 0;
    // A new entry of that name, or IFX_W_ALREADY_EXISTS and the id of the entry of that name.
    virtual IFXResultCode Add(const CIFXStringBuffer* name, uint32_t* id) = 0;
    virtual IFXResultCode AddName(const char* name, uint32_t* id) = 0;
    virtual IFXResultCode Find(const CIFXStringBuffer* name, uint32_t* id) = 0;
    virtual IFXResultCode FindName(const char* name, uint32_t* id) = 0;
    // The lowest id holding the component (compared as the same object).
    virtual IFXResultCode FindByResource(IFXComponent* resource, uint32_t* id) = 0;
    virtual IFXResultCode GetName(uint32_t id, CIFXStringBuffer* name) = 0;
    // Stores the name's length without terminator; with a buffer of at least length + 1 bytes,
    // copies the name into it (a smaller one: IFX_E_INVALID_RANGE, nothing copied).
    virtual IFXResultCode GetNameBuffer(uint32_t id, uint32_t* length, char* buffer, uint32_t capacity) = 0;
    virtual IFXResultCode GetPaletteSize(uint32_t* used) = 0;
    virtual IFXResultCode Delete(const CIFXStringBuffer* name) = 0;
    virtual IFXResultCode DeleteName(const char* name) = 0;
    virtual IFXResultCode DeleteById(uint32_t id) = 0;
    virtual IFXResultCode GetResourceAs(uint32_t id, const IFXGUID& iid, void** out) = 0;
    // IFX_E_PALETTE_NO_RESOURCE and null for a used entry without a resource.
    virtual IFXResultCode GetResource(uint32_t id, IFXComponent** out) = 0;
    virtual IFXResultCode SetResource(uint32_t id, IFXComponent* resource) = 0;
    // Renumbers the used entries without gaps (the default entry keeps id 0); remap[old] = new,
    // 0 for unused old ids.
    virtual IFXResultCode Pack(std::vector<uint32_t>* remap) = 0;
    virtual IFXResultCode SetDefault(const CIFXStringBuffer* name) = 0;
    virtual IFXResultCode SetDefaultName(const char* name, uint32_t* id) = 0;
    virtual IFXResultCode SetDefaultResource(IFXComponent* resource) = 0;
    virtual IFXResultCode DeleteDefault() = 0;
    // Iteration over the used entries in ascending id order, the default entry included;
    // IFX_E_PALETTE_END past the end.
    virtual IFXResultCode First(uint32_t* id) = 0;
    virtual IFXResultCode Last(uint32_t* id) = 0;
    virtual IFXResultCode Next(uint32_t* id) = 0;
    virtual IFXResultCode Previous(uint32_t* id) = 0;
    // Between these, Add gives every name a fresh "-copyN" form instead of finding it.
    virtual IFXResultCode BeginCopyNaming() = 0;
    virtual IFXResultCode EndCopyNaming() = 0;
};

// The resource of a palette entry as the interface T.
template <class T>
IFXResultCode IFXGetResourceAs(IFXPalette* palette, uint32_t id, IFXPtr<T>& out) {
    return palette->GetResourceAs(id, T::kIID, out.ReceiveAny());
}
