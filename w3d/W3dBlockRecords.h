// The field layouts of the ".w3d" blocks made only of plain values (U8, U16, U32, F32 and texts),
// each declared once as a record whose Fields(v) lists its fields in file order. The block writers
// fill a record from the scene and write it with W3dFieldWriter; the file's reader reads it back
// with W3dFieldReader. Values whose meaning lies with a component this writer never makes are kept
// as their 32-bit patterns.
//
// Records with the interface identifier kIID are also what such components hand to the writers
// (through IFXRecordSource): the settings of generators, modifiers and shaders the export never
// creates, whose field order is all the writer knows of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXComponent.h"

// Writes the visited fields to a bit stream; stops at the first failure.
class W3dFieldWriter {
public:
    explicit W3dFieldWriter(IFXBitStream* stream) : m_stream(stream) {}
    static constexpr bool kReading = false;

    void U8(uint8_t& v) { Do(m_stream->WriteU8(v)); }
    void U16(uint16_t& v) { Do(m_stream->WriteU16(v)); }
    void U32(uint32_t& v) { Do(m_stream->WriteU32(v)); }
    void F32(float& v) { Do(m_stream->WriteF32(v)); }
    void Text(std::string& text);
    void F32s(float* v, int n) {
        for (int i = 0; i < n; ++i) F32(v[i]);
    }
    void U32s(uint32_t* v, int n) {
        for (int i = 0; i < n; ++i) U32(v[i]);
    }
    // A count written before its elements: the writer takes it from the list.
    template <class T>
    bool List(std::vector<T>& list, uint32_t count) {
        return ok() && list.size() == count;
    }
    template <class T>
    uint32_t CountOf(const std::vector<T>& list) const {
        return static_cast<uint32_t>(list.size());
    }
    bool ok() const { return IFXSUCCESS(m_rc); }
    IFXResultCode result() const { return m_rc; }

private:
    void Do(IFXResultCode rc) {
        if (IFXSUCCESS(m_rc) && IFXFAILURE(rc)) m_rc = rc;
    }
    IFXBitStream* m_stream;
    IFXResultCode m_rc = IFX_OK;
};

// Reads the visited fields from a bit stream. A count larger than the bytes left in the payload,
// or a read past its end, fails the record instead of allocating or reading what is not there.
class W3dFieldReader {
public:
    W3dFieldReader(IFXBitStream* stream, uint32_t payloadSize) : m_stream(stream), m_size(payloadSize) {}
    static constexpr bool kReading = true;

    void U8(uint8_t& v) { Do(m_stream->ReadU8(&v)); }
    void U16(uint16_t& v) { Do(m_stream->ReadU16(&v)); }
    void U32(uint32_t& v) { Do(m_stream->ReadU32(&v)); }
    void F32(float& v) { Do(m_stream->ReadF32(&v)); }
    void Text(std::string& text);
    void F32s(float* v, int n) {
        for (int i = 0; i < n; ++i) F32(v[i]);
    }
    void U32s(uint32_t* v, int n) {
        for (int i = 0; i < n; ++i) U32(v[i]);
    }
    template <class T>
    bool List(std::vector<T>& list, uint32_t count) {
        if (!ok()) return false;
        // Every element holds at least one byte.
        if (count > m_size) {
            m_rc = IFX_E_INVALID_RANGE;
            return false;
        }
        list.assign(count, T{});
        return true;
    }
    template <class T>
    uint32_t CountOf(const std::vector<T>&) const {
        return 0;
    }
    bool ok() const { return IFXSUCCESS(m_rc) && !m_stream->IsCorrupt(); }
    IFXResultCode result() const { return m_stream->IsCorrupt() ? IFX_E_INVALID_RANGE : m_rc; }

private:
    void Do(IFXResultCode rc) {
        if (IFXSUCCESS(m_rc) && IFXFAILURE(rc)) m_rc = rc;
    }
    IFXBitStream* m_stream;
    uint32_t m_size;
    IFXResultCode m_rc = IFX_OK;
};

// A list whose count precedes it in the file.
#define W3D_COUNTED_LIST(v, list, body)                \
    do {                                               \
        uint32_t count_ = (v).CountOf(list);           \
        (v).U32(count_);                               \
        if (!(v).List(list, count_)) return;           \
        for (auto& item : list) body;                  \
    } while (0)

// The four values every node block begins with.
struct W3dNodeHead {
    std::string name;
    std::string parent;      // empty without a parent
    std::string properties;  // the user property text
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.Text(parent);
        v.Text(properties);
        v.F32s(matrix, 16);
    }
};

struct W3dLightNodeRecord {
    W3dNodeHead head;
    std::string resource;

