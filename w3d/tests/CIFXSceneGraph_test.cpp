/*
 * Exercises the scene graph: the default entries that Initialize puts into its eight palettes,
 * what it serves before that call, and the mark value and priority it shares with the entries. An
 * object counts as marked while the number it carries equals the scene graph's current mark value,
 * so moving that value on unmarks objects without visiting them. Priorities are stored in the
 * objects themselves and have to be handed down. Tests that need the state before Initialize
 * create the graph directly; the others start from MakeSceneGraph.
 */
#include "w3d/CIFXSceneGraph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "w3d/IFXLightResource.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXMemory.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXMotionResource.h"
#include "w3d/IFXPropertySet.h"
#include "w3d/IFXStyle.h"
#include "w3d/IFXTexture.h"
#include "w3d/tests/W3dScene.h"

namespace {

// Reads a property in three steps: the name gives an id, the id gives a size, and both are needed
// to fetch the value. The target is a single uint32_t, so use this for properties of at most four
// bytes.
uint32_t NumberProperty(IFXComponent* component, const char* name) {
    IFXPtr<IFXPropertySet> properties;
    EXPECT_EQ(IFXQuery(component, properties), IFX_OK);
    uint32_t id = 0, value = 0;
    const char* names[] = {name};
    properties->GetPropertyIds(names, 1, &id);
    uint32_t size = 0;
    properties->GetPropertySize(id, &size);
    EXPECT_EQ(properties->GetProperty(id, size, &value), IFX_OK) << name;
    return value;
}

TEST(CIFXSceneGraphTest, InitializeMakesTheDefaultEntryOfEveryPalette) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    // The position in this table is the palette number, so the names must stay in the order of the
    // palette constants.
    const char* const names[IFX_PALETTE_COUNT] = {"DefaultLight",  "DefaultMaterial", "DefaultModel",
                                                  "DefaultShader", "DefaultTexture",  "DefaultIFXMotion",
                                                  "World",         "DefaultMotion"};
    for (uint32_t p = 0; p < IFX_PALETTE_COUNT; ++p) {
        IFXPtr<IFXPalette> palette = PaletteOf(sceneGraph.Get(), p);
        // The 9 makes sure that FindName really writes the id 0 instead of leaving the variable
        // alone.
        uint32_t used = 0, id = 9;
        palette->GetPaletteSize(&used);
        // The size has to be read before "First" is added below, because that call makes a second
        // entry.
        EXPECT_EQ(used, 1u) << p;
        EXPECT_EQ(palette->FindName(names[p], &id), IFX_OK) << p;
        EXPECT_EQ(id, 0u) << p;
        // The first entry a caller adds gets id 1.
        EXPECT_EQ(palette->AddName("First", &id), IFX_OK);
        EXPECT_EQ(id, 1u) << p;
    }

    IFXPtr<IFXLightResource> light;
    // A name in the palette is not enough: entry 0 must also hold an object that answers to the
    // requested interface. The same lookup is repeated below for the other kinds of resource.
    EXPECT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph.Get(), IFX_PALETTE_LIGHT).Get(), 0, light), IFX_OK);
    IFXPtr<IFXMaterialResource> material;
    ASSERT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph.Get(), IFX_PALETTE_MATERIAL).Get(), 0, material), IFX_OK);
    uint32_t transparent = 0;
    material->GetTransparent(&transparent);
    EXPECT_EQ(transparent, 1u);
    IFXPtr<IFXMotionResource> motion;
    ASSERT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph.Get(), IFX_PALETTE_MOTION).Get(), 0, motion), IFX_OK);
    CIFXStringBuffer motionName;
    // The motion resource carries a name of its own, read from the object and not from its palette
    // entry.
    motion->GetName(&motionName);
    EXPECT_EQ(motionName.ToString(), "DefaultMotion");
    IFXPtr<IFXMarkable> mixer;
    EXPECT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph.Get(), IFX_PALETTE_MIXER).Get(), 0, mixer), IFX_OK);
    EXPECT_TRUE(WorldOf(sceneGraph.Get()));

    // The default model's style palette holds one style of one shader: the default shader.
    IFXPtr<IFXModelDataSource> model;
    ASSERT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph.Get(), IFX_PALETTE_MODEL).Get(), 0, model), IFX_OK);
    IFXPtr<IFXModelData> data;
    // Styles are not in a palette of the scene graph. They are reached through the model's data,
    // which has a style palette of its own, numbered from 0 like the others.
    ASSERT_EQ(model->GetModelData(data.Receive()), IFX_OK);
    IFXPtr<IFXPalette> styles;
    ASSERT_EQ(data->GetStylePalette(styles.Receive()), IFX_OK);
    IFXPtr<IFXStyle> style;
    ASSERT_EQ(IFXGetResourceAs(styles.Get(), 0, style), IFX_OK);
    CIFXStringBuffer styleName;
    styles->GetName(0, &styleName);
    EXPECT_EQ(styleName.ToString(), "DefaultStyle");
    EXPECT_EQ(style->GetCount(), 1u);

    // The default texture: a 2 by 2 checker kept raw.
    IFXPtr<IFXTextureObject> texture;
    ASSERT_EQ(IFXGetResourceAs(PaletteOf(sceneGraph.Get(), IFX_PALETTE_TEXTURE).Get(), 0, texture), IFX_OK);
    EXPECT_EQ(NumberProperty(texture.Get(), "animated"), 1u);
    EXPECT_EQ(NumberProperty(texture.Get(), "mipmode"), 1u);
    EXPECT_EQ(NumberProperty(texture.Get(), "minmode"), 0u);
    EXPECT_EQ(NumberProperty(texture.Get(), "magmode"), 0u);
    IFXPtr<IFXTextureImage> image;
    ASSERT_EQ(texture->GetImageSource(0, image.Receive()), IFX_OK);
    EXPECT_EQ(NumberProperty(image.Get(), "keepcompressed"), 0u);
    W3dImageDescriptor descriptor;
    uint8_t* pixels = nullptr;
    ASSERT_EQ(image->GetImage(&descriptor, &pixels), IFX_OK);
    EXPECT_EQ(descriptor.width, 2u);
    EXPECT_EQ(descriptor.height, 2u);
    EXPECT_EQ(descriptor.format, 3u);
    // Four pixels in 12 bytes means three bytes a pixel with no padding between rows. This has to
    // be an ASSERT, since the comparison below reads 12 bytes from the buffer.
    ASSERT_EQ(descriptor.size, 12u);
    const uint8_t checker[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(pixels, checker, 12), 0);
    // GetImage hands its pixel buffer over to the caller, who frees it with IFXDeallocate once the
    // comparison is done.
    IFXDeallocate(pixels);

    IFXPtr<IFXMarkable> builtIn;
    EXPECT_EQ(sceneGraph->GetBuiltInShader(IFXMarkable::kIID, builtIn.ReceiveAny()), IFX_OK);
    // The built-in shader exists, as the call above shows, so this failure is about the interface
    // asked for.
    EXPECT_EQ(sceneGraph->GetBuiltInShader(IFXPalette::kIID, builtIn.ReceiveAny()), IFX_E_UNSUPPORTED);
}

