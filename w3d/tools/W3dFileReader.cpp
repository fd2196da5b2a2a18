#include "w3d/tools/W3dFileReader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>

#include "w3d/CIFXModifierEncoder.h"
#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXVertexMesh.h"
#include "w3d/W3dBlockType.h"
#include "w3d/W3dNeighbourResolutionController.h"
#include "w3d/W3dQuantise.h"

namespace {

// Why a file is refused; caught at the top of W3dReadFile.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw ReadError(message); }

// Coded values can cost far less than a bit each, but not less than about 1/5700 of one; a block
// that claims more values than its bytes can carry is refused before the reader spends its time
// on them.
constexpr uint64_t kValuesPerByte = 32768;
constexpr uint64_t kValueSlack = 65536;
// Texture pictures are decoded for the check only up to this many pixels.
constexpr uint64_t kMaxTexturePixels = uint64_t{1} << 27;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

uint32_t LittleU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool IsKnownType(uint32_t type) {
    switch (type) {
        case W3D_BLOCK_FILE_HEADER:
        case W3D_BLOCK_PRIORITY:
        case W3D_BLOCK_LANGUAGE:
        case W3D_BLOCK_MATERIAL:
        case W3D_BLOCK_TEXTURE_DECLARATION:
        case W3D_BLOCK_TEXTURE_DATA:
        case W3D_BLOCK_SHADER_PAINTER:
        case W3D_BLOCK_SHADER_ENGRAVER:
        case W3D_BLOCK_SHADER_NEWSPRINT:
        case W3D_BLOCK_SHADER_PARTICLE:
        case W3D_BLOCK_SHADER_LIT_TEXTURE:
        case W3D_BLOCK_SHADER_INKER:
        case W3D_BLOCK_MODEL_DECLARATION:
        case W3D_BLOCK_RESOLUTION_MAP:
        case W3D_BLOCK_NEIGHBOUR_UPDATES:
        case W3D_BLOCK_PROGRESSIVE_GEOMETRY:
        case W3D_BLOCK_SKELETON:
        case W3D_BLOCK_LIGHT_RESOURCE:
        case W3D_BLOCK_MOTION:
        case W3D_BLOCK_GROUP_NODE:
        case W3D_BLOCK_LIGHT_NODE:
        case W3D_BLOCK_MODEL_NODE:
        case W3D_BLOCK_VIEW_NODE:
        case W3D_BLOCK_MESH_GENERATOR:
        case W3D_BLOCK_PLANE_GENERATOR:
        case W3D_BLOCK_BOX_GENERATOR:
        case W3D_BLOCK_SPHERE_GENERATOR:
        case W3D_BLOCK_CYLINDER_GENERATOR:
        case W3D_BLOCK_SETTINGS_GENERATOR:
        case W3D_BLOCK_GLYPH_GENERATOR:
        case W3D_BLOCK_MODIFIER_PARAM_GENERATOR:
        case W3D_BLOCK_MODIFIER_PARAM_PHYSICS:
        case W3D_BLOCK_MODIFIER_PARAM_SKELETON:
        case W3D_BLOCK_UV_GENERATOR:
        case W3D_BLOCK_SUBDIVISION:
        case W3D_BLOCK_INKER:
        case W3D_BLOCK_PHYSICS:
        case W3D_BLOCK_DEFORM:
            return true;
        default:
            return false;
    }
}

// The payload of one block, read through the writer's own bit stream, with a budget of values.
class Payload {
public:
    Payload(const uint8_t* data, uint32_t size) : m_raw(data), m_size(size) {
        m_budget = kValueSlack + kValuesPerByte * size;
        IFXPtr<IFXDataBlock> block;
        if (IFXFAILURE(IFXCreate(CLSID_CIFXDataBlock, block)) || IFXFAILURE(block->SetSize(size)))
            Fail("out of memory");
        uint8_t* bytes = nullptr;
        block->GetData(&bytes);
        if (size > 0) std::memcpy(bytes, data, size);
        if (IFXFAILURE(IFXCreate(CLSID_CIFXBitStream, m_stream)) || IFXFAILURE(m_stream->SetDataBlock(block.Get())))
            Fail("out of memory");
    }

    uint32_t size() const { return m_size; }
    const uint8_t* bytes() const { return m_raw; }
    IFXBitStream* stream() { return m_stream.Get(); }

    uint8_t U8() {
        Spend(1);
        uint8_t v = 0;
        m_stream->ReadU8(&v);
        return v;
    }
    uint32_t U32() {
        Spend(1);
        uint32_t v = 0;
        m_stream->ReadU32(&v);
        return v;
    }
    float F32() {
        Spend(1);
        float v = 0;
        m_stream->ReadF32(&v);
        return v;
    }
    std::string Text() {
        Spend(1);
        std::string text;
        W3dFieldReader reader(m_stream.Get(), m_size);
        reader.Text(text);
        if (!reader.ok()) Fail("a text runs past the end of the block");
        return text;
    }
    uint32_t C32(uint32_t context) {
        Spend(1);
        uint32_t v = 0;
        if (IFXFAILURE(m_stream->ReadCompressedU32(context, &v))) Fail("out of memory");
        return v;
    }
    uint8_t C8(uint32_t context) {
        Spend(1);
        uint8_t v = 0;
        if (IFXFAILURE(m_stream->ReadCompressedU8(context, &v))) Fail("out of memory");
        return v;
    }
    template <class R, class... Extra>
    void Record(R& record, Extra... extra) {
        W3dFieldReader reader(m_stream.Get(), m_size);
        record.Fields(reader, extra...);
        if (!reader.ok()) Fail("its fields run past the end of the block");
    }
    // Every value a block holds must have been read, and nothing more.
    void Finish() {
        uint32_t finished = 0;
        m_stream->GetFinishedSize(&finished);
        if (m_stream->IsCorrupt() || finished > m_size) Fail("its fields run past the end of the block");
        if (finished < m_size) Fail(std::to_string(m_size - finished) + " bytes follow its last field");
    }
    // A count of values about to be read, each at least one coded value.
    void Expect(uint64_t values) {
        if (values > m_budget) Fail("it claims more values than its bytes can hold");
    }
    // Work the block's values make the reader do (links followed), paid from the same budget.
    void Charge(uint64_t work) {
        if (work > m_budget) Fail("its face adjacency takes more walking than its bytes can justify");
        m_budget -= work;
    }

private:
    void Spend(uint64_t values) {
        if (values > m_budget) Fail("it claims more values than its bytes can hold");
        m_budget -= values;
        if (m_stream->IsCorrupt()) Fail("its fields run past the end of the block");
    }

