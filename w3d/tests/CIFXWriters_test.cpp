// The block writers one by one: nodes and their modifier parameters, materials, shaders, motions
// and textures, each written through the write manager and read back with the checker.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "w3d/CIFXResourceWriters.h"
#include "w3d/CIFXTextureManager.h"
#include "w3d/CIFXWriterMotion.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXModel.h"
#include "w3d/IFXMotionResource.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXTexture.h"
#include "w3d/W3dBlockType.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

// Failures are reported with EXPECT because ASSERT returns without a value, which only a void
// function allows. Receive() exposes the pointer as an out parameter, so the reference GetPalette
// hands out ends up owned by the returned IFXPtr.
IFXPtr<IFXPalette> Palette(W3dTestScene& scene, uint32_t number) {
    IFXPtr<IFXPalette> palette;
    EXPECT_EQ(scene.SceneGraph()->GetPalette(number, palette.Receive()), IFX_OK);
    return palette;
}

// Puts a fresh object into the scene. It is created by class id, tied to the scene graph, and
// filed in the given palette under the id that AddName returns, so the naming has to come before
// SetResource. A caller may drop the returned pointer, as the motion test does with "One" and
// "Two", and the object is still there to be written.
template <class T>
IFXPtr<T> Make(const IFXGUID& classId, W3dTestScene& scene, uint32_t palette, const char* name) {
    IFXPtr<T> made;
    EXPECT_EQ(IFXCreate(classId, made), IFX_OK);
    made->SetSceneGraph(scene.SceneGraph());
    uint32_t id = 0;
    IFXPtr<IFXPalette> entries = Palette(scene, palette);
    EXPECT_EQ(entries->AddName(name, &id), IFX_OK);
    EXPECT_EQ(entries->SetResource(id, made.Get()), IFX_OK);
    return made;
}

// A shader of a kind other than the lit texture: it hands the writer the record its kind reads.
template <class Settings>
class ShaderOf final : public CIFXMarkableImpl<IFXShader, IFXRecordSource<Settings>> {
public:
    explicit ShaderOf(Settings settings) : m_settings(std::move(settings)) {}
    // The settings interface is recognised by the kIID of the Settings type, so one template can
    // stand in for any shader kind whose record type carries such an id. Requests for the shader
    // interface go through IFXAnswer, and whatever is left is refused.
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (iid == Settings::kIID) return IFXGrant<IFXRecordSource<Settings>>(this, out);
        if (IFXAnswer<IFXShader>(this, iid, out)) return IFX_OK;
        return IFXRefuse(out);
    }
    IFXResultCode GetRecord(Settings* out) override {
        *out = m_settings;
        return IFX_OK;
    }
    // The caller gets a reference of its own, or null at the end of the chain. Without the AddRef,
    // the caller's release would use up the reference that m_next holds.
    IFXResultCode GetNextShader(IFXShader** out) override {
        *out = m_next.Get();
        if (*out) (*out)->AddRef();
        return IFX_OK;
    }
    IFXResultCode SetNextShader(IFXShader* next) override {
        m_next.Reset(next);
        return IFX_OK;
    }
    // A fixed word that can be recognised in the payloads: the painter blocks below carry 0x55
    // right after their position in the chain. SetFlags accepts a value and drops it, so nothing
    // can change the word.
    uint32_t GetFlags() override { return 0x55; }
    IFXResultCode SetFlags(uint32_t) override { return IFX_OK; }

private:
    Settings m_settings;
    // Holds the rest of the chain. A shader further along needs no palette entry of its own, since
    // the one before it keeps it alive.
    IFXPtr<IFXShader> m_next;
};

// Settings of a modifier no writer knows.
struct Unknown {
    // The id is all this type needs. TestModifier offers the interface under it, the writer finds
    // none that it can handle, and the write ends in IFX_E_UNSUPPORTED.
    static constexpr IFXGUID kIID = IFXMakeGUID("76543210-0123-0123-0123-0123456789AB");
};

