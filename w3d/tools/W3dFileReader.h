// The reader and checker of ".w3d" files. It walks the block frame (the header and its size field,
// alignment, zero padding, known types, rising priorities, no trailing bytes), decodes every block
// kind into the scene it describes (nodes, resources, shaders, motions, modifier blocks, texture
// images through libjpeg and zlib, and the progressive geometry of model resources, replayed step
// by step into meshes, their face adjacency stepped along with them), and checks that the blocks
// agree with one another: names refer to blocks of the file, declarations come before their data,
// the progressive blocks carry the step counts and priorities they must, and the face adjacency
// ends as closed rings of faces that share their edge.
//
// The checker is a reader of the format of its own: its bit decoder, block layouts, dequantisation
// and geometry replay share no code with the writer, so that a fault in the writer is not mirrored
// here. It depends on nothing of this system but the C++ library, libjpeg and zlib.
//
// The input is untrusted: every count, size and index is checked before it is used, and a damaged
// file gives a message that names the block's offset and what is wrong with it, instead of a crash
// or an allocation it cannot back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct W3dBlockInfo {
    uint32_t offset = 0;
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t priority = 0;  // of the group the block stands in
};

struct W3dDecodedLanguage {
    uint8_t kind = 0;
    uint16_t value = 0;
};

// The fields every node block begins with.
struct W3dDecodedNode {
    std::string name;
    std::string parent;
    std::string properties;
    float matrix[16] = {};
};

struct W3dDecodedLightNode {
    W3dDecodedNode head;
    std::string resource;
};

struct W3dDecodedModelNode {
    W3dDecodedNode head;
    std::string resource;
    std::string style;
    uint32_t visibility = 0;
    std::string shader;
};

// A view's settings are kept as their 32-bit patterns where their meaning lies with the view.
struct W3dDecodedViewNode {
    W3dDecodedNode head;
    uint32_t modeWord = 0;
    float nearValue = 0, farValue = 0;
    uint32_t value = 0;
    uint32_t pair1[2] = {}, pair2[2] = {};
    uint32_t flagWord = 0;
    uint32_t attribute4000[4] = {}, attribute200[4] = {};
    uint32_t attribute100 = 0, attribute400 = 0;
    std::string nodes[3];
    uint32_t value2 = 0;
    uint32_t quad[4] = {};
    uint32_t last[2] = {};
};

struct W3dDecodedLightResource {
    std::string name;
    uint8_t type = 0;
    uint8_t flags = 0;
    float colour[3] = {};
    float attenuation[3] = {};
    float spotAngle = 0;
    float reserved = 0;
};

// Values of attribute bits that are clear stay 0.
struct W3dDecodedMaterial {
    std::string name;
    uint32_t attributes = 0;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, emissive[4] = {};
    float shininess = 0, opacity = 0, zero = 0, extra = 0;
};

struct W3dDecodedShaderLayer {
    std::string texture;
    float intensity = 0;
    uint8_t function = 0;
    uint8_t source = 0;
    float constant = 0;
    uint8_t mode = 0;
    float transform[16] = {};
    float wrap[16] = {};
    uint8_t repeat = 0;
};

struct W3dDecodedLitTextureShader {
    std::string name;
    uint32_t attributes = 0;
    uint32_t second = 0;
    std::string material;                       // when attribute bit 0 is set
    std::vector<W3dDecodedShaderLayer> layers;  // those whose bit 16 + i is set, ascending
};

struct W3dDecodedTextureDeclaration {
    std::string name;
    uint8_t version = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t format = 0;
};

struct W3dDecodedTexture {
    W3dDecodedTextureDeclaration declaration;
    bool hasColour = false;
    bool hasChannel = false;
    uint32_t jpegBytes = 0;
    uint32_t packedBytes = 0;
    // Decoded pixels, the top row of the picture first: red, green, blue per pixel from the JPEG
    // data, and one byte per pixel from the zlib data (grey, or the alpha of a colour picture).
    std::vector<uint8_t> colour;
    std::vector<uint8_t> channel;
};

struct W3dDecodedMeshDeclaration {
    uint32_t vertexCapacity = 0;
    uint32_t faceCapacity = 0;
    uint32_t faceUpdates = 0;
    uint32_t resolutionChanges = 0;
    float volume = 0;
    uint32_t attributes = 0;
};

struct W3dDecodedStyle {
    std::string name;
    std::vector<std::string> shaders;  // one per mesh
};

// The quantisation steps of a model resource's geometry.
struct W3dDecodedSteps {
    float position = 0;
    float textureCoordinate = 0;
    float normal = 0;
    float normalAngle = 0;
    float weight = 0;
};

struct W3dDecodedModelDeclaration {
    std::string name;
    uint32_t attributes = 0;  // 2: the meshes carry a face adjacency
    std::vector<W3dDecodedMeshDeclaration> meshes;
    std::vector<W3dDecodedStyle> styles;
    float sphere[4] = {};
    float resourceValue = 0;
    W3dDecodedSteps steps;
    uint32_t resolutionSteps = 0;
};

