/*
 * Exercises a shader with eight texture layers, which can be set by layer number or by a channel
 * code that picks the layer and may also change how layers combine. Both ways work on the same
 * stored settings, so a test can write by code and read by number. The shader refers to its
 * material and textures by id, and it needs a scene graph before priorities and marks can follow
 * those ids. Whole layers are compared at once, so a setting that moves by accident shows up.
 */
#include "w3d/CIFXShaderLitTexture.h"

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXPalette.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

// This uses EXPECT because a gtest ASSERT returns without a value and would not compile in a
// function that returns one.
IFXPtr<IFXShaderLitTexture> MakeShader() {
    IFXPtr<IFXShaderLitTexture> shader;
    EXPECT_EQ(IFXCreate(CLSID_CIFXShaderLitTexture, shader), IFX_OK);
    return shader;
}

// The tests fill this by position, so the order of the fields is the order of the numbers in their
// braces. The defaulted comparison is exact, for the two floats as well.
struct LayerValues {
    uint32_t texture, function, source, mode, mapping, repeat;
    float intensity, constant;
    bool operator==(const LayerValues&) const = default;
};

LayerValues Values(IFXShaderLitTexture* s, uint32_t layer) {
    // Starting from zeros gives a fixed value to a setting whose getter writes nothing, as the
    // result codes are not looked at here.
    LayerValues v{};
    s->GetTextureId(layer, &v.texture);
    s->GetTextureFunction(layer, &v.function);
    s->GetBlendSource(layer, &v.source);
    s->GetTextureMode(layer, &v.mode);
    s->GetMappingMode(layer, &v.mapping);
    s->GetRepeat(layer, &v.repeat);
    s->GetIntensity(layer, &v.intensity);
    s->GetBlendConstant(layer, &v.constant);
    return v;
}

