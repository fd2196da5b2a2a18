/*
 * Maps names, without regard to case, to numeric ids, each with a use count and an optional
 * counted resource. Entries sit in one growable array: id 0 is set aside for the default, and the
 * unused ids from 1 up form a list that starts at m_freeHead and ends at the value m_last + 1. A
 * hash map from lower-cased name to id is kept in step with the array. Initialize comes first;
 * then Add yields an id to which SetResource attaches an object. Deleting entry 0 or setting its
 * resource needs m_owner, hence the AsOwner calls.
 */
#include "w3d/CIFXPalette.h"

#include <algorithm>
#include <new>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMemory.h"

namespace {

// Ids are 32-bit and last + 1 must stay representable as the "no free entry" mark.
constexpr uint64_t kMaxEntries = 0xFFFFFFFFu;

CIFXStringBuffer Lowered(const CIFXStringBuffer& name) {
    CIFXStringBuffer key(name);
    key.ToLower();
    return key;
}

// Palettes compare components as objects, whatever interface of theirs they were handed.
IFXComponent* Identity(IFXComponent* component, IFXPtr<IFXComponent>& holder) {
    // The result is not counted for the caller: holder has the reference and must outlive its use.
    if (IFXSUCCESS(component->QueryInterface(IFXComponent::kIID, holder.ReceiveAny()))) return holder.Get();
    return component;
}

}  // namespace

CIFXPalette::~CIFXPalette() {
    if (m_entries) {
        // DeleteById would otherwise refuse entry 0. It drops one use per call, hence the inner
        // loop.
        m_owner = true;
        for (uint32_t id = 0; id <= m_last; ++id)
            while (IsUsed(id)) DeleteById(id);
        IFXDeallocate(m_entries);
    }
}

IFXResultCode CIFXPalette::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXPalette>(this, iid, out)) return IFX_OK;
    if (iid == IFXPalette::kIIDAlt) return IFXGrant<IFXPalette>(this, out);
    return IFXRefuse(out);
}

IFXResultCode CIFXPalette::Initialize(uint32_t size, uint32_t growth) {
    m_growth = growth;
    if (m_entries) return IFX_E_ALREADY_INITIALIZED;
    if (size == 0 || size >= kMaxEntries) return IFX_E_INVALID_RANGE;
    // One more for the default: size 10 gives ids 0 to 10, and the last entry's nextFree is 11,
    // the mark for no free entry.
    const size_t count = static_cast<size_t>(size) + 1;
    auto* entries = static_cast<Entry*>(IFXAllocate(sizeof(Entry) * count));
    if (!entries) return IFX_E_OUT_OF_MEMORY;
    for (size_t i = 0; i < count; ++i) entries[i] = Entry{nullptr, nullptr, 0, static_cast<uint32_t>(i + 1)};
    if (!m_index) {
        IFXPtr<IFXHashMap> index;
        IFXResultCode rc = IFXCreate(CLSID_CIFXHashMap, index);
        // Sizes from 50 up get three fifths as many buckets (100 gives 60), smaller ones 50. The
        // 64-bit product cannot overflow.
        const uint64_t buckets = size >= 50 ? static_cast<uint64_t>(size) * 3 / 5 : 50;
        if (IFXSUCCESS(rc)) rc = index->Initialize(static_cast<uint32_t>(buckets));
        if (IFXFAILURE(rc)) {
            IFXDeallocate(entries);
            return rc;
        }
        m_index = std::move(index);
    }
    m_entries = entries;
    m_last = size;
    m_used = 0;
    m_freeHead = 1;  // entry 0 waits for the default
    return IFX_OK;
}

IFXResultCode CIFXPalette::IndexAdd(const CIFXStringBuffer& name, uint32_t id) {
    const CIFXStringBuffer key = Lowered(name);
    return m_index->Add(&key, id);
}