    IFXPtr<IFXBitStream> m_stream;
    const uint8_t* m_raw;
    uint32_t m_size;
    uint64_t m_budget;
};

// The state of one mesh while its progressive geometry is replayed.
struct MeshReplay {
    W3dMeshDeclaration declaration;
    uint32_t layers = 0;
    uint32_t nextChange = 0;
    uint32_t entriesRead = 0;
    uint32_t faceCount = 0;
    uint32_t stepStart = 0;                 // the face count when the present step began
    std::vector<IFXFaceRecord> newRecords;  // adjacency records of the step's faces, joined after it
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size, W3dFile* out) : m_data(data), m_size(size), m_file(*out) {}

    void Run();

private:
    void ReadBlock(const W3dBlockInfo& block, const uint8_t* data);
    void ReadTextureData(Payload& p);
    void ReadResolutionMap(Payload& p);
    void ReadNeighbourUpdates(Payload& p);
    void ReadGeometry(Payload& p, const W3dBlockInfo& block);
    void ReadMeshChange(Payload& p, W3dDecodedModel& model, uint32_t mesh);
    // The rings of a model's faces: those present before the step, or all decoded so far.
    W3dNeighbourRings Rings(W3dDecodedModel& model, bool beforeStep);
    // Brings the face adjacency one step up, as the writer did: the step's ring joins, then every
    // face the step added back into its rings.
    void AdvanceNeighbours(Payload& p, W3dDecodedModel& model, uint32_t step);
    void CheckNeighbours(const std::string& name, W3dDecodedModel& model);
    void ReadMotion(Payload& p);
    // A block of a kind the export never writes, kept by type and name; its name is handed back.
    template <class R>
    std::string ReadOther(Payload& p, uint32_t type, R record);
    // A record read and kept in the list.
    template <class R>
    R& ReadInto(Payload& p, std::vector<R>& list);
    void CrossCheck();
    W3dDecodedModel& ModelNamed(const std::string& name, const char* block);

    const uint8_t* m_data;
    size_t m_size;
    W3dFile& m_file;
    std::map<std::string, std::vector<MeshReplay>> m_replays;
    W3dNeighbourRings m_present;  // of the model being replayed, the faces present before the step
    std::set<std::string> m_shaderNames;
    std::set<std::string> m_nodeNames;
};

W3dDecodedModel& Reader::ModelNamed(const std::string& name, const char* block) {
    const auto found = m_file.modelResources.find(name);
    if (found == m_file.modelResources.end()) Fail(std::string(block) + " of " + Quoted(name) + " before its declaration");
    return found->second;
}

void Reader::Run() {
    if (m_size < 16) Fail("the file is shorter than its header block");
    if (m_size > 0xFFFFFFFFull) Fail("the file is larger than its 32-bit size field can say");
    m_file.size = static_cast<uint32_t>(m_size);
    size_t offset = 0;
    bool priorityOpen = false;
    uint32_t priority = 0;
    while (offset < m_size) {
        if (m_size - offset < 8) Fail("a block frame is cut off at offset " + std::to_string(offset));
        W3dBlockInfo block;
        block.offset = static_cast<uint32_t>(offset);
        block.type = LittleU32(m_data + offset);
        block.size = LittleU32(m_data + offset + 4);
        const std::string where = "block at offset " + std::to_string(offset) + " (type " + Hex(block.type) + "): ";
        const uint32_t padding = (4 - block.size % 4) % 4;
        if (static_cast<uint64_t>(block.size) + padding > m_size - offset - 8)
            Fail(where + "its data runs past the end of the file");
        const uint8_t* data = m_data + offset + 8;
        for (uint32_t i = 0; i < padding; ++i)
            if (data[block.size + i] != 0) Fail(where + "its padding is not zero");
        if (!IsKnownType(block.type)) Fail(where + "not a block type of this format");
        if (offset == 0) {
            if (block.type != W3D_BLOCK_FILE_HEADER || block.size != 8) Fail(where + "the file does not begin with its header");
            if (LittleU32(data) != kW3dFileVersion) Fail(where + "version " + std::to_string(LittleU32(data)) + ", not 17");
            if (LittleU32(data + 4) != m_size)
                Fail(where + "the header gives the file size " + std::to_string(LittleU32(data + 4)) + ", but it has " +
                     std::to_string(m_size) + " bytes");
        } else if (block.type == W3D_BLOCK_FILE_HEADER) {
            Fail(where + "a second file header");
        } else if (block.type == W3D_BLOCK_PRIORITY) {
            if (block.size != 4) Fail(where + "a priority change holds 4 bytes");
            const uint32_t next = LittleU32(data);
            if (priorityOpen && next <= priority)
                Fail(where + "priority " + std::to_string(next) + " after " + std::to_string(priority));
            priority = next;
            priorityOpen = true;
            m_file.priorities.push_back(next);
        } else {
            if (!priorityOpen) Fail(where + "a block before the first priority change");
            block.priority = priority;
            try {
                ReadBlock(block, data);
            } catch (const ReadError& e) {
                Fail(where + e.what());
            }
        }
        m_file.blocks.push_back(block);
        offset += 8 + static_cast<size_t>(block.size) + padding;
    }
    CrossCheck();
}

template <class R>
std::string Reader::ReadOther(Payload& p, uint32_t type, R record) {
    p.Record(record);
    W3dOtherBlock other;
    other.type = type;
    other.name = record.name;
    if constexpr (requires { record.chainIndex; }) other.chainIndex = record.chainIndex;
    m_file.others.push_back(other);
    return record.name;
}

template <class R>
R& Reader::ReadInto(Payload& p, std::vector<R>& list) {
    R record;
    p.Record(record);
    list.push_back(std::move(record));
    return list.back();
}

