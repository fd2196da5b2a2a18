/*
 * Spoils sound scene files in known ways and checks that the reader refuses each for the right
 * reason. For damage inside blocks, a file written once is cut up by Split, changed, framed again
 * by Join and read. Damage to the framing goes straight to the bytes, as Join would put it right
 * again. The tests of w3dcheck write their files to a folder of their own, run the program as a
 * separate process and look at its exit status and output. The last test flips the geometry bits
 * of a small panorama export one at a time.
 */
#include "w3d/tools/W3dFileReader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "w3d/CmosShockwaveSaver.h"
#include "w3d/IFXFaceAdjacency.h"
#include "w3d/W3dBlockType.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

struct RawBlock {
    uint32_t type;
    std::vector<uint8_t> data;
};

// Cuts a file at its frames: four bytes of type, four of size, the data, then padding to a
// multiple of four. The sizes are followed as they stand, so the file has to be a well-framed one.
std::vector<RawBlock> Split(const std::vector<uint8_t>& file) {
    std::vector<RawBlock> blocks;
    for (size_t at = 0; at < file.size();) {
        const auto u32 = [&](size_t p) {
            return file[p] | file[p + 1] << 8 | file[p + 2] << 16 | uint32_t{file[p + 3]} << 24;
        };
        const uint32_t size = u32(at + 4);
        blocks.push_back({u32(at), std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + size)});
        // A block of 5 bytes takes 8 + 5 + 3 = 16, and one of 8 bytes takes 16 with no padding;
        // the outer remainder turns the 4 of a full multiple into 0.
        at += 8 + size + (4 - size % 4) % 4;
    }
    return blocks;
}

// Frames the blocks again, with a true size in the header.
std::vector<uint8_t> Join(const std::vector<RawBlock>& blocks) {
    W3dBytes out;
    for (const RawBlock& b : blocks) {
        out.U32(b.type).U32(static_cast<uint32_t>(b.data.size()));
        for (uint8_t byte : b.data) out.U8(byte);
        for (size_t i = b.data.size(); i % 4; ++i) out.U8(0);
    }
    std::vector<uint8_t> file = out.bytes();
    const uint32_t size = static_cast<uint32_t>(file.size());
    // The size field is the second word of the first block's data, at 8 + 4 = 12, low byte first.
    // The header therefore has to stay the first block, whatever a damage does.
    for (int i = 0; i < 4; ++i) file[12 + i] = static_cast<uint8_t>(size >> (8 * i));
    return file;
}

// nth counts matches only, since it is not touched for blocks of other types. When there is no
// such block the test is marked as failed, but the caller goes on with block 0.
size_t Find(const std::vector<RawBlock>& blocks, uint32_t type, size_t nth = 0) {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].type == type && nth-- == 0) return i;
    ADD_FAILURE() << "no block " << std::hex << type;
    return 0;
}

// A file with every kind of block the export writes, and a texture with alpha and a motion.
const std::vector<uint8_t>& GoodFile() {
    static const std::vector<uint8_t> file = [] {
        W3dTestScene scene;
        const uint32_t light = scene.AddLightResource("Sun");
        scene.AddLightNode("Lamp", light);
        const uint32_t material = scene.AddMaterial("Stone");
        std::vector<uint8_t> rgba(16 * 8 * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 31);
        // The four channels end up in two texture data blocks, JPEG first and zlib second, and the
        // damages below pick them by that order.
        const uint32_t texture = scene.AddTexture("Grain", 16, 8, 4, rgba);
        const uint32_t shader = scene.AddShader("Rock", material, texture);
        scene.AddModelResource("Shape", GrowModel(8, 2, 400), true);
        scene.AddModelNode("Thing", 1, {shader, shader});
        std::vector<uint8_t> bytes;
        EXPECT_EQ(scene.Write(&bytes), IFX_OK);
        return bytes;
    }();
    return file;
}

TEST(W3dFileReaderTest, ReadsTheWholeSceneOfAGoodFile) {
    W3dFile file;
    std::string error;
    ASSERT_TRUE(W3dReadFile(GoodFile().data(), GoodFile().size(), &file, &error)) << error;
    EXPECT_EQ(file.lights.at(0).resource, "Sun");
    EXPECT_EQ(file.models.at(0).style, "Thing");
    EXPECT_EQ(file.litTextureShaders.at(0).layers.at(0).texture, "Grain");
    EXPECT_EQ(file.textures.at("Grain").colour.size(), 16u * 8 * 3);
    EXPECT_EQ(file.modelResources.at("Shape").stepsDecoded, 400u);
    EXPECT_EQ(file.languages.at(0).value, 0x0409);
}

