// The blocks of modifiers and generators: the parameter blocks of a model node's modifier chain
// and the blocks of the elements chained behind a model resource. The export makes none of these
// components; a component that is one hands its settings to the writer as the record named by the
// interface it answers (IFXRecordSource), and the writer frames them as listed here.
#pragma once

#include "w3d/IFXMarkable.h"
#include "w3d/W3dBlockRecords.h"

// Parameter blocks of a model node's chain: the model node's name, then the settings.
struct W3dGeneratorParamSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("9E241DF7-1FAF-11D4-94DC-00A0C9A0FBAE");
    uint32_t first = 0;
    float second = 0, third = 0;
    template <class V>
    void Fields(V& v) {
        v.U32(first);
        v.F32(second);
        v.F32(third);
    }
};

struct W3dSkeletonParamEntry {
    std::string name;
    uint8_t switches = 0;  // bits 1 and 2
    uint32_t values[2] = {};
};

struct W3dSkeletonParamSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("9E241DF5-1FAF-11D4-94DC-00A0C9A0FBAE");
    // The same settings under the skeleton parameters' second interface.
    static constexpr IFXGUID kIIDAlt = IFXMakeGUID("9E241DF3-1FAF-11D4-94DC-00A0C9A0FBAE");
    uint8_t switches = 0;  // bits 1, 2, 4, 8
    uint32_t value = 0;
    // In file order: the parameter object's last entry first.
    std::vector<W3dSkeletonParamEntry> entries;
    uint32_t tail[3] = {};
    template <class V>
    void Fields(V& v) {
        v.U8(switches);
        v.U32(value);
        W3D_COUNTED_LIST(v, entries, {
            v.Text(item.name);
            v.U8(item.switches);
            v.U32s(item.values, 2);
        });
        v.U32s(tail, 3);
    }
};

struct W3dPhysicsParamSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("B37429B6-AE3F-4130-9257-36574D4A70F1");
    uint32_t switches = 0;  // bits 1, 2, 4, 8
    uint32_t count = 0;
    float table[16] = {};
    template <class V>
    void Fields(V& v) {
        v.U32(switches);
        v.U32(count);
        v.F32s(table, 16);
    }
};

template <class Settings>
struct W3dModifierParamRecord {
    std::string name;  // of the model node
    Settings settings;
    template <class V>
    void Fields(V& v) {
        v.Text(name);
        settings.Fields(v);
    }
};

// The style list of a generator block: every style entry with the shader names of every mesh.
struct W3dStyleList {
    uint32_t meshCount = 0;
    std::vector<W3dStyleRecord> styles;  // each with meshCount shader names
    template <class V>
    void Fields(V& v) {
        uint32_t count = v.CountOf(styles);
        v.U32(count);
        v.U32(meshCount);
        if (!v.List(styles, count)) return;
        for (W3dStyleRecord& style : styles) {
            v.Text(style.name);
            if (!v.List(style.shaders, meshCount)) return;
            for (std::string& shader : style.shaders) v.Text(shader);
        }
    }
};

// Elements behind a model resource.
struct W3dBone {
    std::string name;  // "<unnamed>" for a bone without one
    float length = 0;
    float values[8] = {};
    uint32_t flags = 0;
    uint32_t extraCount = 0;  // flag 0x40
    float extraValue = 0;     // flag 0x40
    float more[8] = {};       // flag 0x80
    float pairs[3][2] = {};   // flags 0x01 and 0x08, 0x02 and 0x10, 0x04 and 0x20
    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.F32(length);
        v.F32s(values, 8);
        v.U32(flags);
        if (flags & 0x40) {
            v.U32(extraCount);
            v.F32(extraValue);
        }
        if (flags & 0x80) v.F32s(more, 8);
        for (int axis = 0; axis < 3; ++axis)
            if ((flags & (1u << axis)) && (flags & (8u << axis))) v.F32s(pairs[axis], 2);
    }
};

struct W3dSkeletonSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("1FC935D0-47CB-4077-80BA-9AE89070B796");
    std::vector<W3dBone> bones;
    std::vector<uint32_t> meshValues;  // one per mesh of the resource
};

struct W3dSkeletonRecord {
    std::string name;
    W3dSkeletonSettings settings;
    // The number of meshes of the resource, which the file does not repeat here.
    template <class V>
    void Fields(V& v, uint32_t meshCount) {
        v.Text(name);
        W3D_COUNTED_LIST(v, settings.bones, item.Fields(v));
        if (!v.List(settings.meshValues, meshCount)) return;
        for (uint32_t& value : settings.meshValues) v.U32(value);
    }
};