// Builds World > Parent > Child beside a node with no parent and a model with nothing attached, so
// that one file shows both the filled-in fields and the values written when a field has no source.
TEST(CIFXWriterNodeTest, NodesCarryTheirParentPropertiesAndTransform) {
    W3dTestScene scene;
    IFXPtr<IFXNode> orphan = Make<IFXNode>(CLSID_CIFXGroup, scene, IFX_PALETTE_NODE, "Orphan");
    IFXPtr<IFXNode> parent = Make<IFXNode>(CLSID_CIFXGroup, scene, IFX_PALETTE_NODE, "Parent");
    IFXPtr<IFXNode> child = Make<IFXNode>(CLSID_CIFXGroup, scene, IFX_PALETTE_NODE, "Child");
    IFXPtr<IFXNode> world;
    // Entry 0 of the node palette is the scene's own "World" node. It can be named as a parent
    // although it gets no block itself.
    IFXGetResourceAs(Palette(scene, IFX_PALETTE_NODE).Get(), 0, world);
    parent->SetParent(world.Get());
    child->SetParent(parent.Get());
    // A uniform scale by 2 with the translation 5, 6, 7 in elements 12 to 14. The diagonal and the
    // last row differ, so a transposed matrix would not compare equal.
    const float moved[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    child->SetLocalMatrix(moved);
    // The model gets neither a resource nor a shader. It reads back with an empty resource name
    // but with "DefaultShader" as its shader.
    IFXPtr<IFXModel> model = Make<IFXModel>(CLSID_CIFXModel, scene, IFX_PALETTE_NODE, "Bare");

    const W3dFile file = scene.WriteAndRead(IFX_WRITE_NODES);
    ASSERT_EQ(file.groups.size(), 3u);  // "World" is never written
    EXPECT_EQ(file.groups[0].name, "Orphan");
    // A node without a parent is written with an empty parent name, not with "World". Its property
    // text, with no property set, is a single space and not an empty string.
    EXPECT_EQ(file.groups[0].parent, "");
    EXPECT_EQ(file.groups[0].properties, " ");
    EXPECT_EQ(file.groups[1].parent, "World");
    EXPECT_EQ(file.groups[2].parent, "Parent");
    EXPECT_EQ(std::vector<float>(file.groups[2].matrix, file.groups[2].matrix + 16),
              std::vector<float>(moved, moved + 16));
    ASSERT_EQ(file.models.size(), 1u);
    EXPECT_EQ(file.models[0].resource, "");
    EXPECT_EQ(file.models[0].shader, "DefaultShader");

    // A parent missing from the node palette fails the node's write, and with it the file.
    Palette(scene, IFX_PALETTE_NODE)->DeleteName("Parent");
    // Child still points at Parent after the name is gone. The writer has to turn that pointer
    // into a name through the palette, and the failed lookup comes back as the result of the whole
    // write.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(scene.Write(&bytes, IFX_WRITE_NODES), IFX_E_NOT_FOUND);
}

// Modifier parameters are blocks of their own, each carrying the model's name, and they come in
// the order in which the modifiers were added: generator, skeleton, physics.
TEST(CIFXWriterNodeTest, AModelsModifierParametersFollowItsBlock) {
    W3dTestScene scene;
    IFXPtr<IFXModel> model = Make<IFXModel>(CLSID_CIFXModel, scene, IFX_PALETTE_NODE, "Walker");
    // Each entry is a name, a small number and two words. The values differ between the entries so
    // that the payload below shows which entry was written first.
    W3dSkeletonParamSettings skeleton;
    skeleton.entries = {{"first", 1, {1, 2}}, {"second", 2, {3, 4}}};
    model->AddModifier(IFXPtr<IFXModifier>(new TestModifier<W3dGeneratorParamSettings>({7, 0.5f, 2.0f})).Get());
    model->AddModifier(IFXPtr<IFXModifier>(new TestModifier<W3dSkeletonParamSettings>(skeleton)).Get());
    model->AddModifier(IFXPtr<IFXModifier>(new TestModifier<W3dPhysicsParamSettings>()).Get());
    const W3dFile file = scene.WriteAndRead(IFX_WRITE_NODES);
    std::vector<uint32_t> types;
    // The checker collects these blocks in its list of other blocks, in file order, so the types
    // gathered here also prove the order of writing.
    for (const W3dOtherBlock& b : file.others) {
        types.push_back(b.type);
        EXPECT_EQ(b.name, "Walker");
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{W3D_BLOCK_MODIFIER_PARAM_GENERATOR, W3D_BLOCK_MODIFIER_PARAM_SKELETON,
                                            W3D_BLOCK_MODIFIER_PARAM_PHYSICS}));
    // The skeleton parameters' entries go last first.
    std::vector<uint8_t> bytes;
    // The reader's list is checked for type and name only, so the raw payload is taken from the
    // bytes to compare the body field by field.
    ASSERT_EQ(scene.Write(&bytes, IFX_WRITE_NODES), IFX_OK);
    const auto payload = W3dPayloads(bytes, W3D_BLOCK_MODIFIER_PARAM_SKELETON).at(0);
    // The entries were added as "first" {1, {1, 2}} and "second" {2, {3, 4}}. Here "second" comes
    // with 2, 3, 4 and then "first" with 1, 1, 2. The number before them is the entry count, and
    // three zero words close the block.
    EXPECT_EQ(payload, W3dBytes()
                           .Text("Walker")
                           .U8(0)
                           .U32(0)
                           .U32(2)
                           .Text("second")
                           .U8(2)
                           .U32(3)
                           .U32(4)
                           .Text("first")
                           .U8(1)
                           .U32(1)
                           .U32(2)
                           .U32(0)
                           .U32(0)
                           .U32(0)
                           .bytes());

    // A modifier of no kind the writer knows fails the model's write.
    model->AddModifier(IFXPtr<IFXModifier>(new TestModifier<Unknown>()).Get());
    // The three known modifiers are still on the model, so one unknown modifier at the end is
    // enough to fail a write that succeeded a moment ago.
    EXPECT_EQ(scene.Write(&bytes, IFX_WRITE_NODES), IFX_E_UNSUPPORTED);
}

