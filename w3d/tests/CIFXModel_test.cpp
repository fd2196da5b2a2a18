/*
 * Builds scenes in memory and checks how styles, model data, model resources and models depend on
 * each other, then tests the parsing of user property text separately. A model refers to a
 * resource by id, the resource holds model data, and the data holds the meshes and a palette of
 * styles with one shader id per mesh. The scene graph ties these together because ids are resolved
 * through its palettes, so each of those tests creates it first. Changes travel along the same
 * chain: a new mesh count resizes styles, and a mark on a model reaches its resource.
 */
#include <gtest/gtest.h>

#include "w3d/IFXModel.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXModelResource.h"
#include "w3d/IFXStyle.h"
#include "w3d/IFXUserPropertyList.h"
#include "w3d/tests/W3dMeshes.h"
#include "w3d/tests/W3dScene.h"

namespace {

// Supplies a resolution range without any meshes behind it, so a resource can be tested on the
// numbers it passes on. It starts at the highest resolution.
class FakeController final : public IFXResolutionController {
public:
    explicit FakeController(uint32_t highest) : m_highest(highest), m_current(highest) {}
    // Clamps to the highest value and returns what was stored, not what was asked for: with a
    // highest of 10, a request for 12 returns 10.
    uint32_t SetResolution(uint32_t r) override { return m_current = r < m_highest ? r : m_highest; }
    uint32_t GetResolution() const override { return m_current; }
    uint32_t GetMaxResolution() const override { return m_highest; }

private:
    uint32_t m_highest, m_current;
};

// Entry i of shaders is the shader for mesh i. Allocate has to come first, since SetShaderId
// refuses an index beyond the allocated count.
IFXPtr<IFXStyle> MakeStyle(IFXSceneGraph* sceneGraph, std::vector<uint32_t> shaders) {
    IFXPtr<IFXStyle> style;
    EXPECT_EQ(IFXCreate(CLSID_CIFXStyle, style), IFX_OK);
    EXPECT_EQ(style->Allocate(static_cast<uint32_t>(shaders.size()), sceneGraph), IFX_OK);
    for (uint32_t i = 0; i < shaders.size(); ++i) style->SetShaderId(i, shaders[i]);
    return style;
}

// The list is sized from the style's own count, so comparing the result checks the number of ids
// as well as their values.
std::vector<uint32_t> ShadersOf(IFXStyle* style) {
    std::vector<uint32_t> ids(style->GetCount());
    for (uint32_t i = 0; i < ids.size(); ++i) style->GetShaderId(i, &ids[i]);
    return ids;
}

// A model resource named in palette 2 holding `meshes` compiled meshes, with a default style
// "default" of shader 0 for each, as the geometry compiler leaves it.
IFXPtr<IFXModelResource> AddResource(IFXSceneGraph* sceneGraph, const char* name, uint32_t meshes, uint32_t* id) {
    IFXPtr<IFXModelResource> resource =
        AddToScene<IFXModelResource>(sceneGraph, IFX_PALETTE_MODEL, CLSID_CIFXModelResource, name, id);
    IFXPtr<IFXModelData> data;
    EXPECT_EQ(IFXCreate(CLSID_CIFXModelData, data), IFX_OK);
    auto list = std::make_unique<IFXMeshList>();
    // Only the number of meshes matters to the callers, so the slots are sized and no mesh is put
    // in them.
    list->Initialize(meshes);
    data->SetMeshGroup(std::move(list), sceneGraph);
    IFXPtr<IFXPalette> styles;
    data->GetStylePalette(styles.Receive());
    styles->SetDefaultName("default", nullptr);
    styles->SetDefaultResource(MakeStyle(sceneGraph, std::vector<uint32_t>(meshes, 0)).Get());
    // The highest resolution of 10 is what the resolution tests calculate with. The null third
    // argument leaves the resource without an update record.
    EXPECT_EQ(resource->SetModelData(data.Get(), std::make_unique<FakeController>(10), nullptr), IFX_OK);
    return resource;
}

TEST(CIFXStyleTest, AllocateKeepsTheIdsBothSizesHave) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    struct Case {
        uint32_t count;
        std::vector<uint32_t> expected;
    };
    // Going from six ids to four drops the last two, and going to eight adds two ids of 0.
    const Case cases[] = {{6, {1, 2, 3, 4, 5, 6}}, {4, {1, 2, 3, 4}}, {8, {1, 2, 3, 4, 5, 6, 0, 0}}};
    for (const Case& c : cases) {
        // Made anew for each case, so a resize starts from six ids and not from the result of the
        // case before.
        IFXPtr<IFXStyle> style = MakeStyle(sceneGraph.Get(), {1, 2, 3, 4, 5, 6});
        ASSERT_EQ(style->Allocate(c.count, sceneGraph.Get()), IFX_OK);
        EXPECT_EQ(ShadersOf(style.Get()), c.expected) << c.count;
    }
    IFXPtr<IFXStyle> style = MakeStyle(sceneGraph.Get(), {1, 2, 3, 4, 5, 6});
    uint32_t id = 0;
    CIFXStringBuffer name;
    // Six ids have indices 0 to 5, so 6 is the first one out of range.
    EXPECT_EQ(style->GetShaderId(6, &id), IFX_E_INVALID_RANGE);
    EXPECT_EQ(style->SetShaderId(6, 1), IFX_E_INVALID_RANGE);
    EXPECT_EQ(style->GetShaderName(6, &name), IFX_E_INVALID_RANGE);
    EXPECT_EQ(style->GetShaderId(0, nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(style->Allocate(2, nullptr), IFX_E_INVALID_POINTER);
    // Shader names come from the shader palette.
    style->SetShaderId(0, 0);
    ASSERT_EQ(style->GetShaderName(0, &name), IFX_OK);
    EXPECT_EQ(name.ToString(), "DefaultShader");
    uint32_t length = 0;
    char buffer[32];
    ASSERT_EQ(style->GetShaderNameBuffer(0, &length, buffer, sizeof buffer), IFX_OK);
    // The length leaves out the terminating zero, which is still written to the buffer, as the
    // string comparison below needs it.
    EXPECT_EQ(length, 13u);
    EXPECT_STREQ(buffer, "DefaultShader");
}

TEST(CIFXModelDataTest, TheCubeOfSixSquaresHasItsVolumesAndBounds) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXModelData> data;
    ASSERT_EQ(IFXCreate(CLSID_CIFXModelData, data), IFX_OK);
    const float* volumes = nullptr;
    // Before any meshes are set, volumes and bounds both fail, but with different codes, so a
    // caller cannot test for just one.
    EXPECT_EQ(data->GetMeshVolumes(&volumes), IFX_E_NOT_INITIALIZED);
    IFXSphere sphere;
    EXPECT_EQ(data->GetBounds(&sphere), IFX_E_INVALID_POINTER);
    ASSERT_EQ(data->SetMeshGroup(MakeCube(), sceneGraph.Get()), IFX_OK);
    // Floats of this size are 0.125 apart, so the tolerance of 0.1 below accepts only the float
    // nearest to 1333333.33.
    ASSERT_EQ(data->GetMeshVolumes(&volumes), IFX_OK);
    // Each face is the base of a pyramid of height 100 over 200 x 200: a third of 4e6.
    for (int m = 0; m < 6; ++m) EXPECT_NEAR(volumes[m], 1333333.4f, 0.1f) << m;
    ASSERT_EQ(data->GetBounds(&sphere), IFX_OK);
    EXPECT_FLOAT_EQ(sphere.x, 0);
    EXPECT_FLOAT_EQ(sphere.y, 0);
    EXPECT_FLOAT_EQ(sphere.z, 0);
    // The corners lie 100 from the centre along each axis, so the radius is the square root of 3 x
    // 100 x 100, about 173.205.
    EXPECT_NEAR(sphere.radius, 173.20508f, 1e-4f);

    // Bounds set by hand stay until they are marked dirty again.
    data->SetBounds(1, 2, 3, 4);
    data->GetBounds(&sphere);
    EXPECT_FLOAT_EQ(sphere.radius, 4);
    data->MarkBoundsDirty();
    data->GetBounds(&sphere);
    EXPECT_NEAR(sphere.radius, 173.20508f, 1e-4f);

    // New meshes replace what was computed from the old ones.
    auto single = std::make_unique<IFXMeshList>();
    single->Initialize(1);
    single->SetMesh(0, MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(data->SetMeshGroup(std::move(single), sceneGraph.Get()), IFX_OK);
    ASSERT_EQ(data->GetMeshVolumes(&volumes), IFX_OK);
    // The triangle lies in a plane through the origin, so its pyramid has no height and no volume.
    EXPECT_FLOAT_EQ(volumes[0], 0.0f);
    data->GetBounds(&sphere);
    // The x values run from 0 to 1 and the centre is the middle of that range; the average of the
    // three vertices would be a third.
    EXPECT_FLOAT_EQ(sphere.x, 0.5f);

    // A corner naming no vertex of its mesh is refused, not read.
    auto broken = std::make_unique<IFXMeshList>();
    broken->Initialize(1);
    broken->SetMesh(0, MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}));
    // Setting the meshes does not check their indices. The bad corner, 3 in a mesh with vertices 0
    // to 2, is reported only when the volumes are asked for.
    ASSERT_EQ(data->SetMeshGroup(std::move(broken), sceneGraph.Get()), IFX_OK);
    EXPECT_EQ(data->GetMeshVolumes(&volumes), IFX_E_INVALID_RANGE);
}

