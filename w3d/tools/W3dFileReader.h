// The reader and checker of ".w3d" files as this writer writes them. It walks the block frame
// (the header and its size field, alignment, zero padding, known types, rising priorities, no
// trailing bytes), decodes every block kind into the scene it describes (nodes, resources, shaders,
// motions, modifier blocks, texture images through libjpeg and zlib, and the progressive geometry
// of model resources, replayed step by step into meshes, their face adjacency stepped along with
// them), and checks that the blocks agree with one another: names refer to blocks of the file,
// declarations come before their data, the progressive blocks carry the step counts and priorities
// they must, and the face adjacency ends as closed rings of faces that share their edge.
//
// The input is untrusted: every count, size and index is checked before it is used, and a damaged
// file gives a message instead of a crash or an allocation it cannot back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXLanguageTools.h"
#include "w3d/IFXModelRecords.h"
#include "w3d/IFXMotionResource.h"
#include "w3d/W3dBlockRecords.h"
#include "w3d/W3dModifierRecords.h"

struct W3dBlockInfo {
    uint32_t offset = 0;
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t priority = 0;  // of the group the block stands in
};

struct W3dDecodedTexture {
    W3dTextureDeclarationRecord declaration;
    bool hasColour = false;
    bool hasChannel = false;
    uint32_t jpegBytes = 0;
    uint32_t packedBytes = 0;
    // Decoded pixels, the top row of the picture first: red, green, blue per pixel from the JPEG
    // data, and one byte per pixel from the zlib data (grey, or the alpha of a colour picture).
    std::vector<uint8_t> colour;
    std::vector<uint8_t> channel;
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
    // neighbour updates and each face's pivot as the file's resolution rose.
    std::vector<IFXFaceRecord> neighbours;
    std::vector<std::vector<W3dBoneWeight>> weights;  // one list per vertex, when it has a skeleton
};

struct W3dDecodedModel {
    W3dModelDeclarationRecord declaration;
    std::vector<std::vector<uint32_t>> resolutionMap;  // per mesh, the step of each change
    bool hasNeighbourUpdates = false;
    std::vector<std::vector<W3dNeighbourUpdate>> neighbourUpdates;  // per step
    std::vector<W3dDecodedMesh> meshes;
    std::vector<uint32_t> blockSteps;       // steps of each progressive block, in file order
    std::vector<uint32_t> blockPriorities;  // and their priorities
    uint32_t stepsDecoded = 0;
    bool hasSkeleton = false;
};

struct W3dDecodedMotion {
    std::string name;
    float rotationStep = 0;
    std::vector<W3dMotionTrack> tracks;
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
    std::vector<W3dLanguageRecord> languages;
    std::vector<W3dNodeHead> groups;
    std::vector<W3dLightNodeRecord> lights;
    std::vector<W3dModelNodeRecord> models;
    std::vector<W3dViewNodeRecord> views;
    std::vector<W3dLightResourceRecord> lightResources;
    std::vector<W3dMaterialRecord> materials;
    std::vector<W3dLitTextureShaderRecord> litTextureShaders;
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