void CIFXPalette::IndexRemove(const CIFXStringBuffer& name, uint32_t id) {
    // The index may hold the name twice (a default entry named like an ordinary one); remove the
    // node of this id only and put the others back in their order.
    const CIFXStringBuffer key = Lowered(name);
    // If the name finds 7 and then 0, removing id 0 takes out both and adds 7 again. The reverse
    // order below counts on Find returning the most recent of equal names.
    std::vector<uint32_t> kept;
    uint32_t found = 0;
    while (IFXSUCCESS(m_index->Find(&key, &found))) {
        m_index->Delete(&key);
        if (found == id) break;
        kept.push_back(found);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) m_index->Add(&key, *it);
}

IFXResultCode CIFXPalette::Grow() {
    const uint64_t have = static_cast<uint64_t>(m_last) + 1;
    uint64_t want = m_growth ? have + m_growth : have * 2;
    if (want > kMaxEntries) want = kMaxEntries;
    if (want <= have) return IFX_E_OUT_OF_MEMORY;
    auto* grown = static_cast<Entry*>(IFXReallocate(m_entries, sizeof(Entry) * want));
    if (!grown) {
        // When the full step cannot be had, one further entry is enough for the waiting Add. The
        // retry counts on the old block surviving the failed call.
        want = have + 1;
        grown = static_cast<Entry*>(IFXReallocate(m_entries, sizeof(Entry) * want));
        if (!grown) return IFX_E_OUT_OF_MEMORY;
    }
    // m_freeHead needs no change: it equals the old m_last + 1, now the first new entry. With a
    // growth of 0, 11 entries become 22; head 11 was the end mark and is now a usable id, and 22
    // is the new mark.
    for (uint64_t i = have; i < want; ++i) grown[i] = Entry{nullptr, nullptr, 0, static_cast<uint32_t>(i + 1)};
    m_entries = grown;
    m_last = static_cast<uint32_t>(want - 1);
    return IFX_OK;
}

IFXResultCode CIFXPalette::Add(const CIFXStringBuffer* name, uint32_t* id) {
    IFXResultCode rc = IFX_OK;
    if (!id || !name || !name->GetChars()) rc = IFX_E_INVALID_POINTER;
    if (!m_entries) rc = IFX_E_NOT_INITIALIZED;
    if (!id && !m_owner) rc = IFX_E_CANNOT_CHANGE;
    if (IFXFAILURE(rc)) return rc;

    CIFXStringBuffer entryName;
    if (!m_copyNaming) {
        uint32_t existing = 0;
        // A name already present, the default's included, yields its id with a warning code, and
        // no further use is counted.
        if (IFXSUCCESS(Find(name, &existing))) {
            *id = existing;
            return IFX_W_ALREADY_EXISTS;
        }
        rc = entryName.Assign(name);
    } else {
        // With m_copyCounter at 3, Bolt is tried as Bolt-copy3, then Bolt-copy4, until a name is
        // free. The counter itself does not move.
        for (uint32_t n = m_copyCounter;; ++n) {
            CIFXStringBuffer candidate(*name);
            CIFXStringBuffer number;
            rc = candidate.Append("-copy");
            if (IFXSUCCESS(rc)) rc = number.SetInteger(static_cast<int32_t>(n), 10);
            if (IFXSUCCESS(rc)) rc = candidate.Append(&number);
            if (IFXFAILURE(rc)) return rc;
            uint32_t ignored = 0;
            if (IFXFAILURE(Find(&candidate, &ignored))) {
                entryName = std::move(candidate);
                break;
            }
        }
    }
    if (IFXFAILURE(rc)) return rc;

    if (m_freeHead == m_last + 1) {
        rc = Grow();
        if (IFXFAILURE(rc)) return rc;
    }
    const uint32_t newId = m_freeHead;
    // Taken after Grow, since growing can move the array.
    Entry& entry = m_entries[newId];
    entry.name = new (std::nothrow) CIFXStringBuffer(std::move(entryName));
    if (!entry.name) return IFX_E_OUT_OF_MEMORY;
    rc = IndexAdd(*entry.name, newId);
    if (IFXFAILURE(rc)) {
        delete entry.name;
        entry.name = nullptr;
        return rc;
    }
    // The entry leaves the free list only from here on, so a failure above keeps the id available.
    entry.resource = nullptr;
    ++entry.useCount;
    m_freeHead = entry.nextFree;
    ++m_used;
    *id = newId;
    return IFX_OK;
}

