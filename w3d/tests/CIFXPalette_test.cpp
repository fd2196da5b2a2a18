/*
 * Tests the palette, a table that maps names to small ids and holds a resource for each entry.
 * Most tests build one through MakePalette, fill it with Add and read it back with NameOf or Walk,
 * which report unexpected result codes themselves. Entry 0 is apart from the others: it is reached
 * through the default calls and is never given to an ordinary name. Because of it, the capacity is
 * one more than the size asked for.
 */
#include "w3d/CIFXPalette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "w3d/IFXClassIds.h"

namespace {

struct Probe : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("11111111-2222-3333-4444-555555555556");
};

// Reports its own destruction through a counter, which lets a test see exactly when the last
// reference goes. The counter must outlive the probe; with a null pointer nothing is counted.
class CProbe final : public CIFXComponentImpl<Probe> {
public:
    explicit CProbe(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (IFXAnswer<Probe>(this, iid, out)) return IFX_OK;
        return IFXRefuse(out);
    }

private:
    // Private, so that a probe cannot live on the stack or be deleted directly and has to go
    // through its reference count.
    ~CProbe() override {
        if (m_destroyed) ++*m_destroyed;
    }
    int* m_destroyed;
};

IFXPtr<IFXPalette> MakePalette(uint32_t size = 10, uint32_t growth = 0) {
    IFXPtr<IFXPalette> palette;
    EXPECT_EQ(IFXCreate(CLSID_CIFXPalette, palette), IFX_OK);
    EXPECT_EQ(palette->Initialize(size, growth), IFX_OK);
    return palette;
}

// Expects plain success, so a name that is already there fails the test, because AddName answers
// that with a warning code.
uint32_t Add(IFXPalette* palette, const char* name) {
    uint32_t id = 0;
    EXPECT_EQ(palette->AddName(name, &id), IFX_OK) << name;
    return id;
}

std::string NameOf(IFXPalette* palette, uint32_t id) {
    CIFXStringBuffer name;
    EXPECT_EQ(palette->GetName(id, &name), IFX_OK);
    return name.ToString();
}

// The id is both input and output: Next looks onward from the value it is given and replaces it.
// The loop ends at the first code that is not a success, which is the end of the palette or an
// error.
std::vector<uint32_t> Walk(IFXPalette* palette) {
    std::vector<uint32_t> ids;
    uint32_t id = 0;
    for (IFXResultCode rc = palette->First(&id); IFXSUCCESS(rc); rc = palette->Next(&id)) ids.push_back(id);
    return ids;
}

TEST(CIFXPaletteTest, IdsStartAt1AndFreedIdsComeBackFirst) {
    IFXPtr<IFXPalette> palette = MakePalette();
    EXPECT_EQ(Add(palette.Get(), "Front"), 1u);
    EXPECT_EQ(Add(palette.Get(), "Right"), 2u);
    EXPECT_EQ(Add(palette.Get(), "Back"), 3u);
    EXPECT_EQ(Add(palette.Get(), "Left"), 4u);
    // Frees an id in the middle: the next name gets 3, and only the one after that gets the new id
    // 5.
    EXPECT_EQ(palette->DeleteById(3), IFX_OK);
    EXPECT_EQ(Add(palette.Get(), "Top"), 3u);
    EXPECT_EQ(Add(palette.Get(), "Bottom"), 5u);
    uint32_t used = 0;
    EXPECT_EQ(palette->GetPaletteSize(&used), IFX_OK);
    EXPECT_EQ(used, 5u);
}

TEST(CIFXPaletteTest, NamesAreUniqueWithoutRegardToCase) {
    IFXPtr<IFXPalette> palette = MakePalette();
    const uint32_t front = Add(palette.Get(), "Front");
    uint32_t id = 99;
    // A duplicate gives a warning and the id of the existing entry, so a caller still gets a
    // usable id. The first spelling is kept.
    EXPECT_EQ(palette->AddName("FRONT", &id), IFX_W_ALREADY_EXISTS);
    EXPECT_EQ(id, front);
    EXPECT_EQ(NameOf(palette.Get(), front), "Front");
    EXPECT_EQ(palette->FindName("fRoNt", &id), IFX_OK);
    EXPECT_EQ(id, front);
    uint32_t used = 0;
    palette->GetPaletteSize(&used);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(palette->DeleteName("FRONT"), IFX_OK);
    EXPECT_EQ(palette->FindName("Front", &id), IFX_E_NOT_FOUND);
}

