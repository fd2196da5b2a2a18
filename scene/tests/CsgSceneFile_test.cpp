// Materials and scene objects in project files: a whole scene written, read back into a new
// project and written again; texture pictures beside the project; hostile elements.
#include "scene/CsgSceneFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdSubscriber.h"
#include "image/CqdImage.h"
#include "image/PNGLoader.h"
#include "image/tests/ImageTestSupport.h"
#include "project/CqdDatabase.h"
#include "project/CqdElementId.h"
#include "project/CqdKernel.h"
#include "project/CqdShot.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMaterial.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/tests/QdmlTestSupport.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CsgGroup.h"
#include "scene/CsgMaterial.h"
#include "scene/CsgMesh.h"
#include "scene/CsgMeshFactory.h"
#include "scene/CsgTexture.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

// The unit cube with two sharp edges, its faces in two materials (7 and the default 2) and the
// first face with texture coordinates.
const char* const kCubeMesh =
    "<MESH><V/><V x=\"1\"/><V x=\"1\" y=\"1\"/><V y=\"1\"/><V z=\"1\"/><V x=\"1\" z=\"1\"/>"
    "<V x=\"1\" y=\"1\" z=\"1\"/><V y=\"1\" z=\"1\"/>"
    "<TC/><TC u=\"1\"/><TC u=\"1\" v=\"1\"/><TC v=\"1\"/>"
    "<F v=\"1 4 3 2\" t=\"1 4 3 2\"/><F v=\"5 6 7 8\"/><F v=\"1 2 6 5\"/><F v=\"2 3 7 6\"/>"
    "<F v=\"3 4 8 7\"/><F v=\"4 1 5 8\"/>"
    "<SE v=\"1 2 3\"/><MG m=\"7\" f=\"1 2 3\"/><MG m=\"2\" f=\"4 5 6\"/></MESH>";

// The counters a load starts from.
CqdSceneFileForm::ReadContext StartOfLoad(const CqdDatabase& database) {
    CqdSceneFileForm::ReadContext context;
    // Both offsets are the serials in use at this moment, and the file's own numbers are added to
    // them. Taken after a shot or entity of the file was registered, they would already count it
    // and shift the references.
    context.entityOffset = database.GetSerial(kEntityElement);
    context.shotOffset = database.GetSerial(kShotElement);
    return context;
}

// The reader's part in a load: materials with ids, then those without, their textures, then
// the scene objects. The shots of the file are registered before, under the same counters.
bool ReadScene(CqdDatabase& database, const CqdmlProject& root, CqdSceneFileForm::ReadContext context) {
    const CqdSceneFileForm& form = *CqdGetSceneFileForm();
    // Picture names in the file are relative to the project, so the form needs the project's path
    // to find them.
    context.rootPath = CqdString(root.GetPath());
    std::vector<std::unique_ptr<CqdEntity>> textures;
    for (const bool withId : {true, false})
        for (std::size_t i = 0; i < root.GetMaterialCount(); ++i)
            if ((root.GetMaterial(i)->GetId() != 0) == withId &&
                !form.ReadMaterial(database, *root.GetMaterial(i), context, textures))
                return false;
    // The textures are registered after the materials because the database picks their ids itself.
    // Earlier, one could take an id that a material of the file still has to get.
    for (auto& texture : textures)
        if (database.AddEntity(texture) == -1) return false;
    std::string error;
    for (std::size_t i = 0; i < root.GetSceneObjectCount(); ++i)
        if (!form.ReadSceneObject(database, *root.GetSceneObject(i), nullptr, context.entityOffset, error))
            return false;
    return true;
}

// The scene part of a save as file text; false when the form refuses.
bool WriteScene(CqdDatabase& database, const std::string& projectPath, std::string& text) {
    CqdmlDocument document;
    CqdmlProject* root = document.NewProject();
    // The path has to be set before the write: the form puts the pictures in its folder and names
    // them relative to it.
    root->SetPath(projectPath);
    if (!CqdGetSceneFileForm()->Write(database, *root)) return false;
    text = QdmlWriteDocument(document);
    // Carriage returns are dropped so that the tests can look for text that runs over a line end.
    std::erase(text, '\r');
    return true;
}

bool ReadSceneText(CqdDatabase& database, const std::string& text, const CqdSceneFileForm::ReadContext& context) {
    CqdmlDocument document;
    std::string error;
    // A text that does not parse is reported here, apart from the result. A test that expects a
    // refusal therefore cannot pass just because its XML is malformed.
    EXPECT_TRUE(QdmlParseText(text, document, &error)) << error;
    return document.GetProject() && ReadScene(database, *document.GetProject(), context);
}

