/*
 * Sets values on materials, lights and shader data and reads them back, comparing the result code
 * of the call as well as the value, since a refused call has to leave the old value in place. The
 * objects are mostly used loose, straight from IFXCreate. The light node test is different: it
 * builds a scene graph, because the node holds an id that is looked up in the light palette, and
 * marks are judged against the scene graph's current mark value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "w3d/IFXLight.h"
#include "w3d/IFXLightResource.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXShaderData.h"
#include "w3d/tests/W3dScene.h"

namespace {

// The fourth value is fixed at 1, so this helper can't check a colour that should have another
// one.
void ExpectColor(const IFXColor& c, float r, float g, float b) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST(CIFXMaterialResourceTest, ANewMaterialHasTheDefaults) {
    IFXPtr<IFXMaterialResource> material;
    ASSERT_EQ(IFXCreate(CLSID_CIFXMaterialResource, material), IFX_OK);
    EXPECT_EQ(material->GetAttributes(), 63u);
    IFXColor c;
    material->GetAmbient(&c);
    ExpectColor(c, 0.25f, 0.25f, 0.25f);
    material->GetDiffuse(&c);
    ExpectColor(c, 0.5f, 0.5f, 0.5f);
    material->GetSpecular(&c);
    ExpectColor(c, 1, 1, 1);
    material->GetEmission(&c);
    ExpectColor(c, 0, 0, 0);
    float f = 0;
    material->GetOpacity(&f);
    EXPECT_FLOAT_EQ(f, 1.0f);
    material->GetShininess(&f);
    EXPECT_FLOAT_EQ(f, 0.3f);
    material->GetExtraFactor(&f);
    EXPECT_FLOAT_EQ(f, 0.5f);
    uint32_t transparent = 0;
    material->GetTransparent(&transparent);
    EXPECT_EQ(transparent, 1u);
    EXPECT_EQ(material->GetAmbient(nullptr), IFX_E_INVALID_POINTER);
    // The fourth value of a colour is kept whatever the caller passes.
    material->SetAmbient(1, 1, 1, 0.25f);
    material->GetAmbient(&c);
    ExpectColor(c, 1, 1, 1);
}

TEST(CIFXMaterialResourceTest, OpacityAndShininessStayWithinZeroAndOne) {
    IFXPtr<IFXMaterialResource> material;
    ASSERT_EQ(IFXCreate(CLSID_CIFXMaterialResource, material), IFX_OK);
    struct Case {
        float value;
        IFXResultCode rc;
    };
    // The refused values come first, so the new material's defaults are still what the getters
    // should return after them. NaN needs its own row: it compares false with both bounds, so a
    // test for "below 0 or above 1" would let it through.
    const Case cases[] = {{1.5f, IFX_E_INVALID_RANGE},
                          {-0.1f, IFX_E_INVALID_RANGE},
                          {std::numeric_limits<float>::quiet_NaN(), IFX_E_INVALID_RANGE},
                          {0.0f, IFX_OK},
                          {1.0f, IFX_OK},
                          {0.75f, IFX_OK}};
    // The expected values start at the defaults of a new material and move on with an accepted
    // value, so a refused 1.5 must leave 1.0 and 0.3 readable.
    float opacity = 1.0f, shininess = 0.3f;
    for (const Case& c : cases) {
        EXPECT_EQ(material->SetOpacity(c.value), c.rc) << c.value;
        EXPECT_EQ(material->SetShininess(c.value), c.rc) << c.value;
        if (c.rc == IFX_OK) opacity = shininess = c.value;
        float got = -1;
        material->GetOpacity(&got);
        EXPECT_EQ(got, opacity);
        material->GetShininess(&got);
        EXPECT_EQ(got, shininess);
    }
}

TEST(CIFXLightResourceTest, TheRangeIsWhereTheAttenuationReaches10TimesTheBrightestChannel) {
    struct Case {
        float k0, k1, k2;
        float r, g, b;
        float range;  // 0: refused
    };
    // The range is the distance d at which k0 + k1*d + k2*d*d reaches 10, times the brightest
    // channel. Row two: 1 + 0.1*d = 10 gives d = 90, times 0.5 is 45. Row three: 0.1*d*d = 10
    // gives d = 10, times 0.8 is 8. A constant term of 1 alone does not reach 10, so 1e9 stands in
    // for d. All zeros and a negative factor are refused.
    const Case cases[] = {
        {1, 0, 0, 0.5f, 0.25f, 0.1f, 1e9f * 0.5f},
        {1, 0.1f, 0, 0.5f, 0.25f, 0.1f, 90.0f * 0.5f},
        {0, 0, 0.1f, 0.2f, 0.8f, 0.1f, 10.0f * 0.8f},
        {1, 0, 0, 1, 1, 1, 1e9f},
        {0, 0, 0, 1, 1, 1, 0},
        {-1, 2, 0, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        IFXPtr<IFXLightResource> light;
        ASSERT_EQ(IFXCreate(CLSID_CIFXLightResource, light), IFX_OK);
        light->SetColor(c.r, c.g, c.b, 1);
        const float k[3] = {c.k0, c.k1, c.k2};
        const IFXResultCode rc = light->SetAttenuation(k);
        if (c.range == 0) {
            EXPECT_EQ(rc, IFX_E_INVALID_RANGE);
            // Both refused rows have a first factor other than 1, so reading 1 here shows that the
            // default survived and nothing was written.
            float kept[3];
            light->GetAttenuation(kept);
            EXPECT_EQ(kept[0], 1.0f);
            continue;
        }
        EXPECT_EQ(rc, IFX_OK);
        // The tolerance is relative because the ranges run from 8 to 1e9, where a float can't hold
        // a fixed small error.
        EXPECT_NEAR(light->GetRange(), c.range, c.range * 1e-5f) << c.k0 << " " << c.k1 << " " << c.k2;
    }
    IFXPtr<IFXLightResource> light;
    ASSERT_EQ(IFXCreate(CLSID_CIFXLightResource, light), IFX_OK);
    EXPECT_EQ(light->SetAttenuation(nullptr), IFX_E_INVALID_POINTER);
}

TEST(CIFXLightResourceTest, ANewLightIsAGreyPointLight) {
    IFXPtr<IFXLightResource> light;
    ASSERT_EQ(IFXCreate(CLSID_CIFXLightResource, light), IFX_OK);
    EXPECT_EQ(light->GetType(), static_cast<uint32_t>(IFX_LIGHT_POINT));
    EXPECT_EQ(light->GetFlags(), 3);
    ExpectColor(light->GetColor(), 0.75f, 0.75f, 0.75f);
    EXPECT_FLOAT_EQ(light->GetSpotAngle(), 90.0f);
    EXPECT_EQ(light->GetCount(), 1u);
    // The colour's 0.75 is not applied to a new light's range: the rule in the range test would
    // give 7.5e8 for a constant attenuation of 1.
    EXPECT_FLOAT_EQ(light->GetRange(), 1e9f);
    light->SetColor(1, 1, 1, 1);
    EXPECT_FLOAT_EQ(light->GetRange(), 1e9f);
    // Nothing above the eighth flag bit survives: 0x1FF reads back as 0xFF.
    light->SetFlags(0x1FF);
    EXPECT_EQ(light->GetFlags(), 0xFF);
}

TEST(CIFXLightTest, TheLightNodeNamesAndMarksItsResource) {
    IFXPtr<IFXSceneGraph> sceneGraph = MakeSceneGraph();
    uint32_t resourceId = 0;
    IFXPtr<IFXLightResource> resource = AddToScene<IFXLightResource>(
        sceneGraph.Get(), IFX_PALETTE_LIGHT, CLSID_CIFXLightResource, "AmbientLightResource", &resourceId);
    IFXPtr<IFXLight> light =
        AddToScene<IFXLight>(sceneGraph.Get(), IFX_PALETTE_NODE, CLSID_CIFXLight, "QDAmbientLight");
    // Id 0 is refused here, and it is also what a light without a resource id reads back. The 7
    // below makes sure that the getter really writes that 0.
    EXPECT_EQ(light->SetLightResourceId(0), IFX_E_UNDEFINED);
    uint32_t id = 7;
    light->GetLightResourceId(&id);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(light->SetLightResourceId(resourceId), IFX_OK);
    IFXPtr<IFXLightResource> named;
    ASSERT_EQ(light->GetLightResource(named.Receive()), IFX_OK);
    EXPECT_EQ(named.Get(), resource.Get());
    // Marking the node has to mark the resource it names too, or the resource would look unused
    // while its light is in use.
    EXPECT_EQ(light->Mark(), IFX_OK);
    EXPECT_EQ(IsMarked(resource.Get()), 1u);
    light->SetPriority(12, 1, 1);
    EXPECT_EQ(resource->GetPriority(), 12u);

    // A light whose resource entry is empty is marked all the same.
    uint32_t empty = 0;
    PaletteOf(sceneGraph.Get(), IFX_PALETTE_LIGHT)->AddName("Nothing yet", &empty);
    light->SetLightResourceId(empty);
    // Without this step the light would still carry the mark from the earlier Mark call, and the
    // check below would pass even if the second call did nothing.
    sceneGraph->AdvanceMarkValue();
    EXPECT_EQ(light->Mark(), IFX_OK);
    EXPECT_EQ(IsMarked(light.Get()), 1u);
    EXPECT_EQ(light->GetLightResource(named.Receive()), IFX_E_PALETTE_NO_RESOURCE);
}

TEST(CIFXShaderDataTest, SevenValuesOfWhichFiveCannotBeZero) {
    IFXPtr<IFXShaderData> data;
    ASSERT_EQ(IFXCreate(CLSID_CIFXShaderData, data), IFX_OK);
    for (uint32_t i = 0; i < IFXShaderData::kValueCount; ++i) {
        uint32_t value = 9;
        EXPECT_EQ(data->GetValue(i, &value), IFX_OK);
        EXPECT_EQ(value, 0u);
        // Indexes 0, 1, 2, 4 and 5 refuse a zero, while 3 and 6 take it. The rule holds for
        // setting only: a new object reads 0 at all seven indexes.
        const bool named = i <= 2 || i == 4 || i == 5;
        EXPECT_EQ(data->SetValue(i, 0), named ? IFX_E_INVALID_POINTER : IFX_OK) << i;
        EXPECT_EQ(data->SetValue(i, 5), IFX_OK);
        EXPECT_EQ(data->GetValue(i, nullptr), IFX_E_INVALID_POINTER);
    }
    // Valid indexes run from 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(data->SetValue(7, 1), IFX_E_INVALID_RANGE);
}

}  // namespace