IFXResultCode CIFXPalette::AddName(const char* name, uint32_t* id) {
    if (!name) return IFX_E_INVALID_POINTER;
    const CIFXStringBuffer text(name);
    return Add(&text, id);
}

IFXResultCode CIFXPalette::Find(const CIFXStringBuffer* name, uint32_t* id) {
    if (!name || !id) return IFX_E_INVALID_POINTER;
    if (!m_index) return IFX_E_NOT_INITIALIZED;
    const CIFXStringBuffer key = Lowered(*name);
    return m_index->Find(&key, id);
}

IFXResultCode CIFXPalette::FindName(const char* name, uint32_t* id) {
    if (!name) return IFX_E_INVALID_POINTER;
    const CIFXStringBuffer text(name);
    return Find(&text, id);
}

IFXResultCode CIFXPalette::FindByResource(IFXComponent* resource, uint32_t* id) {
    if (!resource || !id) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXComponent> holder;
    // SetResource stores the same identity pointer, so comparing addresses is enough. The lowest
    // matching id wins.
    IFXComponent* identity = Identity(resource, holder);
    for (uint32_t i = 0; m_entries && i <= m_last; ++i) {
        if (m_entries[i].name && m_entries[i].resource == identity) {
            *id = i;
            return IFX_OK;
        }
    }
    *id = 0;
    return IFX_E_NOT_FOUND;
}

IFXResultCode CIFXPalette::GetName(uint32_t id, CIFXStringBuffer* name) {
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    if (!IsUsed(id)) return IFX_E_INVALID_RANGE;
    if (!name) return IFX_E_INVALID_POINTER;
    return name->Assign(m_entries[id].name);
}

IFXResultCode CIFXPalette::GetNameBuffer(uint32_t id, uint32_t* length, char* buffer, uint32_t capacity) {
    if (!length) return IFX_E_INVALID_POINTER;
    CIFXStringBuffer name;
    IFXResultCode rc = GetName(id, &name);
    if (IFXFAILURE(rc)) return rc;
    uint32_t n = 0;
    name.GetLength(&n);
    *length = n;
    // A null buffer asks for the length alone. The length leaves out the terminator: Bolt gives 4
    // and needs a capacity of 5.
    if (!buffer) return IFX_OK;
    if (capacity < n + 1) return IFX_E_INVALID_RANGE;
    return name.GetBuffer(buffer, capacity);
}

IFXResultCode CIFXPalette::GetPaletteSize(uint32_t* used) {
    if (!used) return IFX_E_INVALID_POINTER;
    *used = m_used;
    return IFX_OK;
}

IFXResultCode CIFXPalette::Delete(const CIFXStringBuffer* name) {
    uint32_t id = 0;
    const IFXResultCode rc = Find(name, &id);
    return IFXFAILURE(rc) ? rc : DeleteById(id);
}

IFXResultCode CIFXPalette::DeleteName(const char* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    const CIFXStringBuffer text(name);
    return Delete(&text);
}