// A view: a node (a group inside) that also hands out its view settings.
class TestView final : public CIFXComponentImpl<IFXRecordSource<W3dViewSettings>> {
public:
    // The inner group is made through the component factory, so the view has real node behaviour
    // without implementing the node interface itself.
    explicit TestView(W3dViewSettings settings) : m_settings(settings) { IFXCreate(CLSID_CIFXGroup, m_node); }
    // The view answers for its settings and for the base component interface, and passes other
    // requests on to the inner group. The palette must therefore be given the view itself: from
    // there a writer can reach both the node and the settings, while the group alone offers only
    // the node side.
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (iid == W3dViewSettings::kIID || iid == IFXComponent::kIID)
            return IFXGrant<IFXRecordSource<W3dViewSettings>>(this, out);
        return m_node->QueryInterface(iid, out);
    }
    IFXResultCode GetRecord(W3dViewSettings* out) override {
        *out = m_settings;
        return IFX_OK;
    }
    // The pointer is borrowed: no reference is added, so it must not be used after the view is
    // gone.
    IFXNode* Node() { return m_node.Get(); }

private:
    W3dViewSettings m_settings;
    IFXPtr<IFXNode> m_node;
};

TEST(CIFXWriterNodeTest, AViewPacksItsModesAndNamesItsNodes) {
    W3dTestScene scene;
    IFXPtr<IFXNode> target = Make<IFXNode>(CLSID_CIFXGroup, scene, IFX_PALETTE_NODE, "Target");
    // Only some fields are set. The ones left alone, such as the first node and attribute4000,
    // show what the writer puts in for a default.
    W3dViewSettings settings;
    settings.projectionMode = 2;
    settings.thirdMode = 5;
    settings.fourthMode = 3;
    settings.nearValue = 0.5f;
    settings.farValue = 900;
    settings.has200 = true;
    settings.attribute200[1] = 77;
    // The view refers to another node by pointer, and the writer turns it into the palette name
    // "Target". The slot before it stays null and is written as an empty name.
    settings.nodes[1] = target.Get();
    IFXPtr<TestView> view(new TestView(settings));
    // The scene graph is set on the inner group, because the view has no such method of its own.
    view->Node()->SetSceneGraph(scene.SceneGraph());
    uint32_t id = 0;
    Palette(scene, IFX_PALETTE_NODE)->AddName("Camera", &id);
    Palette(scene, IFX_PALETTE_NODE)->SetResource(id, view.Get());
    const W3dFile file = scene.WriteAndRead(IFX_WRITE_NODES);
    ASSERT_EQ(file.views.size(), 1u);
    const W3dDecodedViewNode& v = file.views[0];
    EXPECT_EQ(v.head.name, "Camera");
    // Three modes share one word. Projection mode 2 gives 2, third mode 5 contributes just the bit
    // 4, and fourth mode 3 shifted left by three gives 24, so the word is 30.
    EXPECT_EQ(v.modeWord, 2u | 4u | (3u << 3));
    // The flag word holds 0x200 alone, matching has200. Other optional attributes that were not
    // switched on leave no bit behind.
    EXPECT_EQ(v.flagWord, 0x200u);
    EXPECT_EQ(v.farValue, 900.0f);
    EXPECT_EQ(v.attribute200[1], 77u);
    // The four words are compared as integers. 0x3F800000 is the bit pattern of 1.0f, so the
    // untouched attribute reads as three zeros and a one.
    EXPECT_EQ(std::vector<uint32_t>(v.attribute4000, v.attribute4000 + 4),
              (std::vector<uint32_t>{0, 0, 0, 0x3F800000}));
    EXPECT_EQ(v.nodes[0], "");
    EXPECT_EQ(v.nodes[1], "Target");
}