// The bone weights of a vertex, for the progressive geometry of a model whose chain holds a
// skeleton.
struct W3dBoneWeight {
    uint32_t bone = 0;
    float weight = 0;
};
struct IFXBoneWeights : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("B37553B2-1C5E-11D4-94DC-00A0C9A0FBAE");
    virtual IFXResultCode GetVertexWeights(uint32_t mesh, uint32_t vertex, std::vector<W3dBoneWeight>* out) = 0;
};

// An author mesh as a mesh generator holds it.
struct W3dAuthorMeshSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("8E57EED4-86BD-46F2-8063-060C88D2676C");
    uint32_t faceCount = 0;
    uint32_t layerCount = 0;
    bool hasColours = false;
    std::vector<uint32_t> positionFaces, normalFaces, colourFaces;  // 3 per face
    std::vector<uint32_t> textureFaces;                             // 3 per face and layer, face by face
    std::vector<uint32_t> shading;                                  // 1 per face
    std::vector<float> positions, normals, colours;                 // 3 per entry
    std::vector<float> textureCoordinates;                          // 2 per entry, layer by layer
    uint32_t textureCoordinateCount = 0;                            // entries per layer
    uint8_t flag = 0;
    template <class V>
    void Fields(V& v) {
        uint32_t positionCount = static_cast<uint32_t>(positions.size() / 3);
        uint32_t normalCount = static_cast<uint32_t>(normals.size() / 3);
        uint32_t colourCount = hasColours ? static_cast<uint32_t>(colours.size() / 3) : 0;
        uint8_t layers = static_cast<uint8_t>(layerCount);
        v.U32(faceCount);
        v.U32(positionCount);
        v.U32(normalCount);
        v.U32(colourCount);
        v.U32(textureCoordinateCount);
        v.U8(layers);
        layerCount = layers;
        const auto list = [&](auto& values, uint64_t count, auto each) {
            if (count > 0xFFFFFFFFull || !v.List(values, static_cast<uint32_t>(count))) return false;
            for (auto& value : values) each(value);
            return true;
        };
        const auto u32 = [&](uint32_t& x) { v.U32(x); };
        const auto f32 = [&](float& x) { v.F32(x); };
        if (!list(positionFaces, uint64_t{faceCount} * 3, u32)) return;
        if (!list(normalFaces, uint64_t{faceCount} * 3, u32)) return;
        if (colourCount && !list(colourFaces, uint64_t{faceCount} * 3, u32)) return;
        if (!list(textureFaces, uint64_t{faceCount} * 3 * layerCount, u32)) return;
        if (!list(shading, faceCount, u32)) return;
        if (!list(positions, uint64_t{positionCount} * 3, f32)) return;
        if (!list(normals, uint64_t{normalCount} * 3, f32)) return;
        if (hasColours && !list(colours, uint64_t{colourCount} * 3, f32)) return;
        if (!list(textureCoordinates, uint64_t{textureCoordinateCount} * 2 * layerCount, f32)) return;
        v.U8(flag);
    }
};

struct W3dPlaneGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("DDBBB50A-4420-4D0F-9EAF-D5A58C859E97");
    uint32_t mapping = 0;
    float size[2] = {};
    uint32_t segments[2] = {};
    template <class V>
    void Fields(V& v) {
        v.U32(mapping);
        v.F32s(size, 2);
        v.U32s(segments, 2);
    }
};

// The plane generator's own interface: the scene graph slot of a markable first (its scene graph
// comes that way), then its settings.
template <>
struct IFXRecordSource<W3dPlaneGeneratorSettings> : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = W3dPlaneGeneratorSettings::kIID;
    virtual IFXResultCode GetRecord(W3dPlaneGeneratorSettings* out) = 0;
};
using IFXPlaneGenerator = IFXRecordSource<W3dPlaneGeneratorSettings>;

struct W3dBoxGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("6E954697-8C1E-4821-851E-9422085A9725");
    uint32_t mapping = 0;
    uint32_t sides[6] = {};
    float size[3] = {};
    uint32_t segments[3] = {};
    template <class V>
    void Fields(V& v) {
        v.U32(mapping);
        v.U32s(sides, 6);
        v.F32s(size, 3);
        v.U32s(segments, 3);
    }
};

struct W3dSphereGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("FC01DA05-0C4A-11D4-8479-00A0C939B104");
    uint32_t mapping = 0;
    float values[3] = {};
    uint32_t resolution = 0;
    template <class V>
    void Fields(V& v) {
        v.U32(mapping);
        v.F32s(values, 3);
        v.U32(resolution);
    }
};

struct W3dCylinderGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("02256F9F-F42C-4E48-8742-9286FEF651EF");
    uint32_t mapping = 0;
    uint8_t caps[2] = {};
    float values[5] = {};
    uint32_t resolution = 0;
    template <class V>
    void Fields(V& v) {
        v.U32(mapping);
        v.U8(caps[0]);
        v.U8(caps[1]);
        v.F32s(values, 5);
        v.U32(resolution);
    }
};