bool ReadSceneText(CqdDatabase& database, const std::string& text) {
    // The counters are read at this call, which suits texts whose shots were not registered
    // beforehand. Otherwise the caller has to pass a context taken earlier.
    return ReadSceneText(database, text, StartOfLoad(database));
}

// Hands an object to the database and returns its plain address, which stays valid while the
// database keeps the object. An id of 0 means that the database picks one; any other value is the
// serial asked for.
template <class T>
T* Add(CqdDatabase& database, std::unique_ptr<T> made, std::int32_t id = 0) {
    T* raw = made.get();
    // The database takes a reference to a pointer of the base type, so the object is moved into a
    // variable of that type first.
    std::unique_ptr<CqdEntity> entity = std::move(made);
    if (id)
        EXPECT_TRUE(database.AddEntityWithId(entity, MakeElementId(kEntityElement, id)));
    else
        EXPECT_NE(database.AddEntity(entity), -1);
    return raw;
}

// Results come in the order of the database's iterator, and tests that index into them depend on
// it. Derived types match as well, so asking for CsgGroup finds the meshes too.
template <class T>
std::vector<T*> EntitiesOf(CqdDatabase& database) {
    std::vector<T*> found;
    for (CqdMapIterator<CqdEntity*> it = database.GetEntityIterator(); !it.IsDone(); it.Next())
        if (auto* e = dynamic_cast<T*>(it.GetValue())) found.push_back(e);
    return found;
}

class CsgSceneFileTest : public ::testing::Test {
protected:
    // Scene objects may hold MESH elements, which a database can build just with the factory in
    // place. It is registered before each test, so that none depends on another having run.
    void SetUp() override { CsgRegisterMeshFactory(); }
    // GoogleTest makes a new fixture object for each test, so each gets a folder of its own and
    // leftover pictures cannot affect the names chosen in the next.
    ScratchDir dir;
};