// The payload is the name, the attribute word and then a run of floats whose length depends on
// that word. Attributes 0 therefore gives no floats at all, 0xC0 gives two and 0x12 gives five.
TEST(CIFXWriterMaterialTest, TheAttributeWordChoosesTheValues) {
    struct Case {
        uint32_t attributes;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {0, W3dBytes().Text("M").U32(0).bytes()},
        // Bit 0x40 writes 0.0 whatever the material holds; 0x80 its eighth value.
        {0xC0, W3dBytes().Text("M").U32(0xC0).F32(0).F32(0.5f).bytes()},
        {0x12, W3dBytes().Text("M").U32(0x12).F32(0.25f).F32(0.5f).F32(0.75f).F32(1).F32(0.3f).bytes()},
    };
    for (const Case& c : cases) {
        // A new scene for each case leaves one material under test, so the first material payload
        // is the one that belongs to the case.
        W3dTestScene scene;
        IFXPtr<IFXMaterialResource> material =
            Make<IFXMaterialResource>(CLSID_CIFXMaterialResource, scene, IFX_PALETTE_MATERIAL, "M");
        material->SetAttributes(c.attributes);
        // With 0x12 the first three diffuse values come out as set here, but the fourth is written
        // as 1 and not as the 0.1 passed in. The 0.3 after it and the 0.5 of the 0xC0 case are
        // values this test leaves at the material's defaults.
        material->SetDiffuse(0.25f, 0.5f, 0.75f, 0.1f);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(scene.Write(&bytes, IFX_WRITE_MATERIALS), IFX_OK);
        EXPECT_EQ(W3dPayloads(bytes, W3D_BLOCK_MATERIAL).at(0), c.payload) << std::hex << c.attributes;
    }
}