void Reader::ReadBlock(const W3dBlockInfo& block, const uint8_t* data) {
    Payload p(data, block.size);
    switch (block.type) {
        case W3D_BLOCK_LANGUAGE: {
            W3dLanguageRecord language;
            language.kind = p.U8();
            uint16_t value = 0;
            p.stream()->ReadU16(&value);
            language.value = value;
            m_file.languages.push_back(language);
            break;
        }
        case W3D_BLOCK_GROUP_NODE:
            m_nodeNames.insert(ReadInto(p, m_file.groups).name);
            break;
        case W3D_BLOCK_LIGHT_NODE:
            m_nodeNames.insert(ReadInto(p, m_file.lights).head.name);
            break;
        case W3D_BLOCK_MODEL_NODE:
            m_nodeNames.insert(ReadInto(p, m_file.models).head.name);
            break;
        case W3D_BLOCK_VIEW_NODE:
            m_nodeNames.insert(ReadInto(p, m_file.views).head.name);
            break;
        case W3D_BLOCK_LIGHT_RESOURCE:
            ReadInto(p, m_file.lightResources);
            break;
        case W3D_BLOCK_MATERIAL:
            ReadInto(p, m_file.materials);
            break;
        case W3D_BLOCK_SHADER_LIT_TEXTURE:
            m_shaderNames.insert(ReadInto(p, m_file.litTextureShaders).name);
            break;
        // The other shader kinds: every shader's name can be named by a model or a style.
        case W3D_BLOCK_SHADER_PAINTER:
            m_shaderNames.insert(ReadOther(p, block.type, W3dShaderRecord<W3dPainterShaderSettings>{}));
            break;
        case W3D_BLOCK_SHADER_ENGRAVER:
            m_shaderNames.insert(ReadOther(p, block.type, W3dShaderRecord<W3dEngraverShaderSettings>{}));
            break;
        case W3D_BLOCK_SHADER_NEWSPRINT:
            m_shaderNames.insert(ReadOther(p, block.type, W3dShaderRecord<W3dNewsprintShaderSettings>{}));
            break;
        case W3D_BLOCK_SHADER_PARTICLE:
            m_shaderNames.insert(ReadOther(p, block.type, W3dShaderRecord<W3dParticleShaderSettings>{}));
            break;
        case W3D_BLOCK_SHADER_INKER:
            m_shaderNames.insert(ReadOther(p, block.type, W3dShaderRecord<W3dInkerShaderSettings>{}));
            break;
        case W3D_BLOCK_TEXTURE_DECLARATION: {
            W3dTextureDeclarationRecord declaration;
            p.Record(declaration);
            if (declaration.version != kW3dTextureDeclarationVersion) Fail("texture declaration version is not 7");
            if (declaration.format != 1 && declaration.format != 3 && declaration.format != 4)
                Fail("pixel format " + std::to_string(declaration.format) + " is none of 1, 3 and 4");
            if (m_file.textures.count(declaration.name)) Fail("texture " + Quoted(declaration.name) + " declared twice");
            m_file.textures[declaration.name].declaration = declaration;
            m_file.textureOrder.push_back(declaration.name);
            break;
        }
        case W3D_BLOCK_TEXTURE_DATA:
            ReadTextureData(p);
            return;  // its payload ends in image bytes, consumed there
        case W3D_BLOCK_MODEL_DECLARATION: {
            W3dModelDeclarationRecord declaration;
            p.Record(declaration);
            if (m_file.modelResources.count(declaration.name))
                Fail("model resource " + Quoted(declaration.name) + " declared twice");
            for (const W3dMeshDeclaration& mesh : declaration.meshes)
                if (mesh.faceUpdates > 0 && mesh.resolutionChanges == 0)
                    Fail("a mesh has face updates but no resolution change");
            m_file.modelResources[declaration.name].declaration = declaration;
            break;
        }
        case W3D_BLOCK_RESOLUTION_MAP:
            ReadResolutionMap(p);
            break;
        case W3D_BLOCK_NEIGHBOUR_UPDATES:
            ReadNeighbourUpdates(p);
            break;
        case W3D_BLOCK_PROGRESSIVE_GEOMETRY:
            ReadGeometry(p, block);
            break;
        case W3D_BLOCK_SKELETON: {
            W3dSkeletonRecord skeleton;
            const std::string name = [&] {
                // The name comes first; the mesh count is the model's.
                W3dFieldReader peek(p.stream(), p.size());
                std::string text;
                peek.Text(text);
                return text;
            }();
            W3dDecodedModel& model = ModelNamed(name, "a skeleton");
            skeleton.name = name;
            W3dFieldReader reader(p.stream(), p.size());
            {
                uint32_t count = 0;
                reader.U32(count);
                if (!reader.List(skeleton.settings.bones, count)) Fail("its bones run past the end of the block");
                for (W3dBone& bone : skeleton.settings.bones) bone.Fields(reader);
                const uint32_t meshes = static_cast<uint32_t>(model.declaration.meshes.size());
                if (!reader.List(skeleton.settings.meshValues, meshes)) Fail("it is cut short");
                for (uint32_t& value : skeleton.settings.meshValues) reader.U32(value);
                if (!reader.ok()) Fail("its fields run past the end of the block");
            }
            model.hasSkeleton = true;
            m_file.others.push_back({block.type, name, 0});
            break;
        }
        case W3D_BLOCK_MOTION:
            ReadMotion(p);
            break;
        case W3D_BLOCK_MODIFIER_PARAM_GENERATOR:
            ReadOther(p, block.type, W3dModifierParamRecord<W3dGeneratorParamSettings>{});
            break;
        case W3D_BLOCK_MODIFIER_PARAM_PHYSICS:
            ReadOther(p, block.type, W3dModifierParamRecord<W3dPhysicsParamSettings>{});
            break;
        case W3D_BLOCK_MODIFIER_PARAM_SKELETON:
            ReadOther(p, block.type, W3dModifierParamRecord<W3dSkeletonParamSettings>{});
            break;
        case W3D_BLOCK_MESH_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dAuthorMeshSettings, true>{});
            break;
        case W3D_BLOCK_PLANE_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dPlaneGeneratorSettings, true>{});
            break;
        case W3D_BLOCK_BOX_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dBoxGeneratorSettings, true>{});
            break;
        case W3D_BLOCK_SPHERE_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dSphereGeneratorSettings, true>{});
            break;
        case W3D_BLOCK_CYLINDER_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dCylinderGeneratorSettings, true>{});
            break;
        case W3D_BLOCK_SETTINGS_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dSettingsGeneratorSettings, true>{});
            break;
        case W3D_BLOCK_GLYPH_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dGlyphGeneratorSettings, true>{});
            break;
        case W3D_BLOCK_UV_GENERATOR:
            ReadOther(p, block.type, W3dChainRecord<W3dUVGeneratorSettings, false>{});
            break;
        case W3D_BLOCK_SUBDIVISION:
            ReadOther(p, block.type, W3dChainRecord<W3dSubdivisionSettings, false>{});
            break;
        case W3D_BLOCK_INKER:
            ReadOther(p, block.type, W3dChainRecord<W3dInkerModifierSettings, false>{});
            break;
        case W3D_BLOCK_PHYSICS:
            ReadOther(p, block.type, W3dChainRecord<W3dPhysicsModifierSettings, false>{});
            break;
        case W3D_BLOCK_DEFORM:
            ReadOther(p, block.type, W3dChainRecord<W3dDeformModifierSettings, false>{});
            break;
        default:
            Fail("not a block type of this format");
    }
    p.Finish();
}