TEST_F(CsgSceneFileTest, ASceneSurvivesSaveLoadSave) {
    const std::string path = dir / "project.qdm";
    std::filesystem::create_directory(dir / "pictures");
    const auto picture = MakePattern(ImageTypeRGB8, 6, 4);
    ASSERT_TRUE(CqdPNGSaver().Save(*picture, dir / "pictures/bark.png"));

    CqdDatabase original;
    std::unique_ptr<CqdShot> shot = std::make_unique<CqdShot>();
    CqdShot* shotPtr = shot.get();
    // The serial 4 comes back as sl="4" in the saved text.
    ASSERT_TRUE(original.AddShotWithId(shot, MakeElementId(kShotElement, 4)));

    Add(original, std::make_unique<CsgDefaultMaterial>(), 2);
    auto* plain = Add(original, std::make_unique<CsgTexturableColorMaterial>(), 3);
    plain->SetName("Paint");
    plain->SetColor(CqdColor(10, 20, 30));
    plain->SetTransparency(0.25);
    // A texture never loaded, a texture held only in memory, and one made from a shot.
    auto* bark = Add(original, std::make_unique<CsgTexturableColorMaterial>(), 5);
    bark->SetName("Bark");
    auto barkTexture = std::make_unique<CsgFileTexture>();
    barkTexture->SetFileName(CqdString(dir / "pictures/bark.png"));
    // The material gets the address while this function still owns the texture. Moving the owner
    // into the database later does not move the object, so the address stays right.
    bark->SetTexture(barkTexture.get());
    auto* wall = Add(original, std::make_unique<CsgTexturableColorMaterial>(), 7);
    wall->SetName("walls/../Wall");
    auto wallTexture = std::make_unique<CsgFileTextureExtracted>();
    // The picture is copied because it is compared with the reloaded one at the end.
    wallTexture->SetImage(std::make_unique<CsgFileTexture::Image>(*static_cast<CsgFileTexture::Image*>(picture.get())));
    CqdCollection<CqdShot*> shots;
    shots.Append(shotPtr);
    wallTexture->SetSourceShots(shots);
    wall->SetTexture(wallTexture.get());
    Add(original, std::move(barkTexture));
    Add(original, std::move(wallTexture));

    auto* room = Add(original, std::make_unique<CsgGroup>());
    room->SetName("Room");
    room->GetTransform().SetTranslation({1, 2, 3});
    room->GetTransform().SetRotation({0.1, -0.2, 0.3});
    auto flag = std::make_unique<CqdBoolProperty>(CqdString("visible"));
    flag->SetValue(true);
    // The second argument decides whether the property goes into the file. The four added with
    // true come back after the load; "scratch", added with false, must not appear in the text.
    room->AddProperty(std::move(flag), true);
    auto count = std::make_unique<CqdIntProperty>(CqdString("count"));
    count->SetValue(-12);
    room->AddProperty(std::move(count), true);
    auto weight = std::make_unique<CqdDoubleProperty>(CqdString("weight"));
    weight->SetValue(2.5);
    room->AddProperty(std::move(weight), true);
    auto label = std::make_unique<CqdStringProperty>(CqdString("label"));
    label->SetValue(CqdString("north wall"));
    room->AddProperty(std::move(label), true);
    room->AddProperty(std::make_unique<CqdIntProperty>(CqdString("scratch")), false);

    auto* box = Add(original, std::make_unique<CsgMesh>());
    box->SetName("Box");
    {
        CqdmlDocument document;
        ASSERT_TRUE(QdmlParseText(kCubeMesh, document));
        // The offset of 0 keeps the material numbers of the text as they are, so 7 and 2 meet the
        // Wall and default materials registered above under those serials.
        ASSERT_TRUE(box->ReadFromDocument(static_cast<const CqdmlMesh*>(document.GetRootElement()), 0));
    }
    // Each part of the transform is given a value that changes something, so a part lost in the
    // file would show in the world matrix.
    CsgTransform& xf = box->GetTransform();
    xf.SetScaling({2, 1, 0.5});
    xf.SetScalingPivot({0.5, 0.5, 0.5});
    xf.SetRotationAxis({0.2, 0, 0});
    xf.SetRotation({0, 0.7, 0});
    xf.SetRotationPivot({1, 0, 0});
    xf.SetTranslation({-4, 0, 9});
    ASSERT_NE(room->AddChild(box), -1);
    auto* hidden = Add(original, std::make_unique<CsgGroup>());
    hidden->SetName("Not saved");
    // The group stays in the database, and clearing this flag is all that keeps it out of the
    // saved text.
    hidden->SetFlag(kEntityIsWritten, false);
    // Nodes that are not groups are passed over.
    Add(original, std::make_unique<CsgTransformed>());

    std::string first;
    ASSERT_TRUE(WriteScene(original, path, first));
    // The slash binds tighter than the plus, so the closing quote is joined to the path first. The
    // quotes let the shell take a path with spaces as one argument.
    EXPECT_TRUE(RunTool("pngcheck -q '" + dir / "Bark.png'"));
    EXPECT_TRUE(RunTool("pngcheck -q '" + dir / "walls_.._Wall.png'"));
    // The texture's picture lives beside the project now, and the project names it there.
    EXPECT_NE(first.find("img=\"Bark.png\""), std::string::npos) << first;
    // The separators of "walls/../Wall" become underscores, so the picture stays in the project's
    // folder instead of climbing out of it. The source shot is written by its serial.
    EXPECT_NE(first.find("img=\"walls_.._Wall.png\" sl=\"4\""), std::string::npos) << first;
    EXPECT_NE(first.find("<MTL i=\"2\" n=\"Material\">\n<C r=\"128\" g=\"128\" b=\"128\"/>"), std::string::npos)
        << first;
    EXPECT_EQ(first.find("Not saved"), std::string::npos);
    EXPECT_EQ(first.find("scratch"), std::string::npos);

    CqdDatabase reread;
    // The counters are taken before the shot is added, as in a real load. Taken after it, the
    // offset would include serial 4 and the file's sl="4" would point past the shot.
    const auto context = StartOfLoad(reread);
    std::unique_ptr<CqdShot> sameShot = std::make_unique<CqdShot>();
    ASSERT_TRUE(reread.AddShotWithId(sameShot, MakeElementId(kShotElement, 4)));
    ASSERT_TRUE(ReadSceneText(reread, first, context));
    std::string second;
    ASSERT_TRUE(WriteScene(reread, path, second));
    // Comparing whole texts covers what the checks below do not look at. The second save goes to
    // the same folder, so the names also show that the project's pictures were written over and
    // not numbered anew.
    EXPECT_EQ(second, first);

    // Looked at as objects, too.
    const auto groups = EntitiesOf<CsgGroup>(reread);
    // Two are expected because a mesh is a group: Room and Box. The hidden group and the plain
    // transformed node are absent.
    ASSERT_EQ(groups.size(), 2u);
    CsgGroup* readRoom = groups[0];
    auto* readBox = dynamic_cast<CsgMesh*>(groups[1]);
    ASSERT_NE(readBox, nullptr);
    EXPECT_EQ(readBox->GetParent(), readRoom);
    EXPECT_EQ(readRoom->GetName(), CqdString("Room"));
    // Project files hold reals to six significant digits.
    ExpectNear(readRoom->GetWorldMatrix(), room->GetWorldMatrix(), 1e-4);
    // Box lies inside Room, so its world matrix tests the parent's transform and the nesting as
    // well as its own.
    ExpectNear(readBox->GetWorldMatrix(), box->GetWorldMatrix(), 1e-4);
    EXPECT_EQ(readRoom->GetOwnPropertyCount(), 4);
    const auto* readLabel = dynamic_cast<const CqdStringProperty*>(readRoom->FindOwnProperty(CqdString("label")));
    ASSERT_NE(readLabel, nullptr);
    EXPECT_EQ(readLabel->GetValue(), CqdString("north wall"));
    CqdTopoMesh& mesh = readBox->GetTopoMesh();
    EXPECT_MESH_CONSISTENT(mesh);
    EXPECT_EQ(mesh.CountVertices(), 8);
    // Twelve edges, not 24, shows that neighbouring faces were joined along their shared sides.
    EXPECT_EQ(mesh.CountEdges(), 12);
    EXPECT_EQ(mesh.CountFaces(), 6);
    const auto materials = EntitiesOf<CsgTexturableColorMaterial>(reread);
    // Every MTL reads as a colour-or-texture material, the grey stand-in for faces without one
    // too.
    ASSERT_EQ(materials.size(), 4u);
    EXPECT_EQ(materials[0]->GetTexturableColor().GetColor(), CqdColor(128, 128, 128));
    EXPECT_DOUBLE_EQ(materials[1]->GetTransparency(), 0.25);
    // The materials come in the order 2, 3, 5, 7. Face 0 is in the group of material 7, the last
    // of the four, and face 5 in that of material 2, the first.
    EXPECT_TRUE(mesh.GetFace(0)->HasMaterial(*materials[3]));
    EXPECT_TRUE(mesh.GetFace(5)->HasMaterial(*materials[0]));
    // The sl attribute makes the reader build the kind of texture that knows its shots. A plain
    // file texture would make this cast null.
    auto* readWall = dynamic_cast<CsgFileTextureExtracted*>(materials[3]->GetTexturableColor().GetTexture());
    ASSERT_NE(readWall, nullptr);
    ASSERT_NE(readWall->GetImage(), nullptr);
    EXPECT_TRUE(SamePixels(*readWall->GetImage(), *picture));
    CqdCollection<std::int32_t> sources;
    readWall->GetSourceShotIds(sources);
    EXPECT_EQ(ToVector(sources), std::vector<std::int32_t>{MakeElementId(kShotElement, 4)});
}