// Covers three shaders in palette order: a lit texture with no flags, one with a material and two
// layers, and a chain of two painter shaders registered under a single name.
TEST(CIFXWriterShaderTest, LayersFollowTheFlagsAndChainsShareTheirName) {
    W3dTestScene scene;
    const uint32_t material = scene.AddMaterial("Stone");
    // A 4 by 4 picture with 3 bytes a pixel needs 48 bytes.
    const uint32_t texture = scene.AddTexture("Grain", 4, 4, 3, std::vector<uint8_t>(48, 9));
    IFXPtr<IFXShaderLitTexture> bare;
    ASSERT_EQ(IFXCreate(CLSID_CIFXShaderLitTexture, bare), IFX_OK);
    // With no flags the block ends after the name, the flag word and the alpha mask: neither a
    // material name nor a layer follows.
    bare->SetFlags(0);
    bare->SetAlphaMask(0x30000);
    bare->SetSceneGraph(scene.SceneGraph());
    uint32_t id = 0;
    Palette(scene, IFX_PALETTE_SHADER)->AddName("Bare", &id);
    Palette(scene, IFX_PALETTE_SHADER)->SetResource(id, static_cast<IFXShader*>(bare.Get()));
    IFXPtr<IFXShaderLitTexture> layered;
    ASSERT_EQ(IFXCreate(CLSID_CIFXShaderLitTexture, layered), IFX_OK);
    // 0x50001 has bits 0, 16 and 18 set. Bits 16 and 18 go with texture slots 0 and 2, which are
    // filled below, while slot 1 has neither a bit nor a texture.
    layered->SetFlags(0x50001);
    layered->SetMaterialId(material);
    layered->SetTextureId(0, texture);
    layered->SetTextureId(2, texture);
    layered->SetIntensity(2, 0.25f);
    layered->SetSceneGraph(scene.SceneGraph());
    Palette(scene, IFX_PALETTE_SHADER)->AddName("Layered", &id);
    Palette(scene, IFX_PALETTE_SHADER)->SetResource(id, static_cast<IFXShader*>(layered.Get()));
    IFXPtr<IFXShader> painter(new ShaderOf<W3dPainterShaderSettings>({3, 1.0f, 2.0f, 4, 5, 6}));
    // The second painter is reached only through the first one. It has no palette name and takes
    // default settings, which appear in its payload as 0, 1.0, 1.0, 0, 0, 0.
    painter->SetNextShader(IFXPtr<IFXShader>(new ShaderOf<W3dPainterShaderSettings>({})).Get());
    painter->SetSceneGraph(scene.SceneGraph());
    Palette(scene, IFX_PALETTE_SHADER)->AddName("Painted", &id);
    Palette(scene, IFX_PALETTE_SHADER)->SetResource(id, painter.Get());

    std::vector<uint8_t> bytes;
    ASSERT_EQ(scene.Write(&bytes), IFX_OK);
    const auto lit = W3dPayloads(bytes, W3D_BLOCK_SHADER_LIT_TEXTURE);
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(lit[0], W3dBytes().Text("Bare").U32(0).U32(0x30000).bytes());
    W3dFile file;
    std::string error;
    ASSERT_TRUE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << error;
    // Index 1 is "Layered", since "Bare" was added first and shaders keep the palette's order.
    const W3dDecodedLitTextureShader& read = file.litTextureShaders[1];
    EXPECT_EQ(read.material, "Stone");
    // Layers are packed without a gap for the unused slot: layers[1] is texture slot 2, recognised
    // by its intensity of 0.25. Slot 0 was given no intensity and reads as 1.0.
    ASSERT_EQ(read.layers.size(), 2u);
    EXPECT_EQ(read.layers[0].intensity, 1.0f);
    EXPECT_EQ(read.layers[1].intensity, 0.25f);
    const auto painted = W3dPayloads(bytes, W3D_BLOCK_SHADER_PAINTER);
    ASSERT_EQ(painted.size(), 2u);
    // The number after the name is the position in the chain, 0 here and 1 for the next block. It
    // is what tells apart two blocks that share the name "Painted".
    EXPECT_EQ(painted[0],
              W3dBytes().Text("Painted").U32(0).U32(0x55).U32(3).F32(1).F32(2).U32(4).U32(5).U32(6).bytes());
    EXPECT_EQ(painted[1],
              W3dBytes().Text("Painted").U32(1).U32(0x55).U32(0).F32(1).F32(1).U32(0).U32(0).U32(0).bytes());

    // A material that is not in the palette fails the shader's write.
    layered->SetMaterialId(42);
    // The material is stored as a palette id and looked up at write time, so a bad id goes
    // unnoticed by the setter and shows up as IFX_E_INVALID_RANGE here.
    EXPECT_EQ(scene.Write(&bytes), IFX_E_INVALID_RANGE);
}

// Adds a motion with a single track named "track". The key list is taken by value and moved in, so
// the caller's vector, which the test compares against later, stays as it was.
IFXPtr<IFXMotionResource> AddMotion(W3dTestScene& scene, const char* name, std::vector<W3dKeyFrame> keys) {
    IFXPtr<IFXMotionResource> motion =
        Make<IFXMotionResource>(CLSID_CIFXMotionResource, scene, IFX_PALETTE_MOTION, name);
    uint32_t index = 0;
    EXPECT_EQ(motion->AddTrack({"track", std::move(keys)}, &index), IFX_OK);
    return motion;
}

// Builds a key that moves along a fixed slanted direction and turns about the z axis. The rotation
// is a quaternion with its scalar part first, and taking sine and cosine of half the angle keeps
// it at unit length. Key(0.5, 3, 0.1, 2) has the displacement 3, -1, 0.75; the second and third
// scale values stay at their defaults.
W3dKeyFrame Key(float time, float x, float angle, float scale) {
    W3dKeyFrame k;
    k.time = time;
    k.displacement[0] = x;
    k.displacement[1] = -x / 3;
    k.displacement[2] = 0.25f * x;
    k.rotation[0] = std::cos(angle / 2);
    k.rotation[3] = std::sin(angle / 2);
    k.scale[0] = scale;
    return k;
}