// One way to spoil the good file. The damage edits the split blocks, and Join then makes the block
// sizes, the padding and the file size true again, so the reader gets past the framing and has to
// find the damage itself.
struct Damage {
    const char* name;
    std::function<void(std::vector<RawBlock>&)> damage;
    const char* message;  // a part of the error the reader gives
};

TEST(W3dFileReaderTest, RefusesDamagedFilesWithAReason) {
    const Damage damages[] = {
        {"header version", [](auto& b) { b[0].data[0] = 16; }, "version 16"},
        {"an unknown block type", [](auto& b) { b[3].type = 0xFFFFFF99; }, "not a block type"},
        {"a second header", [](auto& b) { b.insert(b.begin() + 2, b[0]); }, "second file header"},
        {"a block before any priority", [](auto& b) { b.erase(b.begin() + 1); }, "before the first priority change"},
        {"falling priorities",
         [](auto& b) {
             // The first priority change is to 0 already, so this shows that a repeated priority
             // is refused like a falling one: each has to be greater than the last.
             b[Find(b, W3D_BLOCK_PRIORITY, 1)].data = {0, 0, 0, 0};
         },
         "priority 0 after 0"},
        {"a field cut off", [](auto& b) { b[Find(b, W3D_BLOCK_SHADER_LIT_TEXTURE)].data.pop_back(); },
         "run past the end"},
        {"a byte too many", [](auto& b) { b[Find(b, W3D_BLOCK_MATERIAL)].data.push_back(0); },
         "1 bytes follow its last field"},
        {"image data before its declaration",
         [](auto& b) { b.erase(b.begin() + static_cast<long>(Find(b, W3D_BLOCK_TEXTURE_DECLARATION))); },
         "before its declaration"},
        {"a damaged JPEG",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_TEXTURE_DATA)].data;
             data.resize(data.size() / 2);
         },
         "does not decode"},
        {"bytes after the JPEG data",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_TEXTURE_DATA)].data;
             // The added bytes hold an end marker, FF D9, but two zeros come after it, and the
             // marker has to be the very last thing in the data.
             data.insert(data.end(), {0xFF, 0xD9, 0, 0});
         },
         "does not end with its end-of-image marker"},
        // A byte of the entropy-coded data that is a marker: the library warns and decodes on.
        {"JPEG data the library warns of",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_TEXTURE_DATA)].data;
             // FF D0 is a restart marker. Twelve bytes from the end it leaves the closing FF D9 as
             // it was, so the check of the end passes and only the decoding can object.
             data[data.size() - 12] = 0xFF;
             data[data.size() - 11] = 0xD0;
         },
         "does not decode"},
        {"bytes after the zlib data",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_TEXTURE_DATA, 1)].data;
             // The packed byte count, after the name, the kind and the size, counts the byte too.
             const size_t at = 2 + (data[0] | data[1] << 8) + 1 + 8;
             // For the name Grain the count stands at 2 + 5 + 1 + 8 = 16. Raising it makes the
             // added byte part of the packed field; otherwise the block would be refused for a
             // byte after its last field.
             uint32_t packed = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t{data[at + 3]} << 24;
             ++packed;
             for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(packed >> (8 * i));
             data.push_back(0);
         },
         "bytes follow its zlib data"},
        {"damaged zlib data",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_TEXTURE_DATA, 1)].data;
             // Zlib data closes with a four-byte Adler-32 checksum, and this inverts its second
             // byte: the stream is whole but its sum no longer agrees.
             data[data.size() - 3] ^= 0xFF;
         },
         "does not unpack"},
        {"geometry without its map",
         [](auto& b) { b.erase(b.begin() + static_cast<long>(Find(b, W3D_BLOCK_RESOLUTION_MAP))); },
         "before its resolution map"},
        {"a geometry block missing",
         [](auto& b) { b.erase(b.begin() + static_cast<long>(Find(b, W3D_BLOCK_PROGRESSIVE_GEOMETRY, 1))); },
         "fewer steps"},
        {"a wrong step count", [](auto& b) { b[Find(b, W3D_BLOCK_PROGRESSIVE_GEOMETRY)].data[2 + 5] = 7; },
         "steps, not 255"},
        {"damaged geometry",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_PROGRESSIVE_GEOMETRY)].data;
             for (size_t i = 40; i < data.size(); i += 7) data[i] ^= 0x5A;
         },
         ""},
        // Counted before anything is allocated for it: refused, not run out of memory on.
        {"a mesh count beyond the block's bytes",
         [](auto& b) {
             auto& data = b[Find(b, W3D_BLOCK_MODEL_DECLARATION)].data;
             const size_t count = 2 + (data[0] | data[1] << 8) + 4;  // after the name and the attributes
             for (size_t i = 0; i < 4; ++i) data[count + i] = 0xFF;
         },
         "its fields run past the end of the block"},
        {"a resource the file lacks", [](auto& b) { b[Find(b, W3D_BLOCK_LIGHT_NODE)].data.back() = 'X'; },
         "which is not in the file"},
    };
    for (const Damage& d : damages) {
        std::vector<RawBlock> blocks = Split(GoodFile());
        d.damage(blocks);
        const std::vector<uint8_t> bytes = Join(blocks);
        W3dFile file;
        std::string error;
        EXPECT_FALSE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << d.name;
        EXPECT_NE(error.find(d.message), std::string::npos) << d.name << ": " << error;
    }
}