// A scale of zero on one axis makes the scale part singular; the pivots written through its
// inverse must still bring back the same placement.
TEST_F(CsgSceneFileTest, AFlattenedNodeKeepsItsPlacement) {
    CqdDatabase original;
    auto* flat = Add(original, std::make_unique<CsgGroup>());
    CsgTransform& xf = flat->GetTransform();
    xf.SetScalingPivot({0.5, 0.5, 0.5});
    // The factors 0, 1 and 0.5 multiply to 0, so the scale part has no inverse. The pivots and
    // rotations around it all differ from their defaults, so that a wrong pivot moves the result.
    xf.SetScaling({0, 1, 0.5});
    xf.SetRotationAxis({0.2, 0, 0});
    xf.SetRotation({0, 0.7, 0});
    xf.SetRotationPivot({1, 2, 3});
    xf.SetTranslation({-4, 0, 9});
    std::string first;
    ASSERT_TRUE(WriteScene(original, dir / "project.qdm", first));
    CqdDatabase reread;
    ASSERT_TRUE(ReadSceneText(reread, first));
    const auto groups = EntitiesOf<CsgGroup>(reread);
    ASSERT_EQ(groups.size(), 1u);
    ExpectNear(groups[0]->GetWorldMatrix(), flat->GetWorldMatrix(), 1e-4);
    // An equal matrix is not enough: the second save also has to arrive at the same written
    // values, or a project would change with each save.
    std::string second;
    ASSERT_TRUE(WriteScene(reread, dir / "project.qdm", second));
    EXPECT_EQ(second, first);
}