TEST(CIFXShaderLitTextureTest, ANewShaderHasTheDefaults) {
    IFXPtr<IFXShaderLitTexture> s = MakeShader();
    EXPECT_EQ(s->GetFlags(), 0x10003u);
    EXPECT_EQ(s->GetMaterialId(), 0u);
    EXPECT_EQ(s->GetPriority(), 256u);
    for (uint32_t layer = 0; layer < 8; ++layer) {
        EXPECT_EQ(Values(s.Get(), layer), (LayerValues{0, 2, 1, 0, 6, 1, 1.0f, 0.5f})) << layer;
        const float* m = nullptr;
        ASSERT_EQ(s->GetTextureTransform(layer, &m), IFX_OK);
        // Indexes 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this expects the
        // identity.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    uint32_t value = 0;
    EXPECT_EQ(s->GetTextureId(8, &value), IFX_E_INVALID_RANGE);
    EXPECT_EQ(s->GetTextureId(0, nullptr), IFX_E_INVALID_POINTER);
    IFXPtr<IFXShader> plain;
    EXPECT_EQ(s->QueryInterface(IFXShader::kIID, plain.ReceiveAny()), IFX_OK);
}

TEST(CIFXShaderLitTextureTest, ChannelCodesNameLayersAndTheirCombining) {
    uint32_t layer = 99;
    struct {
        uint32_t code;
        IFXResultCode rc;
        uint32_t layer;
    } codes[] = {{0x40040, IFX_OK, 2},
                 {0x30000, IFX_OK, 0},
                 {0x1000000, IFX_E_INVALID_RANGE, 99},
                 {4, IFX_E_INVALID_RANGE, 99},
                 {8, IFX_E_INVALID_RANGE, 99}};
    for (const auto& c : codes) {
        layer = 99;
        EXPECT_EQ(IFXShaderChannelLayer(c.code, &layer), c.rc) << std::hex << c.code;
        EXPECT_EQ(layer, c.layer) << std::hex << c.code;
    }

    IFXPtr<IFXShaderLitTexture> s = MakeShader();
    // Code 0x20020 does more than store the texture: layer 1 leaves the default mode 0 and mapping
    // 6 for 5 and 4, and the function of layer 0 drops from 2 to 0.
    ASSERT_EQ(s->SetChannelTexture(0x20020, 7), IFX_OK);
    EXPECT_EQ(Values(s.Get(), 1), (LayerValues{7, 2, 1, 5, 4, 1, 1.0f, 0.5f}));
    EXPECT_EQ(Values(s.Get(), 0).function, 0u);
    ASSERT_EQ(s->SetChannelTexture(0x40040, 3), IFX_OK);
    EXPECT_EQ(Values(s.Get(), 2), (LayerValues{3, 3, 1, 4, 3, 1, 1.0f, 0.5f}));

    // The export's calls: layer 0 only, nothing else moves.
    IFXPtr<IFXShaderLitTexture> face = MakeShader();
    ASSERT_EQ(face->SetChannelTexture(0x10002, 9), IFX_OK);
    ASSERT_EQ(face->SetChannelIntensity(0x10002, 0.0f), IFX_OK);
    EXPECT_EQ(Values(face.Get(), 0), (LayerValues{9, 2, 1, 0, 6, 1, 0.0f, 0.5f}));
    uint32_t id = 0;
    EXPECT_EQ(face->GetChannelTexture(0x10002, &id), IFX_OK);
    EXPECT_EQ(id, 9u);

    // Both refused codes contain bit 16, and 0x30000 even yields layer 0 in the lookup above, so a
    // readable layer is not enough for the setters. The snapshot shows that they wrote nothing.
    const LayerValues before = Values(face.Get(), 0);
    EXPECT_EQ(face->SetChannelTexture(0x10001, 7), IFX_E_INVALID_RANGE);
    EXPECT_EQ(face->SetChannelIntensity(0x30000, 2.0f), IFX_E_INVALID_RANGE);
    EXPECT_EQ(Values(face.Get(), 0), before);

    // Setting a mode also picks the mapping: mode 2 turns the default 6 into 2. For mode 9 the
    // call reports an error, yet the mode reads 9 afterwards while the mapping stays as it was.
    EXPECT_EQ(face->SetTextureMode(3, 2), IFX_OK);
    EXPECT_EQ(Values(face.Get(), 3).mapping, 2u);
    EXPECT_EQ(face->SetTextureMode(3, 9), IFX_E_INVALID_RANGE);
    EXPECT_EQ(Values(face.Get(), 3).mode, 9u);
    EXPECT_EQ(Values(face.Get(), 3).mapping, 2u);
}

TEST(CIFXShaderLitTextureTest, PriorityReachesTheMaterialAndTexturesAndMarkSkipsMissingEntries) {
    W3dTestScene scene;
    const uint32_t material = scene.AddMaterial("Stone");
    const uint32_t texture = scene.AddTexture("Grain", 4, 4, 3, std::vector<uint8_t>(48, 9));
    IFXPtr<IFXShaderLitTexture> s = MakeShader();
    // The scene graph has to be set before the priority and mark calls, which look the ids up in
    // its palettes.
    s->SetSceneGraph(scene.SceneGraph());
    s->SetMaterialId(material);
    s->SetTextureId(0, texture);
    auto priorityOf = [&](uint32_t palette, uint32_t id) {
        IFXPtr<IFXPalette> entries;
        scene.SceneGraph()->GetPalette(palette, entries.Receive());
        IFXPtr<IFXMarkable> m;
        IFXGetResourceAs(entries.Get(), id, m);
        return m->GetPriority();
    };
    s->SetPriority(100, 0, 1);
    EXPECT_EQ(s->GetPriority(), 100u);
    EXPECT_EQ(priorityOf(IFX_PALETTE_MATERIAL, material), 100u);
    // Textures get four times the shader's priority, 100 becoming 400 and later 50 becoming 200,
    // while the material gets the same number as the shader.
    EXPECT_EQ(priorityOf(IFX_PALETTE_TEXTURE, texture), 400u);
    s->SetPriority(300, 0, 1);
    EXPECT_EQ(s->GetPriority(), 100u);
    s->SetPriority(50, 0, 0);
    EXPECT_EQ(priorityOf(IFX_PALETTE_TEXTURE, texture), 200u);

    s->SetMaterialId(55);
    s->SetTextureId(3, 77);
    EXPECT_EQ(s->Mark(), IFX_OK);
    uint32_t marked = 0;
    s->IsMarked(&marked);
    EXPECT_EQ(marked, 1u);
    IFXPtr<IFXShaderLitTexture> loose = MakeShader();
    EXPECT_EQ(loose->Mark(), IFX_E_NOT_INITIALIZED);
}

}  // namespace