void Reader::ReadTextureData(Payload& p) {
    const std::string name = p.Text();
    const uint8_t kind = p.U8();
    const auto found = m_file.textures.find(name);
    if (found == m_file.textures.end()) Fail("image data of texture " + Quoted(name) + " before its declaration");
    W3dDecodedTexture& texture = found->second;
    const W3dTextureDeclarationRecord& d = texture.declaration;
    const uint64_t pixels = uint64_t{d.width} * d.height;
    if (pixels > kMaxTexturePixels) Fail("texture " + Quoted(name) + " is too large to check");
    // The header is plain: its size is the name's bytes plus 3 (or 15 with the zlib fields).
    const size_t header = 3 + name.size();
    if (header > p.size()) Fail("its header runs past the end of the block");
    if (kind == W3D_TEXTURE_JPEG) {
        if (d.format == 1) Fail("a grey texture has no JPEG data");
        if (texture.hasColour) Fail("texture " + Quoted(name) + " has two JPEG blocks");
        if (texture.hasChannel) Fail("the JPEG block of " + Quoted(name) + " follows its zlib block");
        const size_t bytes = p.size() - header;
        if (!W3dDecodeJpeg(p.bytes() + header, bytes, d.width, d.height, &texture.colour))
            Fail("the JPEG data of " + Quoted(name) + " does not decode to a " + std::to_string(d.width) + " x " +
                 std::to_string(d.height) + " colour picture");
        texture.hasColour = true;
        texture.jpegBytes = static_cast<uint32_t>(bytes);
        return;
    }
    if (kind != W3D_TEXTURE_ZLIB) Fail("texture data of kind " + std::to_string(kind) + ", which this format does not write");
    if (d.format == 3) Fail("an RGB texture has no zlib data");
    if (texture.hasChannel) Fail("texture " + Quoted(name) + " has two zlib blocks");
    if (d.format == 4 && !texture.hasColour) Fail("the zlib block of " + Quoted(name) + " comes before its JPEG block");
    if (header + 12 > p.size()) Fail("its header runs past the end of the block");
    const uint32_t width = p.U32(), height = p.U32(), packed = p.U32();
    if (width != d.width || height != d.height) Fail("its size differs from the texture's declaration");
    if (p.size() - (header + 12) != packed) Fail("its packed byte count is not the bytes that follow");
    texture.channel.assign(static_cast<size_t>(pixels), 0);
    uLongf unpacked = static_cast<uLongf>(pixels);
    const int rc = uncompress(texture.channel.data(), &unpacked, p.bytes() + header + 12, packed);
    if (rc != Z_OK || unpacked != pixels)
        Fail("its zlib data does not unpack to " + std::to_string(pixels) + " bytes");
    // The channel is packed bottom row first; the JPEG, and so the decoded pictures, top row first.
    for (uint32_t top = 0, bottom = d.height ? d.height - 1 : 0; top < bottom; ++top, --bottom)
        std::swap_ranges(texture.channel.begin() + size_t{top} * d.width, texture.channel.begin() + size_t{top + 1} * d.width,
                         texture.channel.begin() + size_t{bottom} * d.width);
    texture.hasChannel = true;
    texture.packedBytes = packed;
}

void Reader::ReadResolutionMap(Payload& p) {
    const std::string name = p.Text();
    W3dDecodedModel& model = ModelNamed(name, "a resolution map");
    if (!model.resolutionMap.empty() || m_replays.count(name)) Fail("a second resolution map of " + Quoted(name));
    uint64_t total = 0;
    for (const W3dMeshDeclaration& mesh : model.declaration.meshes) total += mesh.resolutionChanges;
    p.Expect(total);
    std::vector<MeshReplay> replays;
    for (const W3dMeshDeclaration& mesh : model.declaration.meshes) {
        std::vector<uint32_t> steps;
        uint32_t step = 0;
        for (uint32_t i = 0; i < mesh.resolutionChanges; ++i) {
            const uint32_t delta = p.C32(1);
            if (delta > UINT32_MAX - step) Fail("resolution steps wrap around");
            step += delta;
            if (step >= model.declaration.resolutionSteps) Fail("a change at a step beyond the model's steps");
            steps.push_back(step);
        }
        model.resolutionMap.push_back(std::move(steps));
        MeshReplay replay;
        replay.declaration = mesh;
        replay.layers = IFXVertexTextureLayers(mesh.attributes);
        replays.push_back(replay);
        W3dDecodedMesh decoded;
        decoded.attributes = mesh.attributes;
        model.meshes.push_back(std::move(decoded));
    }
    if (p.U32() != 0) Fail("it does not end with 0");
    m_replays[name] = std::move(replays);
}

void Reader::ReadNeighbourUpdates(Payload& p) {
    const std::string name = p.Text();
    W3dDecodedModel& model = ModelNamed(name, "neighbour updates");
    if (!(model.declaration.attributes & W3D_MODEL_FACE_ADJACENCY)) Fail("neighbour updates of a model without adjacency");
    if (model.hasNeighbourUpdates) Fail("a second neighbour-update block of " + Quoted(name));
    const uint32_t steps = p.U32();
    if (steps != model.declaration.resolutionSteps) Fail("its step count differs from the declaration's");
    p.Expect(steps);
    for (uint32_t k = 0; k < steps; ++k) {
        const uint32_t count = p.C32(1);
        p.Expect(uint64_t{count} * 6);
        std::vector<W3dNeighbourUpdate> updates(count);
        for (W3dNeighbourUpdate& u : updates) {
            u.values[0] = p.C32(2);
            u.values[1] = p.U32();
            u.values[2] = p.C32(3);
            u.values[3] = p.C32(4);
            u.values[4] = p.U32();
            u.values[5] = p.C32(5);
        }
        model.neighbourUpdates.push_back(std::move(updates));
    }
    if (p.U32() != 0) Fail("it does not end with 0");
    model.hasNeighbourUpdates = true;
}

void Reader::ReadGeometry(Payload& p, const W3dBlockInfo& block) {
    const std::string name = p.Text();
    W3dDecodedModel& model = ModelNamed(name, "progressive geometry");
    const auto replay = m_replays.find(name);
    if (replay == m_replays.end()) Fail("progressive geometry of " + Quoted(name) + " before its resolution map");
    if ((model.declaration.attributes & W3D_MODEL_FACE_ADJACENCY) && !model.hasNeighbourUpdates)
        Fail("progressive geometry of " + Quoted(name) + " before its neighbour updates");
    const uint32_t index = static_cast<uint32_t>(model.blockSteps.size()) + 1;
    const uint32_t full = model.declaration.resolutionSteps;
    if (model.stepsDecoded >= full && index > 1) Fail("a progressive block after the last step");
    const uint32_t count = p.U32();
    const uint32_t expected = std::min(W3dProgressiveBlockLimit(index), full - model.stepsDecoded);
    if (count != expected)
        Fail("block " + std::to_string(index) + " carries " + std::to_string(count) + " steps, not " +
             std::to_string(expected));
    const uint64_t priority = model.blockPriorities.empty()
                                  ? block.priority
                                  : std::min<uint64_t>(uint64_t{index} * model.blockPriorities[0], 0xFFFFFFFFu);
    if (block.priority != priority)
        Fail("block " + std::to_string(index) + " stands at priority " + std::to_string(block.priority) + ", not " +
             std::to_string(priority));
    std::vector<MeshReplay>& meshes = replay->second;
    const bool adjacency = model.declaration.attributes & W3D_MODEL_FACE_ADJACENCY;
    for (uint32_t i = 0; i < count; ++i, ++model.stepsDecoded) {
        const uint32_t step = model.stepsDecoded;
        for (MeshReplay& mesh : meshes) mesh.stepStart = mesh.faceCount;
        if (adjacency) m_present = Rings(model, true);
        for (uint32_t j = 0; j < meshes.size(); ++j) {
            const std::vector<uint32_t>& changes = model.resolutionMap[j];
            while (meshes[j].nextChange < changes.size() && changes[meshes[j].nextChange] <= step)
                ReadMeshChange(p, model, j);
        }
        if (adjacency) AdvanceNeighbours(p, model, step);
    }
    if (p.U32() != 0) Fail("it does not end with 0");
    model.blockSteps.push_back(count);
    model.blockPriorities.push_back(block.priority);
}