// Writing a motion also changes it: the writer replaces its keys with what a reader will decode.
// The test compares the bytes of a one-key track, then checks a 40-key track against both the file
// and the original keys.
TEST(CIFXWriterMotionTest, KeysAreQuantisedAgainstThePreviousDecodedKeyAndStoredBack) {
    W3dTestScene scene;
    AddMotion(scene, "One", {Key(0.5f, 3, 0.1f, 2)});
    AddMotion(scene, "Two", {Key(0, 0, 0, 1), Key(1.25f, 4, 0.5f, 1.5f)});
    std::vector<W3dKeyFrame> many;
    // Forty keys make a drift visible. Were each key coded against the original previous key,
    // rounding errors could add up along the track and leave the tolerances below.
    for (int i = 0; i < 40; ++i) many.push_back(Key(0.1f * i, 0.7f * i, 0.05f * i, 1 + 0.01f * i));
    IFXPtr<IFXMotionResource> long_ = AddMotion(scene, "Many", many);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(scene.Write(&bytes, IFX_WRITE_MOTIONS), IFX_OK);
    // A track of one key is all plain values.
    const auto payloads = W3dPayloads(bytes, W3D_BLOCK_MOTION);
    ASSERT_EQ(payloads.size(), 3u);
    // The rotation and scale steps are the same with no keys at all, while the displacement step
    // further down is computed from the track's own key. The 100 is the quality the write uses.
    const W3dMotionSteps steps = CIFXWriterMotion::StepsFor(100, {});
    W3dBytes one;
    one.Text("One").U32(1).F32(0.0030003001f).F32(steps.rotation).Text("track").U32(1);
    one.F32(CIFXWriterMotion::StepsFor(100, {Key(0.5f, 3, 0.1f, 2)}).displacement).F32(steps.scale);
    const W3dKeyFrame k = Key(0.5f, 3, 0.1f, 2);
    // The single key follows uncoded: time, three displacement values, four rotation values and
    // three scale values, then a closing zero word.
    one.F32(0.5f);
    for (float v : k.displacement) one.F32(v);
    for (float v : k.rotation) one.F32(v);
    for (float v : k.scale) one.F32(v);
    one.U32(0);
    EXPECT_EQ(payloads[0], one.bytes());

    W3dFile file;
    std::string error;
    ASSERT_TRUE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << error;
    ASSERT_EQ(file.motions.size(), 3u);
    // The motion now holds what the file decodes to, and that is near what it held.
    W3dMotionTrack stored;
    ASSERT_EQ(long_->GetTrack(0, &stored), IFX_OK);
    // "Many" was added last, so it is the third motion in the file.
    const W3dDecodedTrack& decoded = file.motions[2].tracks[0];
    ASSERT_EQ(decoded.keys.size(), stored.keys.size());
    for (size_t i = 0; i < stored.keys.size(); ++i) {
        // The comparisons between file and motion are exact. The writer's stored values must come
        // from the same float arithmetic as the reader's, because the next key is coded as a
        // difference from them.
        EXPECT_EQ(decoded.keys[i].time, stored.keys[i].time) << i;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(decoded.keys[i].displacement[c], stored.keys[i].displacement[c]) << i;
            // The original keys are compared with a tolerance, as quantising moves them. The
            // vector still holds them because AddMotion received a copy.
            EXPECT_NEAR(stored.keys[i].displacement[c], many[i].displacement[c], 0.01) << i;
            EXPECT_EQ(decoded.keys[i].scale[c], stored.keys[i].scale[c]) << i;
        }
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(decoded.keys[i].rotation[c], stored.keys[i].rotation[c]) << i;
            EXPECT_NEAR(stored.keys[i].rotation[c], many[i].rotation[c], 0.01) << i;
        }
        EXPECT_NEAR(stored.keys[i].time, many[i].time, 0.002) << i;
    }

    IFXPtr<IFXWriter> writer;
    ASSERT_EQ(IFXCreate(CLSID_CIFXWriterMotion, writer), IFX_OK);
    IFXPtr<IFXQualitySetting> quality;
    ASSERT_EQ(IFXQuery(writer.Get(), quality), IFX_OK);
    // Quality is capped: 5000 is stored as 1000.
    quality->SetQuality(5000);
    uint32_t value = 0;
    quality->GetQuality(&value);
    EXPECT_EQ(value, 1000u);
    // The writer was created directly and never initialised, so it refuses to write before the
    // missing name matters.
    EXPECT_EQ(writer->Write(long_.Get(), nullptr), IFX_E_NOT_INITIALIZED);
}