IFXResultCode CIFXPalette::DeleteById(uint32_t id) {
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    if (!IsUsed(id)) return IFX_E_INVALID_RANGE;
    if (id == 0 && !m_owner) return IFX_E_CANNOT_CHANGE;
    Entry& entry = m_entries[id];
    if (--entry.useCount > 0) return IFX_OK;
    IndexRemove(*entry.name, id);
    delete entry.name;
    entry.name = nullptr;
    IFXComponent* resource = entry.resource;
    entry.resource = nullptr;
    // Entry 0 never joins the free list: it stays reserved for the default.
    if (id != 0) {
        // The id goes to the front of the list, so the next Add reuses it; an id kept after its
        // deletion may then name a different entry.
        entry.nextFree = m_freeHead;
        m_freeHead = id;
    }
    --m_used;
    // Released last, when the entry is already empty and the counts are right, because this can
    // run the resource's destructor.
    if (resource) resource->Release();
    return IFX_OK;
}

IFXResultCode CIFXPalette::GetResource(uint32_t id, IFXComponent** out) {
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    if (!IsUsed(id)) return IFX_E_INVALID_RANGE;
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_entries[id].resource;
    if (!*out) return IFX_E_PALETTE_NO_RESOURCE;
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXPalette::GetResourceAs(uint32_t id, const IFXGUID& iid, void** out) {
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    if (!IsUsed(id)) return IFX_E_INVALID_RANGE;
    if (!out) return IFX_E_INVALID_POINTER;
    IFXComponent* resource = m_entries[id].resource;
    if (!resource) {
        *out = nullptr;
        return IFX_E_PALETTE_NO_RESOURCE;
    }
    return resource->QueryInterface(iid, out);
}

IFXResultCode CIFXPalette::SetResource(uint32_t id, IFXComponent* resource) {
    if (id == 0 && !m_owner) return IFX_E_CANNOT_CHANGE;
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    if (!IsUsed(id)) return IFX_E_INVALID_RANGE;
    IFXPtr<IFXComponent> holder;
    IFXComponent* identity = resource ? Identity(resource, holder) : nullptr;
    // The new reference is taken before the old one is dropped, so setting the same resource again
    // cannot destroy it.
    if (identity) identity->AddRef();
    IFXComponent* old = m_entries[id].resource;
    m_entries[id].resource = identity;
    if (old) old->Release();
    return IFX_OK;
}

IFXResultCode CIFXPalette::Pack(std::vector<uint32_t>* remap) {
    if (!remap) return IFX_E_INVALID_POINTER;
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    std::vector<uint32_t> map;
    try {
        // Unused ids keep 0, the same value the default maps to. The map is allocated before
        // anything changes.
        map.assign(static_cast<size_t>(m_last) + 1, 0);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    Entry* old = m_entries;
    const uint32_t oldLast = m_last, oldUsed = m_used, oldHead = m_freeHead;
    IFXPtr<IFXHashMap> oldIndex = std::move(m_index);
    // Initialize refuses a palette that has entries and keeps an index it finds, so both are taken
    // away first and put back if it fails.
    m_entries = nullptr;
    const IFXResultCode rc = Initialize(std::max(oldUsed, 1u), m_growth);
    if (IFXFAILURE(rc)) {
        m_entries = old;
        m_last = oldLast;
        m_used = oldUsed;
        m_freeHead = oldHead;
        m_index = std::move(oldIndex);
        return rc;
    }
    // The default entry keeps id 0; the others close up from 1, and the index follows them.
    IFXResultCode indexRc = IFX_OK;
    uint32_t next = 1;
    for (uint32_t id = 0; id <= oldLast; ++id) {
        if (!old[id].name) continue;
        // With 0, 2 and 5 in use, 2 becomes 1, 5 becomes 2, and next ends at 3, the new free head.
        // Without the default, 3 is instead the full mark, m_last + 1.
        const uint32_t newId = id == 0 ? 0 : next++;
        m_entries[newId].name = old[id].name;
        m_entries[newId].resource = old[id].resource;
        m_entries[newId].useCount = old[id].useCount;
        const IFXResultCode added = IndexAdd(*old[id].name, newId);
        if (IFXFAILURE(added)) indexRc = added;
        map[id] = newId;
    }
    m_used = oldUsed;
    m_freeHead = next;
    // Names and resource references moved as pointers, so only the old array is freed. After an
    // index failure the packing still stands and the map is valid.
    IFXDeallocate(old);
    *remap = std::move(map);
    return indexRc;
}

IFXResultCode CIFXPalette::SetDefault(const CIFXStringBuffer* name) {
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    if (!name || !name->GetChars()) return IFX_E_INVALID_POINTER;
    // Copied before the old default goes, so running out of memory here leaves that default in
    // place.
    auto* copy = new (std::nothrow) CIFXStringBuffer(*name);
    if (!copy) return IFX_E_OUT_OF_MEMORY;
    AsOwner([&] {
        while (IsUsed(0)) DeleteById(0);
        return IFX_OK;
    });
    const IFXResultCode rc = IndexAdd(*copy, 0);
    if (IFXFAILURE(rc)) {
        delete copy;
        return rc;
    }
    m_entries[0].name = copy;
    m_entries[0].resource = nullptr;
    ++m_entries[0].useCount;
    ++m_used;
    return IFX_OK;
}

IFXResultCode CIFXPalette::SetDefaultName(const char* name, uint32_t* id) {
    if (!name) return IFX_E_INVALID_POINTER;
    const CIFXStringBuffer text(name);
    const IFXResultCode rc = SetDefault(&text);
    if (id) *id = 0;
    return rc;
}

IFXResultCode CIFXPalette::SetDefaultResource(IFXComponent* resource) {
    if (!resource) return IFX_E_INVALID_POINTER;
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    return AsOwner([&] { return SetResource(0, resource); });
}

IFXResultCode CIFXPalette::DeleteDefault() {
    if (!m_entries) return IFX_E_NOT_INITIALIZED;
    return AsOwner([&] { return DeleteById(0); });
}

IFXResultCode CIFXPalette::First(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    // The default takes part in the walk as id 0, and an empty palette also stores 0, so only the
    // result code tells them apart.
    for (uint32_t i = 0; m_entries && m_last != 0 && i <= m_last; ++i) {
        if (m_entries[i].name) {
            *id = i;
            return IFX_OK;
        }
    }
    *id = 0;
    return IFX_E_PALETTE_END;
}

IFXResultCode CIFXPalette::Last(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    for (uint32_t i = m_last; m_entries && m_last != 0; --i) {
        if (m_entries[i].name) {
            *id = i;
            return IFX_OK;
        }
        // The counter is unsigned, so the loop must stop before it wraps below 0.
        if (i == 0) break;
    }
    *id = 0;
    return IFX_E_PALETTE_END;
}

IFXResultCode CIFXPalette::Next(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    if (!m_entries || m_last == 0 || *id >= m_last) return IFX_E_PALETTE_END;
    // Only the number counts, so the walk can go on from an entry deleted meanwhile. At the end
    // the id stays as it was.
    for (uint32_t i = *id + 1; i <= m_last; ++i) {
        if (m_entries[i].name) {
            *id = i;
            return IFX_OK;
        }
    }
    return IFX_E_PALETTE_END;
}

IFXResultCode CIFXPalette::Previous(uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    if (!m_entries || *id == 0 || m_last == 0) {
        *id = 0;
        return IFX_E_PALETTE_END;
    }
    // An id past the end is cut back: with m_last 10, an id of 100 becomes 11 and the first entry
    // tested is 10.
    for (uint32_t i = std::min(*id, m_last + 1); i-- > 0;) {
        if (m_entries[i].name) {
            *id = i;
            return IFX_OK;
        }
    }
    return IFX_E_PALETTE_END;
}

IFXResultCode CIFXPalette::BeginCopyNaming() {
    m_copyNaming = true;
    // Each session starts its copy numbers one higher than the session before.
    ++m_copyCounter;
    return IFX_OK;
}

IFXResultCode CIFXPalette::EndCopyNaming() {
    m_copyNaming = false;
    return IFX_OK;
}