TEST(CIFXPaletteTest, AFullArrayDoublesOrGrowsByItsStep) {
    struct Case {
        uint32_t growth, capacityAfter;
    };
    // Size 10 gives 11 entries, counting entry 0. Ids 1 to 10 fill them, and the eleventh name
    // makes the array grow: doubled to 22 without a growth step, or to 11 + 10 = 21 with a step of
    // 10.
    for (const Case& c : {Case{0, 22}, Case{10, 21}}) {
        IFXPtr<IFXPalette> palette = MakePalette(10, c.growth);
        // The capacity is not reached through the interface here, so the pointer is cast to the
        // class that MakePalette created.
        auto* concrete = static_cast<CIFXPalette*>(palette.Get());
        for (int i = 1; i <= 10; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "n%d", i);
            Add(palette.Get(), name);
        }
        EXPECT_EQ(concrete->GetCapacity(), 11u);
        EXPECT_EQ(Add(palette.Get(), "n11"), 11u);
        EXPECT_EQ(concrete->GetCapacity(), c.capacityAfter);
        // An entry from before the growth must still be found under its id.
        EXPECT_EQ(NameOf(palette.Get(), 4), "n4");
    }
}

TEST(CIFXPaletteTest, EntryZeroBelongsToThePalettesOwner) {
    IFXPtr<IFXPalette> palette = MakePalette();
    IFXPtr<Probe> probe;
    ASSERT_EQ(IFXMakeComponent<CProbe>(Probe::kIID, probe.ReceiveAny()), IFX_OK);
    ASSERT_EQ(palette->SetDefaultName("DefaultThing", nullptr), IFX_OK);
    // The ordinary calls refuse entry 0; only the default calls may change it.
    EXPECT_EQ(palette->DeleteById(0), IFX_E_CANNOT_CHANGE);
    EXPECT_EQ(palette->SetResource(0, probe.Get()), IFX_E_CANNOT_CHANGE);
    ASSERT_EQ(palette->SetDefaultResource(probe.Get()), IFX_OK);
    IFXPtr<IFXComponent> stored;
    EXPECT_EQ(palette->GetResource(0, stored.Receive()), IFX_OK);
    EXPECT_EQ(NameOf(palette.Get(), 0), "DefaultThing");
    EXPECT_EQ(Walk(palette.Get()), (std::vector<uint32_t>{0}));
    // Without its default, entry 0 is still never given to an ordinary name.
    ASSERT_EQ(palette->DeleteDefault(), IFX_OK);
    EXPECT_EQ(Add(palette.Get(), "Front"), 1u);
    EXPECT_EQ(Add(palette.Get(), "Right"), 2u);
    EXPECT_EQ(Walk(palette.Get()), (std::vector<uint32_t>{1, 2}));
}

TEST(CIFXPaletteTest, ADefaultNamedLikeAnOrdinaryEntryKeepsItsOwnIndex) {
    IFXPtr<IFXPalette> palette = MakePalette();
    const uint32_t front = Add(palette.Get(), "Front");
    ASSERT_EQ(palette->SetDefaultName("front", nullptr), IFX_OK);
    uint32_t id = 99;
    // Two entries share the name apart from case. Removing the ordinary one must not take the
    // default's name out of the lookup with it.
    ASSERT_EQ(palette->DeleteById(front), IFX_OK);
    EXPECT_EQ(palette->FindName("FRONT", &id), IFX_OK);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(NameOf(palette.Get(), 0), "front");
}

TEST(CIFXPaletteTest, ResourcesOfUsedEmptyAndUnusedEntries) {
    IFXPtr<IFXPalette> palette = MakePalette();
    const uint32_t id = Add(palette.Get(), "Front");
    // Any non-null value will do, since it is never followed; it shows that a failed GetResource
    // sets the output to null.
    IFXComponent* out = reinterpret_cast<IFXComponent*>(&palette);
    EXPECT_EQ(palette->GetResource(id, &out), IFX_E_PALETTE_NO_RESOURCE);
    EXPECT_EQ(out, nullptr);
    // Id 5 lies inside the array but has no name, and id 11 lies just past the last index, 10.
    // Both give the same error, while a named entry without a resource has an error of its own.
    EXPECT_EQ(palette->GetResource(5, &out), IFX_E_INVALID_RANGE);
    EXPECT_EQ(palette->GetResource(11, &out), IFX_E_INVALID_RANGE);
    EXPECT_EQ(palette->SetResource(5, nullptr), IFX_E_INVALID_RANGE);
    IFXPtr<Probe> probe;
    EXPECT_EQ(IFXGetResourceAs(palette.Get(), id, probe), IFX_E_PALETTE_NO_RESOURCE);
}