TEST(CIFXModelDataTest, NewMeshCountsResizeEveryStyle) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    IFXPtr<IFXModelData> data;
    ASSERT_EQ(IFXCreate(CLSID_CIFXModelData, data), IFX_OK);
    IFXPtr<IFXPalette> styles;
    // The style palette can be used before any meshes are set, so a style may exist before the
    // count it has to match.
    ASSERT_EQ(data->GetStylePalette(styles.Receive()), IFX_OK);
    uint32_t id = 0;
    styles->AddName("two", &id);
    styles->SetResource(id, MakeStyle(sceneGraph.Get(), {4, 5}).Get());
    // The null scene graph is reported, yet the new meshes are kept: the list read back below has
    // the six of the cube. A caller must not take this code to mean that nothing changed.
    EXPECT_EQ(data->SetMeshGroup(MakeCube(), nullptr), IFX_E_INVALID_POINTER);
    IFXMeshList* held = nullptr;
    data->GetMeshGroup(&held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetMeshCount(), 6u);
    auto three = std::make_unique<IFXMeshList>();
    three->Initialize(3);
    ASSERT_EQ(data->SetMeshGroup(std::move(three), sceneGraph.Get()), IFX_OK);
    IFXPtr<IFXStyle> style;
    ASSERT_EQ(data->GetStyle(id, style.Receive()), IFX_OK);
    // The style follows the new count of three: ids 4 and 5 stay with their meshes and the added
    // mesh gets shader 0.
    EXPECT_EQ(ShadersOf(style.Get()), (std::vector<uint32_t>{4, 5, 0}));
}