TEST(CIFXSceneGraphTest, PalettesAreServedOnlyAfterInitializeAndUpTo7) {
    IFXPtr<IFXSceneGraph> sceneGraph;
    ASSERT_EQ(IFXCreate(CLSID_CIFXSceneGraph, sceneGraph), IFX_OK);
    IFXPtr<IFXPalette> palette;
    // Palette number 0 is valid, so the error comes from the missing Initialize and not from the
    // number.
    EXPECT_EQ(sceneGraph->GetPalette(0, palette.Receive()), IFX_E_NOT_INITIALIZED);
    // Initialize accepts null core services. The palettes work without them, and just the calls
    // that depend on them keep failing.
    ASSERT_EQ(sceneGraph->Initialize(nullptr), IFX_OK);
    EXPECT_EQ(sceneGraph->GetPalette(8, palette.Receive()), IFX_E_BAD_PALETTE_NUMBER);
    EXPECT_EQ(sceneGraph->GetPalette(7, palette.Receive()), IFX_OK);
    EXPECT_EQ(sceneGraph->GetPalette(7, nullptr), IFX_E_INVALID_POINTER);
    // Without core services the flag and the core services are not there to serve.
    uint32_t flag = 0;
    EXPECT_EQ(sceneGraph->GetFlag(&flag), IFX_E_NOT_INITIALIZED);
    IFXPtr<IFXCoreServices> services;
    EXPECT_EQ(sceneGraph->GetCoreServices(services.Receive()), IFX_E_NOT_INITIALIZED);
}

TEST(CIFXSceneGraphTest, EachSceneGraphHasAnAuxiliaryObjectOfItsOwnFromTheStart) {
    IFXPtr<IFXSceneGraph> first, second;
    ASSERT_EQ(IFXCreate(CLSID_CIFXSceneGraph, first), IFX_OK);
    ASSERT_EQ(IFXCreate(CLSID_CIFXSceneGraph, second), IFX_OK);
    IFXSceneAuxiliary *a = nullptr, *again = nullptr, *b = nullptr;
    EXPECT_EQ(first->GetAuxiliary(nullptr), IFX_E_INVALID_POINTER);
    ASSERT_EQ(first->GetAuxiliary(&a), IFX_OK);
    ASSERT_EQ(second->GetAuxiliary(&b), IFX_OK);
    // The pointer was taken before this call, and a caller may still hold it. Initialize must
    // therefore keep the auxiliary object and not make a new one.
    ASSERT_EQ(first->Initialize(nullptr), IFX_OK);
    ASSERT_EQ(first->GetAuxiliary(&again), IFX_OK);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(again, a);
}