// A square of two faces that come in one step, with the face adjacency the writer is given for
// them (rings closed, no pivots) damaged as a test asks.
std::vector<uint8_t> SquareFile(const std::function<void(IFXFaceRecord*)>& damage,
                                const std::function<void(TestUpdateRecord*)>& joins = nullptr) {
    W3dTestScene scene;
    if (joins) {
        // A grown model whose controller gets the damage instead.
        TestUpdateRecord* updates = nullptr;
        scene.AddModelResource("Square", GrowModel(4, 1, 60), true, &updates);
        joins(updates);
    } else {
        GrownModel model{std::make_unique<IFXMeshList>(), std::make_unique<W3dMeshUpdateSet>()};
        auto mesh = std::make_unique<IFXVertexMesh>();
        mesh->Allocate(IFXVertexFlags(IFX_VERTEX_POSITION, 0), 4, 2);
        const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (uint32_t v = 0; v < 4; ++v)
            std::copy_n(
                corners[v], 3,
                reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(mesh->GetPositions()) + v * mesh->GetStride()));
        const uint32_t faces[6] = {0, 1, 2, 0, 2, 3};
        std::copy_n(faces, 6, mesh->GetFaces());
        model.meshes->Initialize(1);
        model.meshes->SetMesh(0, std::move(mesh));
        model.updateSet->recordSets = {{{{4, 2, 0}}, {}}};
        model.updateSet->resolutionTables = {{0}};
        model.updateSet->fullResolution = model.updateSet->maxResolution = 1;
        auto adjacency = std::make_unique<IFXFaceAdjacency>();
        EXPECT_EQ(adjacency->Build(model.meshes.get(), nullptr), IFX_OK);
        IFXFaceRecord* records = adjacency->GetFaceRecords(0);
        // Both faces get the pivot flag before the damage runs; the case of a face that cannot
        // rejoin takes it off face 1 again.
        records[0].extra = records[1].extra = W3D_FACE_PIVOT;
        damage(records);
        // The move comes after the damage, which works through a pointer into the records; the
        // mesh list owns them from here on.
        model.meshes->SetFaceAdjacency(std::move(adjacency));
        scene.AddModelResource("Square", std::move(model));
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(scene.Write(&bytes), IFX_OK);
    return bytes;
}