void Reader::ReadMeshChange(Payload& p, W3dDecodedModel& model, uint32_t j) {
    MeshReplay& r = m_replays[model.declaration.name][j];
    W3dDecodedMesh& mesh = model.meshes[j];
    const W3dQuantisation& steps = model.declaration.steps;
    const bool positions = r.declaration.attributes & IFX_VERTEX_POSITION;
    const bool normals = r.declaration.attributes & IFX_VERTEX_NORMAL;
    const bool adjacency = model.declaration.attributes & W3D_MODEL_FACE_ADJACENCY;

    const uint32_t added = p.C32(1), entryCount = p.C32(3), facesAdded = p.C32(2);
    const uint32_t firstNew = mesh.vertexCount, faceStart = r.faceCount;
    if (uint64_t{firstNew} + added > r.declaration.vertexCapacity) Fail("more vertices than the mesh declares");
    if (uint64_t{faceStart} + facesAdded > r.declaration.faceCapacity) Fail("more faces than the mesh declares");
    if (uint64_t{r.entriesRead} + entryCount > r.declaration.faceUpdates) Fail("more face updates than the mesh declares");
    p.Expect(uint64_t{added} * 4 + uint64_t{entryCount} * 4 + uint64_t{facesAdded} * 6);

    // The faces the step's updates touch, ascending and distinct.
    const uint32_t listLength = p.C32(4);
    if (listLength > entryCount) Fail("more listed faces than face updates");
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < listLength; ++i) {
        uint32_t face;
        if (i == 0) {
            face = p.C32(1024 + faceStart);
        } else {
            const uint32_t delta = p.C32(1024 + faceStart - list.back());
            if (delta == 0 || delta > UINT32_MAX - list.back()) Fail("the listed faces do not rise");
            face = list.back() + delta;
        }
        if (face >= r.declaration.faceCapacity) Fail("a listed face beyond the mesh");
        list.push_back(face);
    }
    // A corner that predicts: of a listed face the mesh held before the step.
    const auto corner = [&](uint32_t place, uint32_t c) -> uint32_t {
        if (place >= list.size() || list[place] >= faceStart || c > 2) Fail("a prediction from a face that is not there");
        const uint32_t vertex = mesh.faces[static_cast<size_t>(list[place]) * 3 + c];
        if (vertex >= firstNew) Fail("a prediction from a vertex that is not there");
        return vertex;
    };

    for (uint32_t v = 0; v < added; ++v) {
        if (positions) {
            float prediction[3] = {0, 0, 0};
            const uint8_t c = p.C8(6);
            if (c != 4) {
                const uint32_t vertex = corner(p.C32(5), c);
                std::copy(&mesh.positions[vertex * size_t{3}], &mesh.positions[vertex * size_t{3}] + 3, prediction);
            }
            const uint8_t signs = p.C8(7);
            for (int k = 0; k < 3; ++k)
                mesh.positions.push_back(W3dDequantise(prediction[k], signs & (1u << k), p.C32(8), steps.position));
        }
        if (normals) {
            float prediction[3] = {0, 0, 1};
            const uint8_t c = p.C8(10);
            if (c != 4) {
                const uint32_t vertex = corner(p.C32(9), c);
                std::copy(&mesh.normals[vertex * size_t{3}], &mesh.normals[vertex * size_t{3}] + 3, prediction);
            }
            W3dNormalCode code;
            code.signs = p.C8(11);
            code.cosine = p.C32(12);
            code.angle = p.C32(W3dNormalAngleContext(code.cosine, steps));
            float normal[3];
            W3dDecodeNormal(prediction, code, steps, normal);
            mesh.normals.insert(mesh.normals.end(), normal, normal + 3);
        }
        for (uint32_t layer = 0; layer < r.layers; ++layer) {
            float prediction[2] = {0.5f, 0.5f};
            const uint8_t c = p.C8(14);
            if (c != 4) {
                const uint32_t vertex = corner(p.C32(15), c);
                const size_t first = static_cast<size_t>(vertex) * r.layers * 2;
                prediction[0] = mesh.textureCoordinates[first];
                prediction[1] = mesh.textureCoordinates[first + 1];
            }
            const uint8_t signs = p.C8(16);
            for (int k = 0; k < 2; ++k)
                mesh.textureCoordinates.push_back(
                    W3dDequantise(prediction[k], signs & (1u << k), p.C32(17), steps.textureCoordinate));
        }
        if (model.hasSkeleton) {
            const uint32_t count = p.C32(18);
            p.Expect(uint64_t{count} * 2);
            std::vector<W3dBoneWeight> weights(count);
            for (uint32_t w = 0; w < count; ++w) {
                weights[w].bone = p.C32(19);
                if (w > 0) weights[w].weight = static_cast<float>(p.C32(20) * static_cast<double>(steps.weight));
            }
            mesh.weights.push_back(std::move(weights));
        }
        ++mesh.vertexCount;
    }

    struct Update {
        uint32_t face, corner, vertex;
    };
    std::vector<Update> updates;
    for (uint32_t e = 0; e < entryCount; ++e) {
        const uint32_t place = p.C32(21);
        if (place >= list.size()) Fail("a face update of a face that is not listed");
        const uint32_t c = p.C8(22);
        if (c > 2) Fail("a face update of corner " + std::to_string(c));
        const uint32_t newRef = p.C32(23);
        uint32_t vertex = 0;
        if (newRef == 0) {
            vertex = p.U32();
        } else {
            if (newRef - 1 >= added) Fail("a face update to a vertex the step does not add");
            vertex = firstNew + newRef - 1;
        }
        if (vertex >= mesh.vertexCount) Fail("a face update to a vertex that is not there");
        const uint32_t holder = p.C8(24);
        if (holder == 3) {
            p.U32();
        } else if (holder > 3 || list[place] >= faceStart) {
            Fail("a face update names a corner that holds no vertex");
        }
        updates.push_back({list[place], c, vertex});
    }

    for (uint32_t f = faceStart; f < faceStart + facesAdded; ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t kind = p.C8(25);
            uint32_t e = 0;
            if (kind == 1) {
                const uint32_t place = p.C32(26);
                if (place >= added) Fail("a corner at a vertex the step does not add");
                e = firstNew + place;
            } else if (kind >= 2 && kind <= 4) {
                const uint32_t base = corner(p.C32(27), kind - 2u);
                const uint32_t gap = p.C32(28);
                if (gap > UINT32_MAX - base) Fail("a corner index wraps around");
                e = base + gap;
            } else if (kind == 0) {
                e = p.U32();
            } else {
                Fail("a corner of kind " + std::to_string(kind));
            }
            if (e >= mesh.vertexCount) Fail("a face corner at a vertex that is not there");
            mesh.faces.push_back(e);
        }
        if (adjacency) {
            W3dDecodedFaceAdjacency record;
            record.extra = p.C8(29);
            for (uint8_t& flag : record.flags) flag = p.C8(30);
            for (W3dDecodedEdge& edge : record.edges) {
                edge.kind = p.C8(31);
                if (edge.kind <= 2) {
                    edge.place = p.C32(34);
                    edge.position = p.C32(35);
                    if (edge.place >= list.size() || edge.position > 4 || list[edge.place] >= faceStart)
                        Fail("an adjacency walk that cannot be taken");
                    // Around the listed face's edges as the adjacency stands before the step.
                    W3dFaceCorner at{j, list[edge.place], edge.kind};
                    for (uint32_t step = 0; step < edge.position; ++step) {
                        at = m_present.Next(at);
                        if (!m_present.Holds(at)) Fail("an adjacency walk leaves the faces that are there");
                    }
                    edge.mesh = at.mesh;
                    edge.face = at.face;
                } else if (edge.kind == 4) {
                    edge.mesh = p.C32(32);
                    edge.face = p.C32(1024 + f);
                } else if (edge.kind == 5) {
                    edge.mesh = p.C32(32);
                    const uint32_t gap = p.C32(33);
                    if (gap > UINT32_MAX - f) Fail("a neighbour index wraps around");
                    edge.face = f + gap;
                } else {
                    const uint32_t place = edge.kind - 6u;
                    if (place >= list.size()) Fail("a neighbour after a face that is not listed");
                    edge.mesh = p.C32(32);
                    const uint32_t gap = p.C32(36);
                    if (gap > UINT32_MAX - list[place]) Fail("a neighbour index wraps around");
                    edge.face = list[place] + gap;
                }
                if (edge.kind > 2 && edge.mesh >= model.declaration.meshes.size()) Fail("a neighbour in no mesh");
            }
            mesh.adjacency.push_back(record);
            IFXFaceRecord links{};
            for (int e = 0; e < 3; ++e) {
                links.mesh[e] = record.edges[e].mesh;
                links.face[e] = record.edges[e].face;
                links.flags[e] = record.flags[e];
            }
            links.extra = record.extra;
            r.newRecords.push_back(links);
        }
        ++r.faceCount;
    }
    for (const Update& u : updates) {
        if (u.face >= r.faceCount) Fail("a face update of a face that is not there");
        mesh.faces[static_cast<size_t>(u.face) * 3 + u.corner] = u.vertex;
    }
    r.entriesRead += entryCount;
    ++r.nextChange;
}