TEST_F(CsgSceneFileTest, ATextureWhosePictureIsGoneKeepsItsFile) {
    CqdDatabase database;
    auto* material = Add(database, std::make_unique<CsgTexturableColorMaterial>(), 1);
    material->SetName("Stone");
    auto texture = std::make_unique<CsgFileTexture>();
    // No such file exists. The save still succeeds and keeps the old name, relative to the
    // project's folder, and no empty "Stone.png" is made.
    texture->SetFileName(CqdString(dir / "old/stone.png"));
    material->SetTexture(texture.get());
    Add(database, std::move(texture));
    std::string text;
    ASSERT_TRUE(WriteScene(database, dir / "project.qdm", text));
    EXPECT_NE(text.find("img=\"old/stone.png\""), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "Stone.png"));

    // A picture that cannot be written beside the project fails the save.
    CqdDatabase held;
    auto* wood = Add(held, std::make_unique<CsgTexturableColorMaterial>(), 1);
    auto inMemory = std::make_unique<CsgFileTexture>();
    // The pattern is a temporary that nobody else needs, so its ownership is passed on through
    // release instead of copying the picture.
    inMemory->SetImage(std::unique_ptr<CsgFileTexture::Image>(
        static_cast<CsgFileTexture::Image*>(MakePattern(ImageTypeRGB8, 2, 2).release())));
    inMemory->SetFileName(CqdString(dir / "old/wood.png"));
    wood->SetTexture(inMemory.get());
    CsgFileTexture* heldTexture = Add(held, std::move(inMemory));
    EXPECT_FALSE(WriteScene(held, dir / "no-such-folder/project.qdm", text));
    // After the failed save the texture still names its old file, so a later save can start from
    // the same state.
    EXPECT_EQ(heldTexture->GetFileName(), CqdString(dir / "old/wood.png"));

    // A texture the file form cannot save fails the save.
    CqdDatabase other;
    auto* odd = Add(other, std::make_unique<CsgTexturableColorMaterial>(), 1);
    // A plain CsgTexture has no picture file. The form has to refuse the save rather than drop the
    // texture from the material without a word.
    CsgTexture notAFile;
    odd->SetTexture(&notAFile);
    EXPECT_FALSE(WriteScene(other, dir / "project.qdm", text));
}

TEST_F(CsgSceneFileTest, TwoMaterialsOfOneNameSaveTwoPictures) {
    CqdDatabase database;
    const auto picture = MakePattern(ImageTypeRGB8, 3, 3);
    // Both materials want "Wood.png". The second gets " (2)" so that it does not replace the
    // picture of the first written in the same save.
    for (int id : {10, 20}) {
        auto* material = Add(database, std::make_unique<CsgTexturableColorMaterial>(), id);
        material->SetName("Wood");
        auto texture = std::make_unique<CsgFileTexture>();
        texture->SetImage(std::make_unique<CsgFileTexture::Image>(*static_cast<CsgFileTexture::Image*>(picture.get())));
        material->SetTexture(texture.get());
        Add(database, std::move(texture));
    }
    std::string text;
    ASSERT_TRUE(WriteScene(database, dir / "project.qdm", text));
    EXPECT_NE(text.find("img=\"Wood.png\""), std::string::npos) << text;
    EXPECT_NE(text.find("img=\"Wood (2).png\""), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(dir / "Wood (2).png"));
}

// A file in the project's folder that is not one of the project's own pictures (the user's, or
// another project's) keeps its bytes; the project's own pictures are written again in place.
TEST_F(CsgSceneFileTest, APictureNeverReplacesAFileThatIsNotTheProjects) {
    const std::string users = dir / "Wood.png";
    std::ofstream(users, std::ios::binary) << "the user's own file";
    // The link's target does not exist, so a plain test for existence answers false for the link.
    // The name must count as taken all the same: writing to it would follow the link and create
    // "nowhere".
    std::filesystem::create_symlink(dir / "nowhere", dir / "Wood (2).png");
    CqdDatabase database;
    auto* material = Add(database, std::make_unique<CsgTexturableColorMaterial>(), 10);
    material->SetName("Wood");
    auto owned = std::make_unique<CsgFileTexture>();
    CsgFileTexture* texture = owned.get();
    texture->SetImage(std::make_unique<CsgFileTexture::Image>(
        *static_cast<CsgFileTexture::Image*>(MakePattern(ImageTypeRGB8, 3, 3).get())));
    material->SetTexture(texture);
    Add(database, std::move(owned));
    // Saved anew; saved again in the same session; saved after the project was read back.
    for (const char* when : {"first save", "second save", "after a load"}) {
        SCOPED_TRACE(when);
        // A load gives the texture the full file name with its extension, while after a save it
        // holds the name without one. Setting it here imitates the load, and the file must be
        // known as the project's own in both forms.
        if (std::string(when) == "after a load") texture->SetFileName(CqdString(dir / "Wood (3).png"));
        std::string text;
        ASSERT_TRUE(WriteScene(database, dir / "project.qdm", text));
        EXPECT_NE(text.find("img=\"Wood (3).png\""), std::string::npos) << text;
        // "Wood.png" and "Wood (2).png" are taken, so 3 is the first free number. The later rounds
        // have to find that file to be the project's own and reuse it; otherwise each save would
        // leave one more copy.
        EXPECT_FALSE(std::filesystem::exists(dir / "Wood (4).png"));
        EXPECT_TRUE(RunTool("pngcheck -q '" + dir / "Wood (3).png'"));
        // The bytes are compared, since a file that was overwritten would still exist under this
        // name.
        std::ifstream in(users, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "Wood (2).png"));
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    }
}