TEST(CIFXModelResourceTest, TheResolutionFactorLiesWithinZeroAndOne) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    uint32_t id = 0;
    IFXPtr<IFXModelResource> resource = AddResource(sceneGraph.Get(), "Panorama Cube Resource", 6, &id);
    float factor = 0;
    // A refused factor leaves the old one in force, which is why 1.0 is read back below.
    EXPECT_EQ(resource->SetResolutionFactor(1.2f), IFX_E_INVALID_RANGE);
    resource->GetResolutionFactor(&factor);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    ASSERT_EQ(resource->SetResolutionFactor(0.5f), IFX_OK);
    IFXResolutionController* controller = nullptr;
    ASSERT_EQ(resource->GetResolutionController(&controller), IFX_OK);
    // The factor scales the controller's highest resolution: 0.5 x 10 = 5.
    EXPECT_EQ(controller->GetResolution(), 5u);
    uint32_t highest = 0;
    resource->GetMaxResolution(&highest);
    EXPECT_EQ(highest, 10u);
    IFXUpdateRecord* record = nullptr;
    // AddResource passed no update record, so asking for one is an error and not an OK with a null
    // pointer.
    EXPECT_EQ(resource->GetUpdateRecord(&record), IFX_E_NOT_INITIALIZED);
    IFXPtr<IFXModelData> data;
    // Model data and controller are both required; only the third argument may be null, as
    // AddResource shows.
    EXPECT_EQ(resource->SetModelData(nullptr, std::make_unique<FakeController>(1), nullptr), IFX_E_INVALID_POINTER);
    ASSERT_EQ(IFXCreate(CLSID_CIFXModelData, data), IFX_OK);
    EXPECT_EQ(resource->SetModelData(data.Get(), nullptr, nullptr), IFX_E_INVALID_POINTER);
}