W3dNeighbourRings Reader::Rings(W3dDecodedModel& model, bool beforeStep) {
    const std::vector<MeshReplay>& replays = m_replays[model.declaration.name];
    std::vector<std::span<IFXFaceRecord>> meshes;
    for (uint32_t j = 0; j < model.meshes.size(); ++j) {
        std::vector<IFXFaceRecord>& records = model.meshes[j].neighbours;
        meshes.emplace_back(records.data(), beforeStep ? replays[j].stepStart : records.size());
    }
    return W3dNeighbourRings(std::move(meshes));
}

void Reader::AdvanceNeighbours(Payload& p, W3dDecodedModel& model, uint32_t step) {
    std::vector<MeshReplay>& replays = m_replays[model.declaration.name];
    for (uint32_t j = 0; j < replays.size(); ++j) {
        std::vector<IFXFaceRecord>& records = model.meshes[j].neighbours;
        records.insert(records.end(), replays[j].newRecords.begin(), replays[j].newRecords.end());
        replays[j].newRecords.clear();
    }
    W3dNeighbourRings rings = Rings(model, false);
    // The rings a step joins are those of faces that were there before it.
    const auto before = [&](const W3dFaceCorner& c) {
        return c.mesh < replays.size() && c.face < replays[c.mesh].stepStart && c.corner < 3;
    };
    for (const W3dNeighbourUpdate& u : model.neighbourUpdates[step]) {
        const W3dFaceCorner a{u.values[0], u.values[1], u.values[2]}, b{u.values[3], u.values[4], u.values[5]};
        if (!before(a) || !before(b))
            Fail("a neighbour update of step " + std::to_string(step) + " names a face corner that is not there");
        rings.Swap(a, b);
    }
    for (uint32_t j = static_cast<uint32_t>(replays.size()); j-- > 0;)
        for (uint32_t f = replays[j].stepStart; f < replays[j].faceCount; ++f) {
            const uint8_t flags = model.meshes[j].neighbours[f].extra;
            if ((flags & W3D_FACE_PIVOT) == W3D_FACE_PIVOT) continue;
            if (!rings.Relink(j, f, flags & W3D_FACE_PIVOT, flags & W3D_FACE_DUPLICATE))
                Fail("face " + std::to_string(f) + " of mesh " + std::to_string(j) + " cannot rejoin its edge rings");
        }
    p.Charge(rings.Steps());
}