// The picture of one material may sit where another material's picture is about to be written;
// it must be read before it is overwritten.
TEST_F(CsgSceneFileTest, APictureNamedLikeAnotherMaterialIsReadBeforeItIsReplaced) {
    std::filesystem::create_directory(dir / "pictures");
    const auto oak = MakePattern(ImageTypeRGB8, 3, 3);
    const auto granite = MakePattern(ImageTypeRGB8, 5, 2);
    ASSERT_TRUE(CqdPNGSaver().Save(*oak, dir / "pictures/oak.png"));
    ASSERT_TRUE(CqdPNGSaver().Save(*granite, dir / "Wood.png"));
    CqdDatabase database;
    // Wood's picture goes to "Wood.png", where Stone's picture lies now. Written one after the
    // other without reading first, oak would replace granite and both materials would end up with
    // oak. The patterns have different sizes, 3 by 3 and 5 by 2, so a mix-up cannot go unnoticed.
    const struct {
        std::int32_t id;
        const char* name;
        std::string file;
    } materials[] = {{10, "Wood", dir / "pictures/oak.png"}, {20, "Stone", dir / "Wood.png"}};
    for (const auto& m : materials) {
        auto* material = Add(database, std::make_unique<CsgTexturableColorMaterial>(), m.id);
        material->SetName(m.name);
        auto texture = std::make_unique<CsgFileTexture>();
        // Just the file name is set, so neither picture is in memory when the save starts.
        texture->SetFileName(CqdString(m.file));
        material->SetTexture(texture.get());
        Add(database, std::move(texture));
    }
    std::string text;
    ASSERT_TRUE(WriteScene(database, dir / "project.qdm", text));
    // New textures are used for the check so that the pixels come from the disk and not from a
    // picture still held.
    CsgFileTexture wood, stone;
    wood.SetFileName(CqdString(dir / "Wood.png"));
    stone.SetFileName(CqdString(dir / "Stone.png"));
    ASSERT_NE(wood.GetImage(), nullptr);
    ASSERT_NE(stone.GetImage(), nullptr);
    // "Wood.png" was replaced here, not avoided with a number, because it is the picture of
    // another material of the same project.
    EXPECT_TRUE(SamePixels(*wood.GetImage(), *oak));
    EXPECT_TRUE(SamePixels(*stone.GetImage(), *granite));
}

TEST_F(CsgSceneFileTest, IdsOfALoadFollowTheCountersItStartsWith) {
    CqdDatabase database;
    // Five entities and two shots exist before the load.
    for (int i = 0; i < 5; ++i) Add(database, std::make_unique<CsgGroup>());
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CqdShot> shot = std::make_unique<CqdShot>();
        ASSERT_NE(database.AddShot(shot), -1);
    }
    // The offsets are now 5 for entities and 2 for shots. Material 3 of the file therefore becomes
    // entity 8, and its shot 1 becomes shot 3.
    const auto context = StartOfLoad(database);
    // The file's shot 1, read first.
    std::unique_ptr<CqdShot> shot = std::make_unique<CqdShot>();
    // A load registers the file's shots before its materials, because a texture made from shots
    // has to find them. This stands for that step: 2 + 1 is 3.
    ASSERT_TRUE(database.AddShotWithId(shot, MakeElementId(kShotElement, 3)));
    const std::string text =
        "<QDML path=\"/p/project.qdm\"><MTL i=\"3\" n=\"Glass\"><MAP img=\"glass.png\" sl=\"1\"/></MTL>"
        "<SOBJ n=\"Pane\"><MESH><V/><V x=\"1\"/><V y=\"1\"/><F v=\"1 2 3\"/><MG m=\"3\" f=\"1\"/></MESH></SOBJ></QDML>";
    ASSERT_TRUE(ReadSceneText(database, text, context));
    auto* glass = dynamic_cast<CsgTexturableColorMaterial*>(database.FindEntity(MakeElementId(kEntityElement, 8)));
    ASSERT_NE(glass, nullptr);
    auto* texture = dynamic_cast<CsgFileTextureExtracted*>(glass->GetTexturableColor().GetTexture());
    ASSERT_NE(texture, nullptr);
    // The name is joined to the folder of the path written in the project. The picture does not
    // exist, and the load succeeds without it.
    EXPECT_EQ(texture->GetFileName(), CqdString("/p/glass.png"));
    CqdCollection<std::int32_t> sources;
    texture->GetSourceShotIds(sources);
    EXPECT_EQ(ToVector(sources), std::vector<std::int32_t>{MakeElementId(kShotElement, 3)});
    const auto meshes = EntitiesOf<CsgMesh>(database);
    ASSERT_EQ(meshes.size(), 1u);
    // The mesh's material group names 3 and has to get the same offset as the material itself, or
    // the face would point at one of the groups that were there before.
    EXPECT_TRUE(meshes[0]->GetTopoMesh().GetFace(0)->HasMaterial(*glass));
}

