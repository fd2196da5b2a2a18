/*
 * Checks the component factory and the reference-counting protocol as a caller sees them. The
 * table tests walk every registered class, create it by its identifier and compare the result code
 * with the pointer handed back. The probe class covers what table classes cannot show: it counts
 * its destructions in a global, so a test can tell when an object really dies. Tests that read
 * this counter set it to zero first, because it is shared by the whole program. The last test
 * takes several interfaces from one object and shows that they share one count and one identity.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "w3d/CIFXNode.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXComponentTable.h"
#include "w3d/IFXPalette.h"

namespace {

// A component that counts its destructions, to see the factory protocol from outside.
struct IFXComponentProbe : IFXComponent {
    // An identifier of its own, so that asking the probe for the palette's interface is a real
    // mismatch and gets refused.
    static constexpr IFXGUID kIID = IFXMakeGUID("11111111-2222-3333-4444-555555555555");
};

// Besides counting, its address serves below as a non-null starting value for output pointers. A
// later null then proves that the call cleared the pointer, where a pointer that began as null
// would prove nothing.
int g_probesDestroyed = 0;

// Concrete probe for IFXMakeComponent. It supplies only the interface lookup and the counting
// destructor; the reference count comes from the base template.
class IFXComponentCProbe final : public CIFXComponentImpl<IFXComponentProbe> {
public:
    // The null check has to come first, since both helpers are given the output pointer to fill
    // in. An identifier that IFXAnswer does not match falls through to IFXRefuse, which the tests
    // below see as IFX_E_UNSUPPORTED with a null output.
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (IFXAnswer<IFXComponentProbe>(this, iid, out)) return IFX_OK;
        return IFXRefuse(out);
    }

private:
    // Private, so test code can neither delete a probe nor put one on the stack. Destruction
    // arrives through the base's virtual destructor once the last reference is released.
    ~IFXComponentCProbe() override { ++g_probesDestroyed; }
};

// Pins the bucket rule to fixed numbers, so a change to the word order or the modulus shows up
// here. A remainder of 127 lies between 0 and 126.
TEST(IFXComponentFactoryTest, BucketIsTheSumOfTheFourWordsModulo127) {
    // Expected buckets worked out by hand from the identifiers' 16-byte little-endian form.
    struct Case {
        IFXGUID id;
        uint32_t bucket;
    };
    const Case cases[] = {
        {CLSID_CIFXPalette, 73},
        {CLSID_CIFXSceneGraph, 82},
        {CLSID_CIFXCoreServices, 39},
    };
    for (const Case& c : cases) EXPECT_EQ(IFXComponentBucket(c.id), c.bucket);
}

// Combines uniqueness of names and identifiers with a trial creation of each entry. An entry that
// could not be found by its own identifier would give IFX_E_COMPONENT_NOT_FOUND, which is not
// among the two accepted results.
TEST(IFXComponentFactoryTest, TheTableHolds130DistinctClassesEachReachableByItsIdentifier) {
    const auto table = IFXComponentTable();
    // Fatal on purpose: with a wrong size the checks per entry would say little.
    ASSERT_EQ(table.size(), 130u);
    std::set<std::string> names;
    for (const IFXComponentEntry& entry : table) {
        // insert reports false in second when the name is already present, so a duplicate fails at
        // its second appearance.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_EQ(entry.reserved, 0u);
        // Compares each entry with all the others. An entry is told from itself by address, not by
        // identifier, because two entries with equal identifiers are exactly what must be caught.
        for (const IFXComponentEntry& other : table) {
            if (&other == &entry) continue;
            EXPECT_FALSE(other.classId == entry.classId) << entry.name << " " << other.name;
        }
        IFXPtr<IFXComponent> made;
        const IFXResultCode rc = IFXCreate(entry.classId, made);
        EXPECT_TRUE(rc == IFX_OK || rc == IFX_E_UNSUPPORTED) << entry.name;
        // Success and a non-null pointer must go together: an object with an error code would be
        // as wrong as IFX_OK without an object.
        EXPECT_EQ(rc == IFX_OK, made.Get() != nullptr) << entry.name;
    }
}

// Splits the table into classes that must be created and classes that must be refused. With 44
// names in the first set and 36 in the second, other entries of the 130 may give either result
// here. The loop goes by the table, so a name is checked only if it is spelled exactly as the
// entry spells it.
TEST(IFXComponentFactoryTest, TheSceneModelIsBuiltAndTheLoadersAndGlyphsRefuse) {
    const std::set<std::string> built = {"CIFXCoreServices",
                                         "CIFXCoreServicesRef",
                                         "CIFXSceneGraph",
                                         "CIFXPalette",
                                         "CIFXHashMap",
                                         "CIFXStyle",
                                         "CIFXUserPropertyList",
                                         "CIFXModelResource",
                                         "CIFXModelData",
                                         "CIFXModel",
                                         "CIFXMaterialResource",
                                         "CIFXShaderData",
                                         "CIFXLightResource",
                                         "CIFXLight",
                                         "CIFXGroup",
                                         "CIFXTextureManager",
                                         "CIFXTextureObject",
                                         "CIFXTextureMap",
                                         "CIFXTextureIdManager",
                                         "CIFXScheduler",
                                         "CIFXPlaneGenerator",
                                         "CIFXMotionResource",
                                         "CIFXMixerConstruct",
                                         "CIFXShaderParticle",
                                         "CIFXBitStream",
                                         "CIFXDataBlock",
                                         "CIFXDataBlockQueue",
                                         "CIFXStdioWriteBuffer",
                                         "CIFXLocalImageTools",
                                         "CIFXMoaImageTools",
                                         "CIFXMoaLanguageTools",
                                         "CIFXBlockWriter",
                                         "CIFXBlockPriorityQueue",
                                         "CIFXWriteManager",
                                         "CIFXWriterLight",
                                         "CIFXWriterMaterial",
                                         "CIFXWriterMisc",
                                         "CIFXWriterModel",
                                         "CIFXWriterModifierParam",
                                         "CIFXWriterMotion",
                                         "CIFXWriterNode",
                                         "CIFXWriterShader",
                                         "CIFXWriterTexture",
                                         "CIFXModifierEncoder"};
    const std::set<std::string> alwaysRefused = {"CIFX3DGlyphGenerator",
                                                 "CIFXBlockReader",
                                                 "CIFXContour",
                                                 "CIFXContourExtruder",
                                                 "CIFXContourGenerator",
                                                 "CIFXContourTessellator",
                                                 "CIFXDeviceList",
                                                 "CIFXGlyphCurveToBlock",
                                                 "CIFXGlyphLineToBlock",
                                                 "CIFXGlyphMoveToBlock",
                                                 "CIFXGlyphTagBlock",
                                                 "CIFXLoadManager",
                                                 "CIFXLoadStreamTask",
                                                 "CIFXModelLoader",
                                                 "CIFXModifierParamLoader",
                                                 "CIFXNodeLoader",
                                                 "CIFXLightLoader",
                                                 "CIFXShaderParticleDecoder",
                                                 "CIFXShaderLoader",
                                                 "CIFXSimpleList",
                                                 "CIFXTextureLoader",
                                                 "CIFXMaterialLoader",
                                                 "CIFXMoaServices",
                                                 "CIFXModifier3DGlyphGen",
                                                 "CIFXMotionLoader",
                                                 "CIFXParticleGenerator",
                                                 "CIFXModifierDecoder",
                                                 "CIFXShaderLitTextureDecoder",
                                                 "CIFXShaderEngraverDecoder",
                                                 "CIFXShaderInkerDecoder",
                                                 "CIFXShaderPainterDecoder",
                                                 "CIFXShaderNewsprintDecoder",
                                                 "CIFXTaskCallback",
                                                 "CIFXTaskIdle",
                                                 "CIFXNameMapTable",
                                                 "CIFXStatusTask"};
    // A set silently drops repeated names, so the size check catches a name listed twice or lost
    // in an edit.
    ASSERT_EQ(alwaysRefused.size(), 36u);
    for (const IFXComponentEntry& entry : IFXComponentTable()) {
        // Starts non-null so that the null expected after a refusal must have been written by the
        // factory.
        void* out = &g_probesDestroyed;
        const IFXResultCode rc = IFXCreateComponent(entry.classId, IFXComponent::kIID, &out);
        if (built.count(entry.name)) {
            EXPECT_EQ(rc, IFX_OK) << entry.name;
        }
        if (alwaysRefused.count(entry.name)) {
            EXPECT_EQ(rc, IFX_E_UNSUPPORTED) << entry.name;
            EXPECT_EQ(out, nullptr) << entry.name;
        }
        // Creation handed over one reference in a raw pointer, so it has to be given back by hand.
        // The cast from void* is valid because the interface asked for was IFXComponent itself.
        if (rc == IFX_OK) static_cast<IFXComponent*>(out)->Release();
    }
}

// Tells the failures apart: no place for the result, a class that is not registered, a registered
// class that is not built, and a built class without the requested interface.
TEST(IFXComponentFactoryTest, RefusalsAndUnknownClasses) {
    void* out = &g_probesDestroyed;
    EXPECT_EQ(IFXCreateComponent(CLSID_CIFXPalette, IFXPalette::kIID, nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(IFXCreateComponent(IFXMakeGUID("01234567-89AB-CDEF-0123-456789ABCDEF"), IFXComponent::kIID, &out),
              IFX_E_COMPONENT_NOT_FOUND);
    // The identifier made from the name is found in the table, otherwise the result would be
    // IFX_E_COMPONENT_NOT_FOUND as in the call above.
    EXPECT_EQ(IFXCreateComponent(IFXNameGUID("CIFXBlockReader"), IFXComponent::kIID, &out), IFX_E_UNSUPPORTED);
    EXPECT_EQ(out, nullptr);
    // A known class asked for an interface it does not have.
    out = &g_probesDestroyed;
    EXPECT_EQ(IFXCreateComponent(CLSID_CIFXPalette, IFXNode::kIID, &out), IFX_E_UNSUPPORTED);
    EXPECT_EQ(out, nullptr);
}

// The object exists before its interface is asked for, so a refusal must drop the only reference.
// A count of 0 would mean a leak, and 2 a double destruction.
TEST(IFXComponentFactoryTest, AnObjectWhoseInterfaceIsRefusedIsDestroyedAtOnce) {
    g_probesDestroyed = 0;
    void* out = nullptr;
    EXPECT_EQ(IFXMakeComponent<IFXComponentCProbe>(IFXPalette::kIID, &out), IFX_E_UNSUPPORTED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_probesDestroyed, 1);
}

TEST(IFXComponentFactoryTest, EachCreationIsANewObjectWithOneReferenceWhichItsReleaseDestroys) {
    g_probesDestroyed = 0;
    IFXPtr<IFXComponentProbe> a, b;
    ASSERT_EQ(IFXMakeComponent<IFXComponentCProbe>(IFXComponentProbe::kIID, a.ReceiveAny()), IFX_OK);
    ASSERT_EQ(IFXMakeComponent<IFXComponentCProbe>(IFXComponentProbe::kIID, b.ReceiveAny()), IFX_OK);
    EXPECT_NE(a.Get(), b.Get());
    // Getting 2 here proves that creation left exactly one reference, neither zero nor one extra
    // from the interface lookup.
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u);
    // The manual Release above already destroyed the object. Without Detach the smart pointer
    // would release it a second time at the end of the scope.
    b.Detach();
    // Only b's object is gone; a still holds its own until the test ends, after this check.
    EXPECT_EQ(g_probesDestroyed, 1);

    // The same starting count of one, this time through the class identifier and the table.
    IFXPtr<IFXPalette> palette;
    ASSERT_EQ(IFXCreate(CLSID_CIFXPalette, palette), IFX_OK);
    EXPECT_EQ(palette->AddRef(), 2u);
    palette->Release();
}

TEST(IFXComponentProtocolTest, EveryInterfaceOfAnObjectSharesOneCountAndOneIdentity) {
    IFXPtr<IFXNode> group;
    ASSERT_EQ(IFXCreate(CLSID_CIFXGroup, group), IFX_OK);
    IFXPtr<IFXMarkable> markable;
    IFXPtr<IFXComponent> fromNode, fromMarkable;
    ASSERT_EQ(IFXQuery(group.Get(), markable), IFX_OK);
    ASSERT_EQ(IFXQuery(group.Get(), fromNode), IFX_OK);
    ASSERT_EQ(IFXQuery(markable.Get(), fromMarkable), IFX_OK);
    // Two interfaces belong to the same object exactly when asking each for IFXComponent gives the
    // same address, whatever the addresses of the interfaces themselves.
    EXPECT_EQ(fromNode.Get(), fromMarkable.Get());
    // Five holders now: group, markable, two identities, and the call's own.
    EXPECT_EQ(markable->AddRef(), 5u);
    // Gives back, through the node interface, the reference just taken through markable. That
    // balances only because both work on one count; group's own reference remains, so it can still
    // be used below.
    group->Release();
    void* none = &g_probesDestroyed;
    EXPECT_EQ(group->QueryInterface(IFXPalette::kIID, &none), IFX_E_UNSUPPORTED);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(group->QueryInterface(IFXNode::kIID, nullptr), IFX_E_INVALID_POINTER);
}

}  // namespace