void Reader::CheckNeighbours(const std::string& name, W3dDecodedModel& model) {
    const std::string what = "the face adjacency of model resource " + Quoted(name);
    W3dNeighbourRings rings = Rings(model, false);
    // Every corner links to a corner of a face that is there, and every corner is linked to by
    // exactly one: the links make closed rings.
    std::vector<std::vector<uint8_t>> incoming(model.meshes.size());
    for (uint32_t m = 0; m < model.meshes.size(); ++m) incoming[m].assign(model.meshes[m].neighbours.size() * 3, 0);
    const float tolerance = model.declaration.steps.position;
    for (uint32_t m = 0; m < model.meshes.size(); ++m) {
        const W3dDecodedMesh& mesh = model.meshes[m];
        for (uint32_t f = 0; f < mesh.neighbours.size(); ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const W3dFaceCorner next = rings.Next({m, f, k});
                if (!rings.Holds(next))
                    Fail(what + " links face " + std::to_string(f) + " to a face that is not there");
                uint8_t& count = incoming[next.mesh][size_t{next.face} * 3 + next.corner];
                count = static_cast<uint8_t>(std::min(count + 1, 2));
                // Faces on one ring share its edge: the same two points, as far as each was
                // quantised on its own.
                const W3dDecodedMesh& other = model.meshes[next.mesh];
                if (mesh.positions.empty() || other.positions.empty()) continue;
                const auto point = [](const W3dDecodedMesh& d, uint32_t face, uint32_t corner) {
                    return &d.positions[size_t{d.faces[size_t{face} * 3 + corner]} * 3];
                };
                const auto same = [&](const float* a, const float* b) {
                    for (int i = 0; i < 3; ++i)
                        if (!(std::fabs(a[i] - b[i]) <=
                              tolerance * 1.001f + 1e-6f * std::max(std::fabs(a[i]), std::fabs(b[i]))))
                            return false;
                    return true;
                };
                const float *a = point(mesh, f, IFXNextCorner(k)), *b = point(mesh, f, IFXPreviousCorner(k));
                const float *c = point(other, next.face, IFXNextCorner(next.corner)),
                            *d = point(other, next.face, IFXPreviousCorner(next.corner));
                if (!((same(a, c) && same(b, d)) || (same(a, d) && same(b, c))))
                    Fail(what + " puts face " + std::to_string(f) + " of mesh " + std::to_string(m) + " and face " +
                         std::to_string(next.face) + " of mesh " + std::to_string(next.mesh) +
                         " on one edge they do not share");
            }
    }
    for (const std::vector<uint8_t>& counts : incoming)
        if (std::any_of(counts.begin(), counts.end(), [](uint8_t n) { return n != 1; }))
            Fail(what + " is not a set of closed rings");
}

void Reader::ReadMotion(Payload& p) {
    W3dDecodedMotion motion;
    motion.name = p.Text();
    const uint32_t trackCount = p.U32();
    if (p.F32() != 0.0030003001f) Fail("its time step is not 1/333.3");
    motion.rotationStep = p.F32();
    p.Expect(trackCount);
    const float timeStep = 0.0030003001f;
    for (uint32_t t = 0; t < trackCount; ++t) {
        W3dMotionTrack track;
        track.name = p.Text();
        const uint32_t n = p.U32();
        const float displacementStep = p.F32(), scaleStep = p.F32();
        p.Expect(uint64_t{n} * 10);
        W3dKeyFrame previous;
        previous.time = 0;
        for (uint32_t k = 0; k < n; ++k) {
            W3dKeyFrame key;
            if (k == 0 || k == n - 1) {
                key.time = static_cast<float>(static_cast<double>(previous.time) + p.F32());
            } else {
                const bool negative = p.C8(1) != 0;
                key.time = W3dDequantise(previous.time, negative, p.C32(2), timeStep);
            }
            if (k == 0) {
                for (float& v : key.displacement) v = p.F32();
                for (float& v : key.rotation) v = p.F32();
                for (float& v : key.scale) v = p.F32();
            } else {
                uint8_t signs = p.C8(3);
                for (int i = 0; i < 3; ++i)
                    key.displacement[i] = W3dDequantise(previous.displacement[i], signs & (1u << i), p.C32(4), displacementStep);
                signs = p.C8(5);
                float delta[4];
                for (int c = 1; c < 4; ++c) delta[c] = W3dDequantise(0.0f, signs & (1u << c), p.C32(6), motion.rotationStep);
                delta[0] = W3dQuaternionScalar(delta[1], delta[2], delta[3], signs & 1);
                W3dApplyRotation(previous.rotation, delta, key.rotation);
                signs = p.C8(7);
                for (int i = 0; i < 3; ++i)
                    key.scale[i] = W3dDequantise(previous.scale[i], signs & (1u << i), p.C32(8), scaleStep);
            }
            track.keys.push_back(key);
            previous = key;
        }
        motion.tracks.push_back(std::move(track));
    }
    if (p.U32() != 0) Fail("it does not end with 0");
    m_file.motions.push_back(std::move(motion));
}

void Reader::CrossCheck() {
    const auto require = [](bool ok, const std::string& what) {
        if (!ok) Fail(what);
    };
    std::set<std::string> lights, materials;
    for (const W3dLightResourceRecord& l : m_file.lightResources) lights.insert(l.name);
    for (const W3dMaterialRecord& m : m_file.materials) materials.insert(m.name);
    // Names the default entries of the palettes carry; no file holds their blocks.
    const auto named = [](const std::set<std::string>& names, const std::string& name, const char* fallback) {
        return names.count(name) || name == fallback;
    };
    const auto parentKnown = [&](const W3dNodeHead& head) {
        require(head.parent.empty() || named(m_nodeNames, head.parent, "World"),
                "node " + Quoted(head.name) + " has the parent " + Quoted(head.parent) + ", which is no node of the file");
    };
    for (const W3dNodeHead& g : m_file.groups) parentKnown(g);
    for (const W3dViewNodeRecord& v : m_file.views) parentKnown(v.head);
    for (const W3dLightNodeRecord& l : m_file.lights) {
        parentKnown(l.head);
        require(named(lights, l.resource, "DefaultLight"),
                "light " + Quoted(l.head.name) + " names the light resource " + Quoted(l.resource) + ", which is not in the file");
    }
    for (const W3dModelNodeRecord& m : m_file.models) {
        parentKnown(m.head);
        require(named(m_shaderNames, m.shader, "DefaultShader"),
                "model " + Quoted(m.head.name) + " names the shader " + Quoted(m.shader) + ", which is not in the file");
        if (m.resource.empty() || m.resource == "DefaultModel") continue;
        const auto resource = m_file.modelResources.find(m.resource);
        require(resource != m_file.modelResources.end(),
                "model " + Quoted(m.head.name) + " names the resource " + Quoted(m.resource) + ", which is not in the file");
        const auto& styles = resource->second.declaration.styles;
        require(std::any_of(styles.begin(), styles.end(), [&](const W3dStyleRecord& s) { return s.name == m.style; }),
                "model " + Quoted(m.head.name) + " uses the style " + Quoted(m.style) + ", which its resource does not have");
    }
    for (const W3dLitTextureShaderRecord& s : m_file.litTextureShaders) {
        if (s.attributes & 1)
            require(named(materials, s.material, "DefaultMaterial"),
                    "shader " + Quoted(s.name) + " names the material " + Quoted(s.material) + ", which is not in the file");
        for (const W3dShaderLayerRecord& layer : s.layers)
            require(m_file.textures.count(layer.texture) || layer.texture == "DefaultTexture",
                    "shader " + Quoted(s.name) + " names the texture " + Quoted(layer.texture) + ", which is not in the file");
    }
    for (const auto& [name, texture] : m_file.textures) {
        const uint8_t format = texture.declaration.format;
        require(texture.hasColour == (format != 1) && texture.hasChannel == (format != 3),
                "texture " + Quoted(name) + " lacks image data for its pixel format");
    }
    for (auto& [name, model] : m_file.modelResources) {
        for (const W3dStyleRecord& style : model.declaration.styles)
            for (const std::string& shader : style.shaders)
                require(named(m_shaderNames, shader, "DefaultShader"),
                        "model resource " + Quoted(name) + " uses the shader " + Quoted(shader) + ", which is not in the file");
        require(!model.blockSteps.empty(), "model resource " + Quoted(name) + " has no progressive geometry");
        require(model.stepsDecoded == model.declaration.resolutionSteps,
                "model resource " + Quoted(name) + " carries fewer steps than it declares");
        const auto& replays = m_replays.at(name);
        for (uint32_t j = 0; j < replays.size(); ++j)
            require(replays[j].nextChange == model.resolutionMap[j].size() &&
                        replays[j].entriesRead == replays[j].declaration.faceUpdates,
                    "a mesh of model resource " + Quoted(name) + " misses changes it declares");
        if (model.declaration.attributes & W3D_MODEL_FACE_ADJACENCY) CheckNeighbours(name, model);
    }
}

}  // namespace