// Drives the texture writer by hand, without the write manager, to see each block with its
// priority and result code. The same scene then goes through the manager and is read back.
TEST(CIFXWriterTextureTest, DeclarationsComeFirstThenTheImageDataInTurn) {
    W3dTestScene scene;
    std::vector<uint8_t> rgba(6 * 4 * 4), grey(6 * 4);
    // The bytes wrap modulo 256, so neighbouring pixels and rows have different alpha values and a
    // shifted or flipped channel would be noticed.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 5);
    scene.AddTexture("Colour", 6, 4, 3, std::vector<uint8_t>(6 * 4 * 3, 200));
    scene.AddTexture("Alpha", 6, 4, 4, rgba);
    scene.AddTexture("Grey", 6, 4, 1, grey);

    IFXPtr<IFXWriter> writer;
    ASSERT_EQ(IFXCreate(CLSID_CIFXWriterTexture, writer), IFX_OK);
    // Initialize has to come before the first Write. The three textures are then handed over in a
    // row, and no block is drawn until all of them are in.
    ASSERT_EQ(writer->Initialize(scene.CoreServices()), IFX_OK);
    IFXPtr<IFXPalette> textures = Palette(scene, IFX_PALETTE_TEXTURE);
    for (const char* name : {"Colour", "Alpha", "Grey"}) {
        uint32_t id = 0;
        textures->FindName(name, &id);
        IFXPtr<IFXComponent> texture;
        textures->GetResource(id, texture.Receive());
        const CIFXStringBuffer text(name);
        ASSERT_EQ(writer->Write(texture.Get(), &text), IFX_OK);
    }
    // Each texture's last block comes with IFX_W_LAST_BLOCK, and the end with no block.
    std::vector<std::tuple<uint32_t, uint32_t, IFXResultCode>> served;  // type, priority, result
    IFXResultCode rc = IFX_OK;
    // IFX_W_LAST_BLOCK is a warning and passes the success check, so the loop runs on to the next
    // texture. The ASSERT also ends the loop on an error, which would otherwise never turn into
    // IFX_W_WRITER_DONE.
    while (rc != IFX_W_WRITER_DONE) {
        IFXPtr<IFXDataBlock> block;
        rc = writer->GetNextBlock(block.Receive());
        ASSERT_TRUE(IFXSUCCESS(rc));
        uint32_t type = 0;
        // The final call returns no block, which is recorded as type 0 and priority 0.
        if (block) block->GetBlockType(&type);
        served.push_back({type, block ? block->GetPriority() : 0, rc});
    }
    const uint32_t D = W3D_BLOCK_TEXTURE_DECLARATION, I = W3D_BLOCK_TEXTURE_DATA;
    const IFXResultCode L = IFX_W_LAST_BLOCK;
    // Declarations have priority 0 and image data 256, so a declaration precedes the data it
    // describes. "Colour" and "Grey" have one data block each. "Alpha" has two, its colour and its
    // channel, so its first one comes back with plain IFX_OK and only the second is marked as
    // last.
    EXPECT_EQ(served, (std::vector<std::tuple<uint32_t, uint32_t, IFXResultCode>>{{D, 0, IFX_OK},
                                                                                  {D, 0, IFX_OK},
                                                                                  {D, 0, IFX_OK},
                                                                                  {I, 256, L},
                                                                                  {I, 256, IFX_OK},
                                                                                  {I, 256, L},
                                                                                  {I, 256, L},
                                                                                  {0, 0, IFX_W_WRITER_DONE}}));

    // Through the file: the alpha unpacks to what was given, the grey likewise.
    const W3dFile file = scene.WriteAndRead(IFX_WRITE_TEXTURES);
    // The hand-driven writer has already drained these textures once, so a second write also shows
    // that drawing the blocks does not use them up.
    const W3dDecodedTexture& alpha = file.textures.at("Alpha");
    // Alpha must come back exactly. Channel byte 0 is the first pixel of the buffer's last row, at
    // offset (3 * 6 + 0) * 4 + 3 = 75, where the fill put 75 * 13 modulo 256 = 207.
    EXPECT_TRUE(alpha.hasColour && alpha.hasChannel);
    // Rows come top first: the buffer's last row.
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(alpha.channel[row * 6 + x], rgba[((3 - row) * 6 + x) * 4 + 3]);
    // A picture of one byte a pixel is stored as a channel alone, with no colour part.
    EXPECT_EQ(file.textures.at("Grey").declaration.format, 1);
    EXPECT_FALSE(file.textures.at("Grey").hasColour);
}