// Follows a mark from the resource through the ids in its styles to the shader palette. The third
// shader is in the same palette but in no style, so it shows that the mark follows the styles and
// does not cover the whole palette.
TEST(CIFXModelResourceTest, MarkingAResourceMarksTheShadersOfItsStyles) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    uint32_t id = 0;
    IFXPtr<IFXModelResource> resource = AddResource(sceneGraph.Get(), "Cube", 2, &id);
    uint32_t shaderA = 0, shaderB = 0, unused = 0;
    AddToScene<IFXMarkable>(sceneGraph.Get(), IFX_PALETTE_SHADER, CLSID_CIFXMaterialResource, "A", &shaderA);
    AddToScene<IFXMarkable>(sceneGraph.Get(), IFX_PALETTE_SHADER, CLSID_CIFXMaterialResource, "B", &shaderB);
    AddToScene<IFXMarkable>(sceneGraph.Get(), IFX_PALETTE_SHADER, CLSID_CIFXMaterialResource, "Unused", &unused);
    IFXPtr<IFXPalette> styles;
    resource->GetStylePalette(styles.Receive());
    uint32_t styleId = 0;
    styles->AddName("faces", &styleId);
    // Two ids, one for each of the resource's two meshes. This style stands beside the default
    // one, so styles other than the default must be visited too.
    styles->SetResource(styleId, MakeStyle(sceneGraph.Get(), {shaderA, shaderB}).Get());
    ASSERT_EQ(resource->Mark(), IFX_OK);
    IFXPtr<IFXPalette> shaders = PaletteOf(sceneGraph.Get(), IFX_PALETTE_SHADER);
    for (uint32_t s : {shaderA, shaderB, unused}) {
        IFXPtr<IFXComponent> shader;
        shaders->GetResource(s, shader.Receive());
        EXPECT_EQ(IsMarked(shader.Get()), s == unused ? 0u : 1u) << s;
    }
    // Priority travels the same way as the mark: it is set on the resource and read back from
    // shader A.
    resource->SetPriority(77, 1, 0);
    IFXPtr<IFXMarkable> a;
    IFXGetResourceAs(shaders.Get(), shaderA, a);
    EXPECT_EQ(a->GetPriority(), 77u);
}

// Follows one model through being unnamed, named, given a style of its own and moved to another
// resource. The steps build on each other, so their order matters.
TEST(CIFXModelTest, TheStyleFollowsTheNodeNameAcrossResources) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    uint32_t first = 0, second = 0;
    IFXPtr<IFXModelResource> resourceA = AddResource(sceneGraph.Get(), "A", 2, &first);
    IFXPtr<IFXModelResource> resourceB = AddResource(sceneGraph.Get(), "B", 3, &second);
    IFXPtr<IFXModel> model;
    ASSERT_EQ(IFXCreate(CLSID_CIFXModel, model), IFX_OK);
    model->SetSceneGraph(sceneGraph.Get());
    // Not named yet: the style cannot be resolved.
    ASSERT_EQ(model->SetResourceId(first), IFX_OK);
    uint32_t styleId = 0;
    model->GetStyleId(&styleId);
    // Setting the resource succeeds even though no style can be found yet; kNone is the only sign
    // of it.
    EXPECT_EQ(styleId, IFXModel::kNone);
    EXPECT_EQ(model->SetResourceId(first), IFX_OK);

    uint32_t node = 0;
    IFXPtr<IFXPalette> nodes = PaletteOf(sceneGraph.Get(), IFX_PALETTE_NODE);
    nodes->AddName("Panorama Cube", &node);
    // The model has a name only once it sits in the node palette under one. After that the style
    // resolves without another call to SetResourceId.
    nodes->SetResource(node, model.Get());
    CIFXStringBuffer name;
    ASSERT_EQ(model->GetStyleName(&name), IFX_OK);
    EXPECT_EQ(name.ToString(), "Panorama Cube");
    model->GetStyleId(&styleId);
    EXPECT_EQ(styleId, 1u);

    // The export's own style replaces the one made under the node's name.
    IFXPtr<IFXPalette> stylesA;
    resourceA->GetStylePalette(stylesA.Receive());
    uint32_t again = 0;
    // Adding a name already present is a warning, not a failure, and still returns the existing
    // id. That lets the style be replaced under the same id.
    EXPECT_EQ(stylesA->Add(&name, &again), IFX_W_ALREADY_EXISTS);
    EXPECT_EQ(again, styleId);
    stylesA->SetResource(again, MakeStyle(sceneGraph.Get(), {7, 8}).Get());
    ASSERT_EQ(model->SetStyleId(again), IFX_OK);

    // Another resource without that style gets one made from the old: 7, 8 and 0 for the rest.
    ASSERT_EQ(model->SetResourceId(second), IFX_OK);
    // Style ids belong to the palette of one resource, so the id has to be read again after the
    // switch and looked up in resource B.
    model->GetStyleId(&styleId);
    ASSERT_NE(styleId, IFXModel::kNone);
    IFXPtr<IFXStyle> made;
    ASSERT_EQ(resourceB->GetStyle(styleId, made.Receive()), IFX_OK);
    EXPECT_EQ(ShadersOf(made.Get()), (std::vector<uint32_t>{7, 8, 0}));
    IFXPtr<IFXPalette> stylesB;
    resourceB->GetStylePalette(stylesB.Receive());
    CIFXStringBuffer madeName;
    stylesB->GetName(styleId, &madeName);
    EXPECT_EQ(madeName.ToString(), "Panorama Cube");

    // Marking the model marks its resource.
    EXPECT_EQ(model->Mark(), IFX_OK);
    // Only the resource the model refers to now is marked; the one it used before stays unmarked.
    EXPECT_EQ(IsMarked(resourceB.Get()), 1u);
    EXPECT_EQ(IsMarked(resourceA.Get()), 0u);
    uint32_t out = 0;
    // A null pointer gives IFX_E_UNDEFINED here, where the style and resource calls above give
    // IFX_E_INVALID_POINTER.
    EXPECT_EQ(model->GetResourceId(nullptr), IFX_E_UNDEFINED);
    model->GetVisibility(&out);
    // Visibility and shader were not set in this test, so 1 and 0 are the values a new model
    // starts with.
    EXPECT_EQ(out, 1u);
    model->GetShaderId(&out);
    EXPECT_EQ(out, 0u);
}