TEST_F(CsgSceneFileTest, HostileElementsFailTheLoad) {
    // Each text is well-formed XML, so the refusal has to come from the scene reader. "nan" and
    // "inf" matter because common number parsers accept them, and one such value would spoil each
    // matrix computed from it.
    const struct {
        const char* name;
        const char* xml;
    } cases[] = {
        {"a texture from a shot the project lacks", "<MTL i=\"1\"><MAP img=\"a.png\" sl=\"9\"/></MTL>"},
        {"a material id taken twice", "<MTL i=\"1\"/><MTL i=\"1\"/>"},
        {"an opacity that is no number", "<MTL i=\"1\" a=\"nan\"/>"},
        {"a translation that is no number", "<SOBJ><XF><T x=\"inf\"/></XF></SOBJ>"},
        {"a rotation that is no number", "<SOBJ><SOBJ><XF><R y=\"nan\"/></XF></SOBJ></SOBJ>"},
        {"a mesh the factory refuses", "<SOBJ><MESH><V/><F v=\"1 2 3\"/></MESH></SOBJ>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdDatabase database;
        EXPECT_FALSE(ReadSceneText(database, std::string("<QDML>") + c.xml + "</QDML>"));
    }
    // Properties of other kinds, and unknown children, are passed over.
    CqdDatabase database;
    ASSERT_TRUE(
        ReadSceneText(database, "<QDML><SOBJ n=\"a\"><VCLR n=\"c\"/><VINT n=\"k\" v=\"3\"/><ODD/></SOBJ></QDML>"));
    const auto groups = EntitiesOf<CsgGroup>(database);
    ASSERT_EQ(groups.size(), 1u);
    // VINT is a kind the reader knows and becomes the one property; VCLR and ODD are skipped
    // without failing the load.
    EXPECT_EQ(groups[0]->GetOwnPropertyCount(), 1);
}

// The project file carries the scene: a save through the database writes materials and scene
// objects, a load takes them back; a scene element the project cannot take fails the whole load
// and leaves the project as it was.
TEST_F(CsgSceneFileTest, ProjectFilesCarryTheScene) {
    // Unlike the tests above, which call the form directly, this one goes through the database's
    // own reading and writing, so the order of steps and the offsets are the database's.
    const std::string path = dir / "scene.qdm";
    CqdDatabase original;
    auto* paint = Add(original, std::make_unique<CsgTexturableColorMaterial>(), 3);
    paint->SetName("Paint");
    paint->SetColor(CqdColor(10, 20, 30));
    auto* room = Add(original, std::make_unique<CsgGroup>());
    room->SetName("Room");
    auto* box = Add(original, std::make_unique<CsgMesh>());
    box->SetName("Box");
    {
        CqdmlDocument document;
        ASSERT_TRUE(QdmlParseText(kCubeMesh, document));
        ASSERT_TRUE(box->ReadFromDocument(static_cast<const CqdmlMesh*>(document.GetRootElement()), 0));
    }
    ASSERT_NE(room->AddChild(box), -1);
    ASSERT_TRUE(original.WriteProjectFile(CqdString(path))) << original.GetFileError().GetMultiByte();

    CqdDatabase reread;
    ASSERT_TRUE(reread.ReadProjectFile(CqdString(path), -1, nullptr)) << reread.GetFileError().GetMultiByte();
    const auto groups = EntitiesOf<CsgGroup>(reread);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->GetName(), CqdString("Room"));
    auto* readBox = dynamic_cast<CsgMesh*>(groups[1]);
    ASSERT_NE(readBox, nullptr);
    // Parent and child have to be the objects of the new database, linked again from the nesting
    // in the file.
    EXPECT_EQ(readBox->GetParent(), groups[0]);
    EXPECT_EQ(readBox->GetTopoMesh().CountFaces(), 6);
    auto* readPaint = dynamic_cast<CsgTexturableColorMaterial*>(reread.FindEntity(MakeElementId(kEntityElement, 3)));
    ASSERT_NE(readPaint, nullptr);
    EXPECT_EQ(readPaint->GetTexturableColor().GetColor(), CqdColor(10, 20, 30));

    // A material naming a shot the file does not have: the load fails whole.
    const std::string hostile = dir / "hostile.qdm";
    {
        // The inner block closes the stream, so the whole text is on disk before the load starts.
        std::ofstream out(hostile);
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<QDML v=\"1.1.1\" path=\"" << hostile
            << "\"><SOBJ n=\"Stray\"/><MTL i=\"1\"><MAP img=\"a.png\" sl=\"9\"/></MTL></QDML>\n";
    }
    CqdDatabase kept;
    auto* only = Add(kept, std::make_unique<CsgGroup>());
    only->SetName("Kept");
    EXPECT_FALSE(kept.ReadProjectFile(CqdString(hostile), -1, nullptr));
    // The error names the element that failed, by the id it has in the file.
    EXPECT_NE(std::string(kept.GetFileError().GetMultiByte()).find("MTL 1"), std::string::npos)
        << kept.GetFileError().GetMultiByte();
    const auto left = EntitiesOf<CsgGroup>(kept);
    ASSERT_EQ(left.size(), 1u);
    // "Stray" is good by itself, so finding just the group from before shows that nothing of a
    // refused file stays behind, not even its valid parts.
    EXPECT_EQ(left[0], only);
}

