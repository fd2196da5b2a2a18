// The palette component (see IFXPalette.h). Its entry array grows through the kit's memory
// functions; the name index is a CIFXHashMap of the lower-cased names.
#pragma once

#include "w3d/CIFXHashMap.h"
#include "w3d/IFXPalette.h"

// An entry's id is its index in m_entries, and the entry is in use exactly while its name is not
// null. The free entries and the used ones share the one array, so code that walks it has to ask
// IsUsed before it touches a name or resource.
class CIFXPalette final : public CIFXComponentImpl<IFXPalette> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode Initialize(uint32_t size, uint32_t growth) override;
    IFXResultCode Add(const CIFXStringBuffer* name, uint32_t* id) override;
    IFXResultCode AddName(const char* name, uint32_t* id) override;
    IFXResultCode Find(const CIFXStringBuffer* name, uint32_t* id) override;
    IFXResultCode FindName(const char* name, uint32_t* id) override;
    IFXResultCode FindByResource(IFXComponent* resource, uint32_t* id) override;
    IFXResultCode GetName(uint32_t id, CIFXStringBuffer* name) override;
    IFXResultCode GetNameBuffer(uint32_t id, uint32_t* length, char* buffer, uint32_t capacity) override;
    IFXResultCode GetPaletteSize(uint32_t* used) override;
    IFXResultCode Delete(const CIFXStringBuffer* name) override;
    IFXResultCode DeleteName(const char* name) override;
    IFXResultCode DeleteById(uint32_t id) override;
    IFXResultCode GetResourceAs(uint32_t id, const IFXGUID& iid, void** out) override;
    IFXResultCode GetResource(uint32_t id, IFXComponent** out) override;
    IFXResultCode SetResource(uint32_t id, IFXComponent* resource) override;
    IFXResultCode Pack(std::vector<uint32_t>* remap) override;
    IFXResultCode SetDefault(const CIFXStringBuffer* name) override;
    IFXResultCode SetDefaultName(const char* name, uint32_t* id) override;
    IFXResultCode SetDefaultResource(IFXComponent* resource) override;
    IFXResultCode DeleteDefault() override;
    IFXResultCode First(uint32_t* id) override;
    IFXResultCode Last(uint32_t* id) override;
    IFXResultCode Next(uint32_t* id) override;
    IFXResultCode Previous(uint32_t* id) override;
    IFXResultCode BeginCopyNaming() override;
    IFXResultCode EndCopyNaming() override;

    // The number of entries the array holds (the last index + 1); 0 before Initialize.
    uint32_t GetCapacity() const { return m_entries ? m_last + 1 : 0; }

private:
    // Both pointers are raw, so nothing is given back when an Entry is overwritten or the array is
    // freed; the palette has to do that by hand.
    struct Entry {
        CIFXStringBuffer* name;  // null while unused
        IFXComponent* resource;  // counted
        uint32_t useCount;
        uint32_t nextFree;
    };

    ~CIFXPalette() override;
    // The array is tested first because m_last is 0 both before Initialize and for a one-entry
    // array; without that test id 0 would pass the range check and read through null.
    bool IsUsed(uint32_t id) const { return m_entries && id <= m_last && m_entries[id].name; }
    IFXResultCode IndexAdd(const CIFXStringBuffer& name, uint32_t id);
    void IndexRemove(const CIFXStringBuffer& name, uint32_t id);
    IFXResultCode Grow();
    // Runs an operation on entry 0 with the owner's rights.
    template <class F>
    IFXResultCode AsOwner(F&& f) {
        // The old value is kept and put back, not just cleared, so a nested call leaves the outer
        // one its rights. The operation has to report failure through its result code, as the
        // restore is an ordinary statement after it.
        const bool was = m_owner;
        m_owner = true;
        const IFXResultCode rc = f();
        m_owner = was;
        return rc;
    }

    Entry* m_entries = nullptr;
    // The highest valid index, not a count: an array of 10 entries has 9 here.
    uint32_t m_last = 0;
    uint32_t m_freeHead = 0;
    uint32_t m_growth = 0;
    uint32_t m_used = 0;
    IFXPtr<IFXHashMap> m_index;
    bool m_owner = false;
    bool m_copyNaming = false;
    uint32_t m_copyCounter = 0;
};