TEST(CIFXUserPropertyListTest, ParseAndFind) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> parsed;
    };
    // A pair counts only when a semicolon ends it, so "a=1" gives nothing and "rest" is dropped.
    // Leading blanks and line breaks are skipped. A key without a value stops the parse, so in
    // "a=;b=2;" the good pair after it is lost too. Parse returns IFX_OK in all of these cases, so
    // the count is what tells them apart.
    const Case cases[] = {
        {" a=1;b=2;", {{"a", "1"}, {"b", "2"}}},
        {"a=;b=2;", {}},
        {"\r\nkey=value;rest", {{"key", "value"}}},
        {"a=1", {}},
        {" ", {}},
    };
    for (const Case& c : cases) {
        IFXPtr<IFXUserPropertyList> list;
        ASSERT_EQ(IFXCreate(CLSID_CIFXUserPropertyList, list), IFX_OK);
        const CIFXStringBuffer text(c.text);
        list->SetText(&text);
        ASSERT_EQ(list->Parse(), IFX_OK);
        // Starts at a number no case expects, so a GetCount that writes nothing is noticed.
        uint32_t count = 99;
        list->GetCount(&count);
        ASSERT_EQ(count, c.parsed.size()) << c.text;
        for (uint32_t i = 0; i < count; ++i) {
            CIFXStringBuffer key, value;
            list->GetKey(i, &key);
            list->GetValue(i, &value);
            EXPECT_EQ(key.ToString(), c.parsed[i].first);
            EXPECT_EQ(value.ToString(), c.parsed[i].second);
        }
        CIFXStringBuffer none;
        EXPECT_EQ(list->GetKey(count, &none), IFX_E_PROPERTY_INDEX);
    }
    IFXPtr<IFXUserPropertyList> list;
    ASSERT_EQ(IFXCreate(CLSID_CIFXUserPropertyList, list), IFX_OK);
    // The list is not parsed before the searches below, so FindValue has to work from the text
    // itself.
    const CIFXStringBuffer text(" a=1;b=2;c=;");
    list->SetText(&text);
    struct Find {
        const char* key;
        IFXResultCode rc;
        const char* value;
    };
    // A key that is absent and a key with nothing after its equals sign give different codes, so a
    // caller can tell "z" from "c".
    const Find finds[] = {
        {"b", IFX_OK, "2"}, {"z", IFX_E_PROPERTY_KEY_NOT_FOUND, ""}, {"c", IFX_E_PROPERTY_VALUE_MISSING, ""}};
    for (const Find& f : finds) {
        const CIFXStringBuffer key(f.key);
        CIFXStringBuffer value("");
        EXPECT_EQ(list->FindValue(&key, &value), f.rc) << f.key;
        EXPECT_EQ(value.ToString(), f.value);
    }
}

}  // namespace