// The message prompts a kernel publishes, in order.
class PromptLog : public CqdSubscriber {
public:
    // Listening starts with the constructor, so the object has to exist before the load whose
    // prompts it should record.
    PromptLog() { SubscribeType(CqdMessagePromptNotifier::TypeId); }
    void OnNotify(CqdNotifier& notifier) override {
        // Notifiers of other classes give null here and are ignored. The text is copied into a
        // string, so it does not depend on the notifier afterwards.
        if (auto* prompt = dynamic_cast<CqdMessagePromptNotifier*>(&notifier))
            texts.emplace_back(prompt->GetText().GetMultiByte());
    }
    std::vector<std::string> texts;
};

// One bad number in a scene mesh refuses the whole project, and the refusal names the scene
// object that holds the mesh (however deep in its tree) and what is wrong with the mesh: in the
// database's file error, and in the prompt of the kernel's load.
TEST_F(CsgSceneFileTest, ABadMeshFailsTheLoadNamingItsNodeAndTheReason) {
    // Three vertices are the base of each case. Numbers in the file count from 1, so both 4 and 0
    // are out of range, and the messages count faces and groups from 1 as well.
    const char* const kTriangle = "<V/><V x=\"1\"/><V y=\"1\"/>";
    const struct {
        const char* name;
        std::string scene;
        const char* cause;
    } cases[] = {
        {"a face naming a vertex past the end",
         std::string("<SOBJ n=\"Box\"><MESH>") + kTriangle + "<F v=\"1 2 4\"/></MESH></SOBJ>",
         "SOBJ \"Box\": MESH: face 1 names vertex 4 of 3"},
        {"a mesh deep in a group, after a good one",
         std::string("<SOBJ n=\"Room\"><SOBJ n=\"Floor\"><MESH>") + kTriangle +
             "<F v=\"1 2 3\"/></MESH></SOBJ><SOBJ n=\"Wall\"><MESH>" + kTriangle +
             "<F v=\"1 2 3\"/><F v=\"3 2 0\"/></MESH></SOBJ></SOBJ>",
         "SOBJ \"Wall\": MESH: face 2 names vertex 0 of 3"},
        {"a material group naming a face past the end",
         std::string("<SOBJ n=\"Lid\"><MESH>") + kTriangle + "<F v=\"1 2 3\"/><MG m=\"2\" f=\"1 2\"/></MESH></SOBJ>",
         "SOBJ \"Lid\": MESH: material group 1 names face 2 of 1"},
    };
    // The prompt's wording comes from the registered messages, which the kernel's load below
    // needs. They go into one server shared by the whole program, so the test clears it at the
    // end.
    CmvRegisterDefaultMessages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "bad.qdm";
        // The temporary stream is closed at the end of the statement, before the file is read.
        // Each case writes over the same path.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<QDML v=\"1.1.0\" path=\"" << path
                            << "\">" << c.scene << "</QDML>\n";
        // The error starts with the file's name without its folder, then gives the nearest named
        // scene object: for the nested case "Wall", not the outer "Room".
        const std::string fileError = std::string("bad.qdm: ") + c.cause;

        CqdDatabase kept;
        auto* only = Add(kept, std::make_unique<CsgGroup>());
        only->SetName("Kept");
        EXPECT_FALSE(kept.ReadProjectFile(CqdString(path), -1, nullptr));
        EXPECT_EQ(kept.GetFileError().GetMultiByte(), fileError);
        // The good "Floor" mesh comes before the bad one in the second case, so this also shows
        // that objects already read are taken back.
        const auto left = EntitiesOf<CsgGroup>(kept);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], only);

        CqdKernel kernel;
        // A new log for each case holds the prompts of one load. The whole list is compared below,
        // so a second prompt would fail the test as surely as a missing one.
        PromptLog prompts;
        EXPECT_FALSE(kernel.Load(CqdString(path)));
        EXPECT_EQ(prompts.texts,
                  std::vector<std::string>{"Error during file load. Reverting to an empty document.\n" + fileError});
    }
    CqdMessageServer::GetInstance().Clear();
}

}  // namespace