// The settings of the 0xFFFFFF85 generator, in the order the block holds them.
struct W3dSettingsGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("B37553B5-1C5E-11D4-94DC-00A0C9A0FBAE");
    float a[3] = {};
    float b = 0;
    float c[3] = {};
    float d = 0, e = 0;
    float f[3] = {};
    float g = 0, h = 0;
    uint32_t i = 0;
    uint32_t mode = 0;
    float j = 0, k = 0;
    float l[3] = {};
    uint8_t m = 0;
    float n = 0;
    std::vector<float> points;  // 3 per point
    std::vector<float> list;    // 3 per entry: 2 entries for mode 1, 4 for mode 2, else 1
    float o = 0, p = 0;
    float q[4] = {}, r[4] = {};
    uint32_t s[4] = {};
    static uint32_t ListEntries(uint32_t mode) { return mode == 1 ? 2 : mode == 2 ? 4 : 1; }
    template <class V>
    void Fields(V& v) {
        v.F32s(a, 3);
        v.F32(b);
        v.F32s(c, 3);
        v.F32(d);
        v.F32(e);
        v.F32s(f, 3);
        v.F32(g);
        v.F32(h);
        v.U32(i);
        v.U32(mode);
        v.F32(j);
        v.F32(k);
        v.F32s(l, 3);
        v.U8(m);
        v.F32(n);
        uint32_t count = static_cast<uint32_t>(points.size() / 3);
        v.U32(count);
        if (uint64_t{count} * 3 > 0xFFFFFFFFull || !v.List(points, count * 3)) return;
        for (float& x : points) v.F32(x);
        if (!v.List(list, ListEntries(mode) * 3)) return;
        for (float& x : list) v.F32(x);
        v.F32(o);
        v.F32(p);
        v.F32s(q, 4);
        v.F32s(r, 4);
        v.U32s(s, 4);
    }
};

struct W3dGlyphCommand {
    uint32_t kind = 0;  // 3: 2 values and a U32; 4, 7: 2 values; 5: 6 values; 0-2, 6, 8: nothing
    double values[6] = {};
    uint32_t extra = 0;
    static int ValueCount(uint32_t kind) { return kind == 3 || kind == 4 || kind == 7 ? 2 : kind == 5 ? 6 : 0; }
};

struct W3dGlyphGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("51F08BB2-1BAA-11D4-A121-00A0C9A0F93B");
    uint32_t switches = 0;  // bits 0x01 to 0x80
    float a = 0;
    uint32_t b = 0;
    float c = 0;
    uint32_t d[4] = {};
    std::vector<W3dGlyphCommand> commands;
    template <class V>
    void Fields(V& v) {
        v.U32(switches);
        v.F32(a);
        v.U32(b);
        v.F32(c);
        v.U32s(d, 4);
        W3D_COUNTED_LIST(v, commands, {
            v.U32(item.kind);
            // The coordinates are doubles; the file holds them as F32.
            for (int n = 0; n < W3dGlyphCommand::ValueCount(item.kind); ++n) {
                float value = static_cast<float>(item.values[n]);
                v.F32(value);
                item.values[n] = value;
            }
            if (item.kind == 3) v.U32(item.extra);
        });
    }
};

struct W3dUVGeneratorSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("D5A1D272-1BAA-11D4-A121-00A0C9A0F93B");
    uint32_t values[3] = {};
    template <class V>
    void Fields(V& v) {
        v.U32s(values, 3);
    }
};

struct W3dInkerModifierSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("3AC9ED50-5C95-4EEE-BEA6-B32BE712A7D9");
    float value = 0;
    template <class V>
    void Fields(V& v) {
        v.F32(value);
    }
};

struct W3dSubdivisionSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("B37553B7-1C5E-11D4-94DC-00A0C9A0FBAE");
    uint8_t a = 0;
    uint32_t b = 0;
    float c = 0, d = 0;
    uint8_t e = 0;
    template <class V>
    void Fields(V& v) {
        v.U8(a);
        v.U32(b);
        v.F32(c);
        v.F32(d);
        v.U8(e);
    }
};

// Modifiers whose blocks hold only their name and chain index.
struct W3dPhysicsModifierSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("F3BFA2A0-23CF-4E7D-968A-88351566213F");
    template <class V>
    void Fields(V&) {}
};
struct W3dDeformModifierSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("FCF1EFC4-2119-11D4-BE4C-00A0C9D6AB25");
    template <class V>
    void Fields(V&) {}
};

// A block of an element behind a model resource: name, chain index, settings and, for the
// generators, the style list.
template <class Settings, bool kStyles>
struct W3dChainRecord {
    std::string name;
    uint32_t chainIndex = 0;
    Settings settings;
    W3dStyleList styles;
    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U32(chainIndex);
        settings.Fields(v);
        if constexpr (kStyles) styles.Fields(v);
    }
};