    template <class V>
    void Fields(V& v) {
        head.Fields(v);
        v.Text(resource);
    }
};

struct W3dModelNodeRecord {
    W3dNodeHead head;
    std::string resource;  // empty without a resource
    std::string style;
    uint32_t visibility = 1;
    std::string shader;

    template <class V>
    void Fields(V& v) {
        head.Fields(v);
        v.Text(resource);
        v.Text(style);
        v.U32(visibility);
        v.Text(shader);
    }
};

// A view's settings, as a view component hands them to the node writer (the writer adds the
// names of the nodes the view refers to).
struct W3dViewSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("7A29861B-8B01-11D3-8467-00A0C939B104");

    uint32_t projectionMode = 0;  // 0 to 3
    int32_t thirdMode = 0;
    uint32_t fourthMode = 0;  // 0 to 3
    float nearValue = 0;
    float farValue = 0;
    uint32_t value = 0;
    uint32_t pair1[2] = {};
    uint32_t pair2[2] = {};
    // Attributes 0x4000, 0x200, 0x100, 0x400 and whether the view has each.
    bool has4000 = false, has200 = false, has100 = false, has400 = false;
    uint32_t attribute4000[4] = {0, 0, 0, 0x3F800000};  // 0, 0, 0, 1.0
    uint32_t attribute200[4] = {};
    uint32_t attribute100 = 0;
    uint32_t attribute400 = 0;
    IFXComponent* nodes[3] = {};  // not counted; written by their node-palette names
    uint32_t value2 = 0;
    uint32_t quad[4] = {0, 0, 0, 0x3F800000};
    uint32_t last[2] = {};
};

// The view node's data after the head, as the file holds it.
struct W3dViewNodeRecord {
    W3dNodeHead head;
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

    template <class V>
    void Fields(V& v) {
        head.Fields(v);
        v.U32(modeWord);
        v.F32(nearValue);
        v.F32(farValue);
        v.U32(value);
        v.U32s(pair1, 2);
        v.U32s(pair2, 2);
        v.U32(flagWord);
        v.U32s(attribute4000, 4);
        v.U32s(attribute200, 4);
        v.U32(attribute100);
        v.U32(attribute400);
        for (std::string& node : nodes) v.Text(node);
        v.U32(value2);
        v.U32s(quad, 4);
        v.U32s(last, 2);
    }
};

struct W3dLightResourceRecord {
    std::string name;
    uint8_t type = 0;
    uint8_t flags = 0;
    float colour[3] = {};
    float attenuation[3] = {};
    float spotAngle = 0;
    float reserved = 0;

    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U8(type);
        v.U8(flags);
        v.F32s(colour, 3);
        v.F32s(attenuation, 3);
        v.F32(spotAngle);
        v.F32(reserved);
    }
};

struct W3dMaterialRecord {
    std::string name;
    uint32_t attributes = 0;
    float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, emissive[4] = {};
    float shininess = 0, opacity = 0, zero = 0, extra = 0;

    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U32(attributes);
        if (attributes & 0x01) v.F32s(ambient, 4);
        if (attributes & 0x02) v.F32s(diffuse, 4);
        if (attributes & 0x04) v.F32s(specular, 4);
        if (attributes & 0x08) v.F32s(emissive, 4);
        if (attributes & 0x10) v.F32(shininess);
        if (attributes & 0x20) v.F32(opacity);
        if (attributes & 0x40) v.F32(zero);
        if (attributes & 0x80) v.F32(extra);
    }
};

struct W3dShaderLayerRecord {
    std::string texture;
    float intensity = 1.0f;
    uint8_t function = 2;
    uint8_t source = 1;
    float constant = 0.5f;
    uint8_t mode = 0;
    float transform[16] = {};
    float wrap[16] = {};
    uint8_t repeat = 1;

    template <class V>
    void Fields(V& v) {
        v.Text(texture);
        v.F32(intensity);
        v.U8(function);
        v.U8(source);
        v.F32(constant);
        v.U8(mode);
        v.F32s(transform, 16);
        v.F32s(wrap, 16);
        v.U8(repeat);
    }
};

struct W3dLitTextureShaderRecord {
    std::string name;
    uint32_t attributes = 0;
    uint32_t second = 0;
    std::string material;                      // when attribute bit 0 is set
    std::vector<W3dShaderLayerRecord> layers;  // the layers whose bit 16 + i is set, ascending

    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U32(attributes);
        v.U32(second);
        if (attributes & 1) v.Text(material);
        uint32_t count = 0;
        for (int i = 0; i < 8; ++i)
            if (attributes & (0x10000u << i)) ++count;
        if (!v.List(layers, count)) return;
        for (W3dShaderLayerRecord& layer : layers) layer.Fields(v);
    }
};