TEST(CIFXSceneGraphTest, MarkAllMarksEveryEntryWithAResourceAndAnAdvanceUnmarksThem) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXMaterialResource> material =
        AddToScene<IFXMaterialResource>(sceneGraph.Get(), IFX_PALETTE_MATERIAL, CLSID_CIFXMaterialResource, "Front");
    IFXPtr<IFXMaterialResource> loose;
    ASSERT_EQ(IFXCreate(CLSID_CIFXMaterialResource, loose), IFX_OK);
    uint32_t marked = 7;
    // A material outside a scene graph has no current mark value to compare with or to take over,
    // so both calls fail instead of answering 0.
    EXPECT_EQ(loose->IsMarked(&marked), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(loose->Mark(), IFX_E_NOT_INITIALIZED);

    EXPECT_EQ(IsMarked(material.Get()), 0u);
    uint32_t all = 7;
    sceneGraph->IsAllMarked(&all);
    EXPECT_EQ(all, 0u);
    sceneGraph->MarkAll();
    EXPECT_EQ(IsMarked(material.Get()), 1u);
    EXPECT_EQ(IsMarked(WorldOf(sceneGraph.Get()).Get()), 1u);
    IFXPtr<IFXComponent> defaultLight;
    PaletteOf(sceneGraph.Get(), IFX_PALETTE_LIGHT)->GetResource(0, defaultLight.Receive());
    EXPECT_EQ(IsMarked(defaultLight.Get()), 1u);
    sceneGraph->IsAllMarked(&all);
    EXPECT_EQ(all, 1u);

    // An entry added after MarkAll is not marked.
    IFXPtr<IFXMaterialResource> later =
        AddToScene<IFXMaterialResource>(sceneGraph.Get(), IFX_PALETTE_MATERIAL, CLSID_CIFXMaterialResource, "Back");
    EXPECT_EQ(IsMarked(later.Get()), 0u);

    // The material still carries the old number. It reads as unmarked because the scene graph's
    // value has moved away from it.
    sceneGraph->AdvanceMarkValue();
    EXPECT_EQ(IsMarked(material.Get()), 0u);
    sceneGraph->IsAllMarked(&all);
    EXPECT_EQ(all, 0u);
}

TEST(CIFXSceneGraphTest, TheWrapOfTheMarkValueMarksEverythingWithZeroAndMovesOnToOne) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXMaterialResource> material =
        AddToScene<IFXMaterialResource>(sceneGraph.Get(), IFX_PALETTE_MATERIAL, CLSID_CIFXMaterialResource, "Front");
    // SetMarkValue is called through the concrete class. static_cast makes no check, so this
    // relies on MakeSceneGraph returning a CIFXSceneGraph.
    auto* concrete = static_cast<CIFXSceneGraph*>(sceneGraph.Get());
    // One step before the wrap. MarkAll stores 0xFFFFFFFF in the objects; the advance then reaches
    // 0, writes 0 into them and ends at 1. Without that sweep an object marked long ago with a
    // small number would look marked again once the counter came back to it.
    concrete->SetMarkValue(0xFFFFFFFFu);
    sceneGraph->MarkAll();
    EXPECT_EQ(IsMarked(material.Get()), 1u);
    sceneGraph->AdvanceMarkValue();
    EXPECT_EQ(sceneGraph->GetMarkValue(), 1u);
    EXPECT_EQ(IsMarked(material.Get()), 0u);
    // Every object now carries the wrapped value 0.
    concrete->SetMarkValue(0);
    EXPECT_EQ(IsMarked(material.Get()), 1u);
    EXPECT_EQ(IsMarked(WorldOf(sceneGraph.Get()).Get()), 1u);
}

TEST(CIFXSceneGraphTest, PrioritiesGoDownOnlyWhenAskedToAndReachEveryEntry) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXMaterialResource> material =
        AddToScene<IFXMaterialResource>(sceneGraph.Get(), IFX_PALETTE_MATERIAL, CLSID_CIFXMaterialResource, "Front");
    struct Step {
        uint32_t priority, lowerOnly, expected;
    };
    // The steps build on one another. 200 is ignored while just lowering is allowed, then taken
    // when the last argument is 0. 0x80000000 must be compared as unsigned: as a signed number it
    // would be negative and pass for a lower priority. The 2 shows that a nonzero flag other than
    // 1 still lets a priority go down, here from 200 to 50.
    const Step steps[] = {{100, 1, 100}, {200, 1, 100}, {200, 0, 200}, {0x80000000u, 1, 200}, {50, 2, 50}};
    for (const Step& s : steps) {
        material->SetPriority(s.priority, 0, s.lowerOnly);
        EXPECT_EQ(material->GetPriority(), s.expected) << s.priority << "/" << s.lowerOnly;
    }
    // With 1 as the second argument the priority is handed down to the entries. 10 is below the
    // material's 50, so lowering alone is enough to reach it.
    sceneGraph->SetPriority(10, 1, 1);
    EXPECT_EQ(sceneGraph->GetPriority(), 10u);
    EXPECT_EQ(material->GetPriority(), 10u);
    IFXPtr<IFXMarkable> world;
    IFXQuery(WorldOf(sceneGraph.Get()).Get(), world);
    EXPECT_EQ(world->GetPriority(), 10u);
    // With both flags 0 the scene graph's own priority rises to 300 and the entries keep 10.
    sceneGraph->SetPriority(300, 0, 0);
    EXPECT_EQ(sceneGraph->GetPriority(), 300u);
    EXPECT_EQ(material->GetPriority(), 10u);
}

}  // namespace