namespace {
struct JpegFailure {};
}  // namespace

bool W3dDecodeJpeg(const uint8_t* data, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>* rgb) {
    struct Errors : jpeg_error_mgr {
        Errors() {
            jpeg_std_error(this);
            error_exit = [](j_common_ptr) { throw JpegFailure(); };
            output_message = [](j_common_ptr) {};
            emit_message = [](j_common_ptr cinfo, int level) {
                // A stream that ends early would otherwise decode as grey with only a warning.
                if (level < 0) throw JpegFailure();
                (void)cinfo;
            };
        }
    };
    struct Decompressor {
        Errors errors;
        jpeg_decompress_struct info{};
        Decompressor() {
            info.err = &errors;
            jpeg_create_decompress(&info);
        }
        ~Decompressor() { jpeg_destroy_decompress(&info); }
    };
    try {
        Decompressor d;
        jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
        if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
        if (d.info.image_width != width || d.info.image_height != height) return false;
        d.info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d.info);
        if (d.info.output_components != 3) return false;
        const size_t row = static_cast<size_t>(width) * 3;
        rgb->assign(row * height, 0);
        while (d.info.output_scanline < d.info.output_height) {
            JSAMPROW line = rgb->data() + row * d.info.output_scanline;
            jpeg_read_scanlines(&d.info, &line, 1);
        }
        jpeg_finish_decompress(&d.info);
    } catch (const JpegFailure&) {
        return false;
    }
    return true;
}


bool W3dReadFile(const uint8_t* data, size_t size, W3dFile* out, std::string* error) {
    *out = W3dFile{};
    try {
        Reader reader(data, size, out);
        reader.Run();
    } catch (const ReadError& e) {
        if (error) *error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return false;
    }
    return true;
}

std::string W3dDescribeFile(const W3dFile& file) {
    std::ostringstream out;
    out << "file of " << file.size << " bytes, " << file.blocks.size() << " blocks\n";
    for (const W3dBlockInfo& b : file.blocks)
        out << "  " << Hex(b.type) << " at " << b.offset << ", " << b.size << " bytes, priority " << b.priority << "\n";
    for (const W3dLanguageRecord& l : file.languages)
        out << "language " << int{l.kind} << " " << Hex(l.value) << "\n";
    for (const W3dNodeHead& g : file.groups) out << "group " << Quoted(g.name) << " in " << Quoted(g.parent) << "\n";
    for (const W3dLightNodeRecord& l : file.lights)
        out << "light " << Quoted(l.head.name) << " in " << Quoted(l.head.parent) << ", resource " << Quoted(l.resource)
            << "\n";
    for (const W3dModelNodeRecord& m : file.models)
        out << "model " << Quoted(m.head.name) << " in " << Quoted(m.head.parent) << ", resource " << Quoted(m.resource)
            << ", style " << Quoted(m.style) << ", shader " << Quoted(m.shader) << "\n";
    for (const W3dViewNodeRecord& v : file.views) out << "view " << Quoted(v.head.name) << "\n";
    for (const W3dLightResourceRecord& l : file.lightResources)
        out << "light resource " << Quoted(l.name) << ", type " << int{l.type} << ", colour " << l.colour[0] << " "
            << l.colour[1] << " " << l.colour[2] << "\n";
    for (const W3dMaterialRecord& m : file.materials)
        out << "material " << Quoted(m.name) << ", attributes " << Hex(m.attributes) << "\n";
    for (const W3dLitTextureShaderRecord& s : file.litTextureShaders) {
        out << "lit-texture shader " << Quoted(s.name) << ", material " << Quoted(s.material);
        for (const W3dShaderLayerRecord& layer : s.layers) out << ", texture " << Quoted(layer.texture);
        out << "\n";
    }
    for (const std::string& name : file.textureOrder) {
        const W3dDecodedTexture& t = file.textures.at(name);
        out << "texture " << Quoted(name) << ", " << t.declaration.width << " x " << t.declaration.height << ", format "
            << int{t.declaration.format};
        if (t.hasColour) out << ", JPEG of " << t.jpegBytes << " bytes";
        if (t.hasChannel) out << ", zlib of " << t.packedBytes << " bytes";
        out << "\n";
    }
    for (const auto& [name, m] : file.modelResources) {
        uint64_t vertices = 0, faces = 0;
        for (const W3dDecodedMesh& mesh : m.meshes) {
            vertices += mesh.vertexCount;
            faces += mesh.faces.size() / 3;
        }
        out << "model resource " << Quoted(name) << ", " << m.meshes.size() << " meshes, " << m.declaration.styles.size()
            << " styles, " << m.stepsDecoded << " steps in " << m.blockSteps.size() << " blocks, " << vertices
            << " vertices, " << faces << " faces";
        if (m.hasNeighbourUpdates) {
            size_t joins = 0;
            for (const auto& step : m.neighbourUpdates) joins += step.size();
            out << ", face adjacency with " << joins << " ring joins";
        }
        out << "\n";
    }
    for (const W3dDecodedMotion& m : file.motions) out << "motion " << Quoted(m.name) << ", " << m.tracks.size() << " tracks\n";
    for (const W3dOtherBlock& o : file.others)
        out << "block " << Hex(o.type) << " " << Quoted(o.name) << ", chain index " << o.chainIndex << "\n";
    return out.str();
}