// The fields of the other shader kinds after their name, chain index and attribute word.
struct W3dPainterShaderSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("90656A63-0366-11D4-8905-444553540000");
    uint32_t a = 0;
    float b = 1.0f, c = 1.0f;
    uint32_t d = 0, e = 0, f = 0;
    template <class V>
    void Fields(V& v) {
        v.U32(a);
        v.F32(b);
        v.F32(c);
        v.U32(d);
        v.U32(e);
        v.U32(f);
    }
};

struct W3dEngraverShaderSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("EA70B12B-97A7-4849-AAA5-223FD79A5544");
    float values[3] = {};
    template <class V>
    void Fields(V& v) {
        v.F32s(values, 3);
    }
};

struct W3dNewsprintShaderSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("F0B6F596-2391-41D1-B784-5CF75A7F1095");
    float values[2] = {};
    template <class V>
    void Fields(V& v) {
        v.F32s(values, 2);
    }
};

struct W3dInkerShaderSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("DD07E11E-E55D-42DD-9CA7-230D7A1F53BF");
    uint8_t switches = 0;  // bits 0x01, 0x08, 0x10, 0x20, 0x40
    float values[3] = {};
    float colour[4] = {};
    template <class V>
    void Fields(V& v) {
        v.U8(switches);
        v.F32s(values, 3);
        v.F32s(colour, 4);
    }
};

// Nothing after the attribute word.
struct W3dParticleShaderSettings {
    template <class V>
    void Fields(V&) {}
};

// A shader block other than the lit texture's: name, chain index, attribute word, settings.
template <class Settings>
struct W3dShaderRecord {
    std::string name;
    uint32_t chainIndex = 0;
    uint32_t attributes = 0;
    Settings settings;
    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U32(chainIndex);
        v.U32(attributes);
        settings.Fields(v);
    }
};

struct W3dTextureDeclarationRecord {
    std::string name;
    uint8_t version = 7;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t format = 0;
    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U8(version);
        v.U32(width);
        v.U32(height);
        v.U8(format);
    }
};

struct W3dMeshDeclaration {
    uint32_t vertexCapacity = 0;
    uint32_t faceCapacity = 0;
    uint32_t faceUpdates = 0;
    uint32_t resolutionChanges = 0;
    float volume = 0;
    uint32_t attributes = 0;
    template <class V>
    void Fields(V& v) {
        v.U32(vertexCapacity);
        v.U32(faceCapacity);
        v.U32(faceUpdates);
        v.U32(resolutionChanges);
        v.F32(volume);
        v.U32(attributes);
    }
};

struct W3dStyleRecord {
    std::string name;
    std::vector<std::string> shaders;  // one per mesh
};

// Quantisation steps of a model resource's geometry.
struct W3dQuantisation {
    float position = 1.0f;
    float textureCoordinate = 1.0f;
    float normal = 1.0f;
    float normalAngle = 1.0f;
    float weight = 1.0f;
};

// Model resource attribute bits.
enum : uint32_t { W3D_MODEL_FACE_ADJACENCY = 2, W3D_MODEL_DECLARED = 4 };

struct W3dModelDeclarationRecord {
    std::string name;
    uint32_t attributes = 0;
    std::vector<W3dMeshDeclaration> meshes;
    std::vector<W3dStyleRecord> styles;
    float sphere[4] = {0, 0, 0, 1.0f};
    float resourceValue = 1.0f;
    W3dQuantisation steps;
    uint32_t resolutionSteps = 0;

    template <class V>
    void Fields(V& v) {
        v.Text(name);
        v.U32(attributes);
        W3D_COUNTED_LIST(v, meshes, item.Fields(v));
        const uint32_t meshCount = static_cast<uint32_t>(meshes.size());
        W3D_COUNTED_LIST(v, styles, {
            v.Text(item.name);
            if (!v.List(item.shaders, meshCount)) return;
            for (std::string& shader : item.shaders) v.Text(shader);
        });
        v.F32s(sphere, 4);
        v.F32(resourceValue);
        v.F32(steps.position);
        v.F32(steps.textureCoordinate);
        v.F32(steps.normal);
        v.F32(steps.normalAngle);
        v.F32(steps.weight);
        v.U32(resolutionSteps);
    }
};

// The component interface through which a writer receives a record: R names the interface.
template <class R>
struct IFXRecordSource : IFXComponent {
    static constexpr IFXGUID kIID = R::kIID;
    virtual IFXResultCode GetRecord(R* out) = 0;
};