// An image source that holds no blocks, with or without the block-source interface.
class EmptySource final : public CIFXComponentImpl<IFXTextureImage, IFXBlockSource> {
public:
    explicit EmptySource(bool blocks) : m_blocks(blocks) {}
    // The class always implements IFXBlockSource, but it admits to it only when m_blocks is set.
    // That lets one class play both the source that cannot deliver blocks and the one that has
    // none.
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (IFXAnswer<IFXTextureImage>(this, iid, out)) return IFX_OK;
        if (m_blocks && iid == IFXBlockSource::kIID) return IFXGrant<IFXBlockSource>(this, out);
        return IFXRefuse(out);
    }
    IFXResultCode SetImage(const W3dImageDescriptor*, const uint8_t*) override { return IFX_OK; }
    IFXResultCode GetImage(W3dImageDescriptor*, uint8_t**) override { return IFX_E_UNSUPPORTED; }
    IFXResultCode SetCompressed(uint32_t) override { return IFX_OK; }
    // Claims to be compressed already, and Encode succeeds without doing anything, so the lack of
    // blocks comes to light only when the source is asked for them.
    IFXResultCode IsCompressed(uint32_t* state) override {
        *state = 1;
        return IFX_OK;
    }
    IFXResultCode Encode() override { return IFX_OK; }
    // Clears the out pointer as well as failing, so a caller never sees a stale block.
    IFXResultCode GetNextBlock(IFXDataBlock** block) override {
        *block = nullptr;
        return IFX_E_QUEUE_EMPTY;
    }
    IFXResultCode IsDone(uint32_t* done) override {
        *done = 1;
        return IFX_OK;
    }

private:
    bool m_blocks;
};

TEST(CIFXWriterTextureTest, ASourceWithoutTheBlockInterfaceIsPassedOverAnEmptyOneFailsTheWrite) {
    // An empty source answers IFX_E_QUEUE_EMPTY at its turn, which the write manager passes on:
    // the file would otherwise lack a texture the scene holds.
    struct Case {
        const char* name;
        bool blocks;
        IFXResultCode written;
    } cases[] = {{"no block-source interface", false, IFX_OK}, {"no blocks left", true, IFX_E_QUEUE_EMPTY}};
    for (const Case& c : cases) {
        W3dTestScene scene;
        // A normal texture stands beside the odd one, to show that passing over a source does not
        // disturb its neighbours.
        scene.AddTexture("Real", 4, 4, 3, std::vector<uint8_t>(48, 1));
        IFXPtr<IFXTextureObject> texture;
        IFXPtr<IFXTextureManager> manager;
        ASSERT_EQ(IFXCreate(CLSID_CIFXTextureManager, manager), IFX_OK);
        ASSERT_EQ(manager->CreateTextureObject(texture.Receive()), IFX_OK);
        ASSERT_EQ(texture->SetImageSource(0, IFXPtr<IFXTextureImage>(new EmptySource(c.blocks)).Get()), IFX_OK);
        IFXPtr<IFXMarkable> markable;
        // The scene graph is set through the markable interface, which has to be queried from the
        // texture object first.
        IFXQuery(texture.Get(), markable);
        markable->SetSceneGraph(scene.SceneGraph());
        uint32_t id = 0;
        Palette(scene, IFX_PALETTE_TEXTURE)->AddName("Odd", &id);
        Palette(scene, IFX_PALETTE_TEXTURE)->SetResource(id, texture.Get());
        std::vector<uint8_t> bytes;
        EXPECT_EQ(scene.Write(&bytes, IFX_WRITE_TEXTURES), c.written) << c.name;
        // The failing case leaves no file to read back, so its check ends with the result code.
        if (c.written != IFX_OK) continue;
        W3dFile file;
        std::string error;
        ASSERT_TRUE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << c.name << ": " << error;
        // "Odd" is missing from the order list altogether, so a source that is passed over leaves
        // no trace in the file.
        EXPECT_EQ(file.textureOrder, std::vector<std::string>{"Real"}) << c.name;
        EXPECT_TRUE(file.textures.at("Real").hasColour) << c.name;
    }
}

}  // namespace