// Two face corners whose edge rings a step joins: mesh, face and corner of each.
struct W3dDecodedJoin {
    uint32_t values[6] = {};
};

// An edge of a face's adjacency record as the file gives it. Kinds 4, 5 and 6 and above name the
// neighbour (mesh, face); kinds 0 to 2 name it by a walk around a listed face (place, position),
// which the reader takes through the adjacency as it stands at that step to fill mesh and face.
struct W3dDecodedEdge {
    uint32_t kind = 0;
    uint32_t mesh = 0;
    uint32_t face = 0;
    uint32_t place = 0;
    uint32_t position = 0;
};

struct W3dDecodedFaceAdjacency {
    uint8_t extra = 0;
    uint8_t flags[3] = {};
    W3dDecodedEdge edges[3];
};

// A face's links in the face adjacency: across the edge opposite each corner, the next face
// around that edge (mesh, face, and that face's corner in the low two bits of the flag byte), and
// the face's own flag byte (its pivot corner in bits 0 and 1, 3 for none; bit 2 for a face that
// shares two edges with another the same step removes).
struct W3dDecodedLinks {
    uint32_t mesh[3] = {};
    uint32_t face[3] = {};
    uint8_t flags[3] = {};
    uint8_t extra = 0;

    bool operator==(const W3dDecodedLinks&) const = default;
};

struct W3dDecodedWeight {
    uint32_t bone = 0;
    float weight = 0;
};

// A mesh rebuilt from the progressive geometry at full resolution.
struct W3dDecodedMesh {
    uint32_t attributes = 0;
    uint32_t vertexCount = 0;
    std::vector<float> positions;                    // 3 per vertex, when the mesh has positions
    std::vector<float> normals;                      // 3 per vertex, when it has normals
    std::vector<float> textureCoordinates;           // 2 per vertex and layer: vertex by vertex, layers in order
    std::vector<uint32_t> faces;                     // 3 per face
    std::vector<W3dDecodedFaceAdjacency> adjacency;  // one per face as written, when the model has one
    // The face adjacency at full resolution: the records as written, stepped along with the
    // ring joins and each face's pivot as the file's resolution rose.
    std::vector<W3dDecodedLinks> neighbours;
    std::vector<std::vector<W3dDecodedWeight>> weights;  // one list per vertex, when it has a skeleton
};

struct W3dDecodedModel {
    W3dDecodedModelDeclaration declaration;
    std::vector<std::vector<uint32_t>> resolutionMap;  // per mesh, the step of each change
    bool hasNeighbourUpdates = false;
    std::vector<std::vector<W3dDecodedJoin>> neighbourUpdates;  // per step
    std::vector<W3dDecodedMesh> meshes;
    std::vector<uint32_t> blockSteps;       // steps of each progressive block, in file order
    std::vector<uint32_t> blockPriorities;  // and their priorities
    uint32_t stepsDecoded = 0;
    bool hasSkeleton = false;
};

struct W3dDecodedKey {
    float time = 0;
    float displacement[3] = {};
    float rotation[4] = {};  // scalar first
    float scale[3] = {};
};

struct W3dDecodedTrack {
    std::string name;
    std::vector<W3dDecodedKey> keys;
};

struct W3dDecodedMotion {
    std::string name;
    float rotationStep = 0;
    std::vector<W3dDecodedTrack> tracks;
};

// A block of a kind the export never writes, read field by field: its type, name and, for the
// kinds that have one, chain index.
struct W3dOtherBlock {
    uint32_t type = 0;
    std::string name;
    uint32_t chainIndex = 0;
};

struct W3dFile {
    uint32_t size = 0;
    std::vector<W3dBlockInfo> blocks;
    std::vector<uint32_t> priorities;  // of the priority-change blocks, in order
    std::vector<W3dDecodedLanguage> languages;
    std::vector<W3dDecodedNode> groups;
    std::vector<W3dDecodedLightNode> lights;
    std::vector<W3dDecodedModelNode> models;
    std::vector<W3dDecodedViewNode> views;
    std::vector<W3dDecodedLightResource> lightResources;
    std::vector<W3dDecodedMaterial> materials;
    std::vector<W3dDecodedLitTextureShader> litTextureShaders;
    std::vector<W3dDecodedMotion> motions;
    std::vector<W3dOtherBlock> others;  // other shaders, modifier parameters, chain blocks
    std::map<std::string, W3dDecodedTexture> textures;
    std::map<std::string, W3dDecodedModel> modelResources;
    std::vector<std::string> textureOrder;  // names in the order they were declared
};

// Reads and checks a whole file held in memory. False with a message naming the block's offset
// and what is wrong with it; `out` then holds what was read before.
bool W3dReadFile(const uint8_t* data, size_t size, W3dFile* out, std::string* error);

// Decodes a baseline JPEG stream of the given size to red, green, blue rows, top row first; false
// for a stream that is damaged, of another size or not in colour.
bool W3dDecodeJpeg(const uint8_t* data, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>* rgb);

// A readable summary of the file's blocks and scene, for the w3dcheck program.
std::string W3dDescribeFile(const W3dFile& file);