TEST(CIFXPaletteTest, ThePaletteHoldsOneReferenceToEachResource) {
    int destroyed = 0;
    {
        IFXPtr<IFXPalette> palette = MakePalette();
        const uint32_t a = Add(palette.Get(), "A");
        const uint32_t b = Add(palette.Get(), "B");
        {
            IFXPtr<Probe> probe(new CProbe(&destroyed));
            ASSERT_EQ(palette->SetResource(a, probe.Get()), IFX_OK);
            ASSERT_EQ(palette->SetResource(b, probe.Get()), IFX_OK);
            uint32_t found = 0;
            // The same resource sits in both entries, and the lower id is the one found.
            EXPECT_EQ(palette->FindByResource(probe.Get(), &found), IFX_OK);
            EXPECT_EQ(found, a);
        }
        // The local pointer is gone, so only the palette keeps the probe alive. Clearing one entry
        // leaves the reference of the other, and the probe is destroyed only when that entry is
        // deleted too.
        ASSERT_EQ(palette->SetResource(a, nullptr), IFX_OK);
        EXPECT_EQ(destroyed, 0);
        ASSERT_EQ(palette->DeleteById(b), IFX_OK);
        EXPECT_EQ(destroyed, 1);
        // The palette releases what it still holds when it goes.
        ASSERT_EQ(palette->SetResource(a, IFXPtr<Probe>(new CProbe(&destroyed)).Get()), IFX_OK);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(CIFXPaletteTest, IterationVisitsUsedEntriesInIdOrder) {
    IFXPtr<IFXPalette> palette = MakePalette(4);
    uint32_t id = 9;
    // On an empty palette First reports the end and still sets the id, here from 9 to 0.
    EXPECT_EQ(palette->First(&id), IFX_E_PALETTE_END);
    EXPECT_EQ(id, 0u);
    palette->SetDefaultName("Default", nullptr);
    for (const char* name : {"a", "b", "c", "d"}) Add(palette.Get(), name);
    palette->DeleteName("b");
    EXPECT_EQ(Walk(palette.Get()), (std::vector<uint32_t>{0, 1, 3, 4}));
    EXPECT_EQ(palette->Last(&id), IFX_OK);
    EXPECT_EQ(id, 4u);
    std::vector<uint32_t> backwards{id};
    while (IFXSUCCESS(palette->Previous(&id))) backwards.push_back(id);
    // The walk back ends with a failed Previous at entry 0, and that failure leaves the id where
    // it was. Next does the same at the other end, so the id stays a valid place.
    EXPECT_EQ(backwards, (std::vector<uint32_t>{4, 3, 1, 0}));
    EXPECT_EQ(id, 0u);
    id = 4;
    EXPECT_EQ(palette->Next(&id), IFX_E_PALETTE_END);
    EXPECT_EQ(id, 4u);
    EXPECT_EQ(palette->First(nullptr), IFX_E_INVALID_POINTER);
}

TEST(CIFXPaletteTest, CopyNamingGivesFreshCopyNames) {
    IFXPtr<IFXPalette> palette = MakePalette();
    Add(palette.Get(), "Front");
    palette->BeginCopyNaming();
    const uint32_t first = Add(palette.Get(), "Front");
    const uint32_t second = Add(palette.Get(), "Front");
    palette->EndCopyNaming();
    // Both names are added in one session, and the second avoids the copy name already taken.
    EXPECT_EQ(NameOf(palette.Get(), first), "Front-copy1");
    EXPECT_EQ(NameOf(palette.Get(), second), "Front-copy2");
    uint32_t id = 0;
    EXPECT_EQ(palette->AddName("Front", &id), IFX_W_ALREADY_EXISTS);
    // The counter moves on with every copy session.
    palette->BeginCopyNaming();
    // The second session starts at 2, although no Back-copy1 exists and two copies were named
    // before. The suffix also goes on a name that was not in the palette at all.
    EXPECT_EQ(NameOf(palette.Get(), Add(palette.Get(), "Back")), "Back-copy2");
    palette->EndCopyNaming();
}

TEST(CIFXPaletteTest, NameBuffersAreFilledOnlyWhenTheyAreLargeEnough) {
    IFXPtr<IFXPalette> palette = MakePalette();
    const uint32_t id = Add(palette.Get(), "Panorama Cube");
    uint32_t length = 0;
    // Without a buffer only the length is given, and it leaves out the terminator: 13 characters
    // need a buffer of 14.
    EXPECT_EQ(palette->GetNameBuffer(id, &length, nullptr, 0), IFX_OK);
    EXPECT_EQ(length, 13u);
    char small[13];
    std::memset(small, '#', sizeof small);
    // One byte short is refused and the buffer is left alone, with no shortened name written.
    EXPECT_EQ(palette->GetNameBuffer(id, &length, small, sizeof small), IFX_E_INVALID_RANGE);
    EXPECT_EQ(small[0], '#');
    char exact[14];
    EXPECT_EQ(palette->GetNameBuffer(id, &length, exact, sizeof exact), IFX_OK);
    EXPECT_STREQ(exact, "Panorama Cube");
    EXPECT_EQ(palette->GetNameBuffer(7, &length, exact, sizeof exact), IFX_E_INVALID_RANGE);
}

TEST(CIFXPaletteTest, PackClosesGapsAndTheNamesFollowTheirEntries) {
    IFXPtr<IFXPalette> palette = MakePalette();
    palette->SetDefaultName("Default", nullptr);
    for (const char* name : {"a", "b", "c", "d", "e"}) Add(palette.Get(), name);
    palette->DeleteName("b");
    palette->DeleteName("d");
    std::vector<uint32_t> remap;
    ASSERT_EQ(palette->Pack(&remap), IFX_OK);
    // The list is indexed by old id and covers all 11 entries: 3 moves to 2 and 5 moves to 3.
    // Deleted and unused entries give 0, which is also the value for entry 0 itself, so a 0 at any
    // other index means that the entry is gone.
    EXPECT_EQ(remap, (std::vector<uint32_t>{0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Walk(palette.Get()), (std::vector<uint32_t>{0, 1, 2, 3}));
    for (const char* name : {"a", "c", "e", "Default"}) {
        uint32_t id = 99;
        ASSERT_EQ(palette->FindName(name, &id), IFX_OK) << name;
        EXPECT_EQ(NameOf(palette.Get(), id), name);
    }
    uint32_t id = 0;
    EXPECT_EQ(palette->FindName("b", &id), IFX_E_NOT_FOUND);
    // The freed ids are now behind the used ones, so the next name follows directly after 3.
    EXPECT_EQ(Add(palette.Get(), "f"), 4u);
}

TEST(CIFXPaletteTest, UseBeforeAndAfterInitialize) {
    IFXPtr<IFXPalette> palette;
    ASSERT_EQ(IFXCreate(CLSID_CIFXPalette, palette), IFX_OK);
    uint32_t id = 0;
    CIFXStringBuffer name;
    EXPECT_EQ(palette->AddName("a", &id), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(palette->GetName(0, &name), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(palette->DeleteById(1), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(palette->SetDefaultName("x", nullptr), IFX_E_NOT_INITIALIZED);
    // A refused Initialize leaves the palette uninitialised, so a second try with a valid size
    // succeeds. After that it cannot be initialised again.
    EXPECT_EQ(palette->Initialize(0, 0), IFX_E_INVALID_RANGE);
    ASSERT_EQ(palette->Initialize(2, 0), IFX_OK);
    EXPECT_EQ(palette->Initialize(2, 0), IFX_E_ALREADY_INITIALIZED);
    // A missing id output and a missing name are told apart by their error codes.
    EXPECT_EQ(palette->AddName("a", nullptr), IFX_E_CANNOT_CHANGE);
    EXPECT_EQ(palette->AddName(nullptr, &id), IFX_E_INVALID_POINTER);
}

}  // namespace