TEST(W3dFileReaderTest, RefusesAFaceAdjacencyThatDoesNotHold) {
    // Face 0 is (0, 1, 2), face 1 (0, 2, 3); they share 0-2, opposite corner 1 of face 0 and corner
    // 2 of face 1. Every other edge is a ring of one.
    const auto link = [](IFXFaceRecord& r, uint32_t corner, uint32_t face, uint8_t to) {
        r.face[corner] = face;
        // The low two bits of a corner's flags name the corner reached in the linked face, and the
        // others are kept: flags 5 with to = 2 give (5 & ~3) | 2 = 6.
        r.flags[corner] = static_cast<uint8_t>((r.flags[corner] & ~3) | to);
    };
    // In the case of two links, corner 1 of face 0 and corner 2 of face 1 both lead to the latter,
    // so no link leads back to the former. In the ring of differing edges the two corners 0 lead
    // to each other and the ring closes, but the edges opposite them are 1-2 and 2-3.
    struct Case {
        const char* name;
        std::function<void(IFXFaceRecord*)> damage;
        std::function<void(TestUpdateRecord*)> joins;
        const char* message;  // empty: the file is sound
    } cases[] = {
        {"as built", [](IFXFaceRecord*) {}, nullptr, ""},
        {"a link past the faces", [&](IFXFaceRecord* r) { link(r[1], 0, 7, 0); }, nullptr,
         "links face 1 to a face that is not there"},
        {"two links to one corner", [&](IFXFaceRecord* r) { link(r[0], 1, 1, 2), link(r[1], 2, 1, 2); }, nullptr,
         "is not a set of closed rings"},
        {"a ring of edges that differ", [&](IFXFaceRecord* r) { link(r[0], 0, 1, 0), link(r[1], 0, 0, 0); }, nullptr,
         "on one edge they do not share"},
        {"a face that cannot rejoin", [&](IFXFaceRecord* r) { r[1].extra = 0, link(r[1], 2, 9, 0); }, nullptr,
         "face 1 of mesh 0 cannot rejoin its edge rings"},
        {"a join of a face that is not there", [](IFXFaceRecord*) {},
         [](TestUpdateRecord* u) {
             u->extra[30] = {{0, 5000, 0, 0, 0, 1}};
         },
         "a neighbour update of step 30 names a face corner that is not there"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = SquareFile(c.damage, c.joins);
        W3dFile file;
        std::string error;
        const bool read = W3dReadFile(bytes.data(), bytes.size(), &file, &error);
        EXPECT_EQ(read, !*c.message) << c.name << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(W3dFileReaderTest, RefusesBrokenFrames) {
    struct Frame {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The padding case steps over the header block of 16 bytes, the priority block of 12 and the
    // language block's 8 bytes of frame and 3 of data, to byte 39.
    const Frame frames[] = {
        {"a wrong size field", [](auto& f) { f[12] ^= 4; }, "gives the file size"},
        {"padding that is not zero",
         [](auto& f) {
             // The language block holds 3 bytes and one of padding.
             f[16 + 12 + 8 + 3] = 1;
         },
         "padding is not zero"},
        {"a cut-off frame",
         [](auto& f) {
             f.insert(f.end(), {1, 2, 3, 4});
             // The size field is made true again; with a wrong one the reader would refuse the
             // file for that and not for the four added bytes, which are only half of a block's
             // type and size.
             const uint32_t size = static_cast<uint32_t>(f.size());
             for (int i = 0; i < 4; ++i) f[12 + i] = static_cast<uint8_t>(size >> (8 * i));
         },
         "cut off"},
        {"a block past the end",
         [](auto& f) {
             f.erase(f.end() - 4, f.end());
             const uint32_t size = static_cast<uint32_t>(f.size());
             for (int i = 0; i < 4; ++i) f[12 + i] = static_cast<uint8_t>(size >> (8 * i));
         },
         "past the end of the file"},
        {"no header", [](auto& f) { f.resize(10); }, "shorter than its header"},
    };
    for (const Frame& d : frames) {
        std::vector<uint8_t> bytes = GoodFile();
        d.damage(bytes);
        W3dFile file;
        std::string error;
        EXPECT_FALSE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << d.name;
        EXPECT_NE(error.find(d.message), std::string::npos) << d.name << ": " << error;
    }
}

// Runs w3dcheck with the arguments; its exit status, and what it printed in `output`.
int RunCheck(const std::string& arguments, std::string* output) {
    // The shell splits the arguments, so a path handed in must hold no spaces, and 2>&1 brings the
    // error output into the same pipe.
    FILE* pipe = popen((std::string(MV_W3DCHECK) + " " + arguments + " 2>&1").c_str(), "r");
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe)) *output += line;
    // The pipe is read to its end first, then pclose waits for the program and gives a wait
    // status, from which the exit code is taken. The -1 for a pipe that did not open is no
    // possible exit code, so the caller's comparison fails.
    return pipe ? WEXITSTATUS(pclose(pipe)) : -1;
}

// A folder of its own for the files a test hands to w3dcheck.
struct CheckFolder {
    // The name of the running test keeps the folders of different tests apart. It also means that
    // a CheckFolder can only be made inside a test, as there is no current test elsewhere.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("w3dcheck_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    CheckFolder() { std::filesystem::create_directories(dir); }
    ~CheckFolder() { std::filesystem::remove_all(dir); }
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before the path goes to another process.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    }
};

TEST(W3dFileReaderTest, TheCheckProgramSaysWhetherAFileIsSound) {
    const CheckFolder folder;
    std::vector<uint8_t> damaged = GoodFile();
    damaged[12] ^= 4;
    const std::string good = folder.Write("good.w3d", GoodFile()), bad = folder.Write("bad.w3d", damaged);
    std::string output;
    EXPECT_EQ(RunCheck(good, &output), 0);
    EXPECT_NE(output.find("model resource \"Shape\", 2 meshes"), std::string::npos) << output;
    EXPECT_NE(output.find("faces, face adjacency with "), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunCheck(bad, &output), 1);
    EXPECT_NE(output.find("gives the file size"), std::string::npos) << output;
    output.clear();
    // Run without a file the program exits with 2, which keeps wrong use apart from the 1 of a
    // refused file.
    EXPECT_EQ(RunCheck("", &output), 2);
}

// The offset of the n-th block of a type in a file.
size_t OffsetOf(const std::vector<uint8_t>& file, uint32_t type, size_t nth = 0) {
    const std::vector<RawBlock> blocks = Split(file);
    size_t offset = 0;
    const size_t index = Find(blocks, type, nth);
    // Has to step as Split does. The fourth block, for one, starts at 16 + 12 + 12 = 40, after the
    // header, the first priority change and the language block.
    for (size_t i = 0; i < index; ++i) offset += 8 + blocks[i].data.size() + (4 - blocks[i].data.size() % 4) % 4;
    return offset;
}

// One bit of coded geometry, one field or value of a plain block: w3dcheck refuses the file and
// names the block (its offset and type) and what is wrong with it.
TEST(W3dFileReaderTest, TheCheckProgramNamesTheDamagedBlockAndWhy) {
    struct Mutation {
        const char* name;
        uint32_t type;  // of the block damaged
        // The offset is where the block's type stands, so its data starts 8 bytes on, and size
        // counts the data without padding. The file keeps its length under each of these, so the
        // framing stays right. The attribute word of the material Stone is at offset + 8 + 2 + 5.
        std::function<void(std::vector<uint8_t>&, size_t offset, size_t size)> damage;
        const char* reason;  // empty: any
    } mutations[] = {
        {"a bit in the middle of the coded geometry", W3D_BLOCK_PROGRESSIVE_GEOMETRY,
         [](auto& f, size_t at, size_t size) { f[at + 8 + size / 2] ^= 0x08; }, ""},
        // Bit 0x40 of a material's attribute word asks for one more value than the block holds.
        {"a material's attribute word", W3D_BLOCK_MATERIAL,
         [](auto& f, size_t at, size_t) { f[at + 8 + 2 + (f[at + 8] | f[at + 9] << 8)] |= 0x40; },
         "its fields run past the end of the block"},
        {"a texture's pixel format", W3D_BLOCK_TEXTURE_DECLARATION,
         [](auto& f, size_t at, size_t size) { f[at + 8 + size - 1] = 2; }, "pixel format 2 is none of 1, 3 and 4"},
    };
    const CheckFolder folder;
    for (const Mutation& m : mutations) {
        std::vector<uint8_t> bytes = GoodFile();
        const size_t at = OffsetOf(bytes, m.type);
        const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t{bytes[at + 7]} << 24;
        m.damage(bytes, at, size);
        std::string output;
        EXPECT_EQ(RunCheck(folder.Write("damaged.w3d", bytes), &output), 1) << m.name;
        char block[64];
        std::snprintf(block, sizeof block, ": block at offset %zu (type 0x%08X): ", at, m.type);
        const size_t named = output.find(block);
        ASSERT_NE(named, std::string::npos) << m.name << ": " << output;
        const std::string reason = output.substr(named + std::strlen(block));
        EXPECT_GT(reason.size(), 1u) << m.name;
        EXPECT_EQ(reason.find(m.reason), 0u) << m.name << ": " << output;
    }
    // A bit of a resolution map that once sent the checker's adjacency walk past the faces it held.
    std::ifstream in(std::string(MV_SOURCE_DIR) + "/fuzz/corpus/w3dcheck/compiled.w3d", std::ios::binary);
    // The brackets around the first iterator keep this from being a function declaration.
    std::vector<uint8_t> compiled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The byte changed and the offset expected below hold for this exact file only, so another
    // size stops the test here.
    ASSERT_EQ(compiled.size(), 4880u);
    // Byte 174 comes before the block reported at 232: the changed map is only found out when that
    // later block is walked.
    compiled[174] ^= 0x02;
    std::string output;
    EXPECT_EQ(RunCheck(folder.Write("compiled.w3d", compiled), &output), 1);
    EXPECT_NE(output.find("block at offset 232 (type 0xFFFFFF49): an adjacency walk leaves the faces that are there"),
              std::string::npos)
        << output;
}

// Every single-bit flip of a fresh export's geometry blocks: whatever the checker passes decodes
// to positions within the bounding sphere the model declares, a quantisation step aside, as the
// sound file's do. Such a flip once moved a cube corner from 100 to 997761 and passed. (The format
// carries no check of its own: a flip that moves a point within the sphere, tilts a normal or
// changes a texture coordinate decodes like a sound file, and no reader can tell it.)
TEST(W3dFileReaderTest, NoBitFlipOfAnExportsGeometryPassesWithAPointOutsideItsBounds) {
    const CheckFolder folder;
    const std::string path = folder.Write("room.w3d", {});
    CmosShockwaveSaver saver;
    ASSERT_EQ(saver.MakeCubicPanoramaBegin(path, 80), 0);
    for (int i = 0; i < 6; ++i) {
        CqdImageRGB8 face(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) face.At(x, y) = CqdColor(uint8_t(16 * x), uint8_t(16 * y), uint8_t(40 * i));
        ASSERT_EQ(saver.MakeCubicPanoramaAddImage(face), 0);
    }
    ASSERT_EQ(saver.MakeCubicPanoramaFinish(false), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    W3dFile file;
    std::string error;
    ASSERT_TRUE(W3dReadFile(sound.data(), sound.size(), &file, &error)) << error;
    ASSERT_EQ(file.modelResources.size(), 1u);
    // A copy, because the reads below go into the same file object, and the bound has to stay that
    // of the sound export.
    const W3dDecodedModelDeclaration declared = file.modelResources.begin()->second.declaration;
    // The cube's corners lie on the sphere.
    ASSERT_NEAR(declared.sphere[3], 100 * std::sqrt(3.0), 0.01);
    // About 173.2 for the radius, one position step for rounding, and a millionth of the radius,
    // 0.00017, for the arithmetic.
    const double most = declared.sphere[3] + declared.steps.position + 1e-6 * declared.sphere[3];

    const std::vector<RawBlock> blocks = Split(sound);
    const size_t geometryBlocks = std::count_if(
        blocks.begin(), blocks.end(), [](const RawBlock& b) { return b.type == W3D_BLOCK_PROGRESSIVE_GEOMETRY; });
    // Without a geometry block the loop would check nothing and the test would pass.
    ASSERT_GT(geometryBlocks, 0u);
    for (size_t nth = 0; nth < geometryBlocks; ++nth) {
        const size_t at = OffsetOf(sound, W3D_BLOCK_PROGRESSIVE_GEOMETRY, nth);
        const size_t size = blocks[Find(blocks, W3D_BLOCK_PROGRESSIVE_GEOMETRY, nth)].data.size();
        // Only the data is flipped, not the frame or the padding, so the offsets found in the
        // sound file hold throughout. Bit 13, for one, is byte 1 with the mask 0x20.
        for (size_t bit = 0; bit < size * 8; ++bit) {
            std::vector<uint8_t> flipped = sound;
            flipped[at + 8 + bit / 8] ^= uint8_t(1u << (bit % 8));
            // A refused flip is a good result; only files that pass are measured.
            if (!W3dReadFile(flipped.data(), flipped.size(), &file, &error)) continue;
            double farthest = 0;
            for (const W3dDecodedMesh& mesh : file.modelResources.begin()->second.meshes)
                for (size_t p = 0; p + 2 < mesh.positions.size(); p += 3) {
                    double squared = 0;
                    for (int k = 0; k < 3; ++k)
                        squared += std::pow(double{mesh.positions[p + k]} - double{declared.sphere[k]}, 2);
                    farthest = std::max(farthest, std::sqrt(squared));
                }
            EXPECT_LE(farthest, most) << "block " << nth << ", bit " << bit << " passes";
        }
    }
}

}  // namespace
