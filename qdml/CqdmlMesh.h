// "MESH": the polygon mesh of a scene object, in five lists: vertices "V", texture coordinates
// "TC", faces "F", sharp edges "SE" and material groups "MG". Faces, sharp edges and material
// groups refer to entries of the lists by 1-based position (1 is the first "V" under the mesh);
// positions are carried as read, not checked here.
//
// Vertices, texture coordinates and faces come by the million in a large mesh; they take their
// storage from the mesh record pools, like the half-edge mesh's own records, so that a load does
// not fault in a small page every few elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/CqdMeshPool.h"
#include "core/CxmlTranscoder.h"
#include "qdml/CqdmlElement.h"
#include "qdml/QdmlTriple.h"

// "V": a vertex position, always written.
class CqdmlVertex final : public CqdmlTripleT<CqdmlVertex> {
public:
    static constexpr const char* kTag = "V";
    static constexpr double kDefault = 0.0;
    static constexpr QdmlWritten kWritten = QdmlWritten::Always;

    CqdmlVertex() : CqdmlTripleT(kTag) { ResetAttributes(); }

    static void* operator new(std::size_t) { return CqdMeshPool<CqdmlVertex>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdmlVertex>::Release(record); }
};

// "TC": a texture coordinate u, v, always written.
class CqdmlTextureCoordinate final : public CqdmlElementT<CqdmlTextureCoordinate> {
public:
    static constexpr const char* kTag = "TC";

    CqdmlTextureCoordinate() : CqdmlElementT(kTag) { ResetAttributes(); }

    static void* operator new(std::size_t) { return CqdMeshPool<CqdmlTextureCoordinate>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdmlTextureCoordinate>::Release(record); }

    static const QdmlAttributeTable<CqdmlTextureCoordinate>& Attributes();

    double GetU() const { return m_u; }
    void SetU(double u) { m_u = u; }
    double GetV() const { return m_v; }
    void SetV(double v) { m_v = v; }

private:
    double m_u;
    double m_v;
};

// "F": a face through the vertices "v" in boundary order, with texture coordinates "t".
class CqdmlFace final : public CqdmlElementT<CqdmlFace> {
public:
    static constexpr const char* kTag = "F";

    CqdmlFace() : CqdmlElementT(kTag) { ResetAttributes(); }

    static void* operator new(std::size_t) { return CqdMeshPool<CqdmlFace>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdmlFace>::Release(record); }

    static const QdmlAttributeTable<CqdmlFace>& Attributes();

    void AddVertexIndex(std::int32_t position) { m_vertexIndices.push_back(position); }
    std::size_t GetVertexIndexCount() const { return m_vertexIndices.size(); }
    std::int32_t GetVertexIndex(std::size_t index) const;
    void AddTextureCoordinateIndex(std::int32_t position) { m_textureCoordinateIndices.push_back(position); }
    std::size_t GetTextureCoordinateIndexCount() const { return m_textureCoordinateIndices.size(); }
    std::int32_t GetTextureCoordinateIndex(std::size_t index) const;

private:
    CxmlIntList m_vertexIndices;
    CxmlIntList m_textureCoordinateIndices;
};

// "SE": consecutive vertex positions each naming one sharp edge; left out when empty.
class CqdmlSharpEdge final : public CqdmlElementT<CqdmlSharpEdge> {
public:
    static constexpr const char* kTag = "SE";

    CqdmlSharpEdge() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlSharpEdge>& Attributes();

    void AddVertexIndex(std::int32_t position) { m_vertexIndices.push_back(position); }
    std::size_t GetVertexIndexCount() const { return m_vertexIndices.size(); }
    std::int32_t GetVertexIndex(std::size_t index) const;

protected:
    bool IsDefaultValue() const override { return m_vertexIndices.empty(); }

private:
    CxmlIntList m_vertexIndices;
};

// "MG": the faces "f" that carry the material "m" (the "i" of an "MTL").
class CqdmlMaterialGroup final : public CqdmlElementT<CqdmlMaterialGroup> {
public:
    static constexpr const char* kTag = "MG";

    CqdmlMaterialGroup() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlMaterialGroup>& Attributes();

    std::uint32_t GetMaterialId() const { return m_materialId; }
    void SetMaterialId(std::uint32_t id) { m_materialId = id; }
    void AddFaceIndex(std::int32_t position) { m_faceIndices.push_back(position); }
    std::size_t GetFaceIndexCount() const { return m_faceIndices.size(); }
    std::int32_t GetFaceIndex(std::size_t index) const;

private:
    std::uint32_t m_materialId;
    CxmlIntList m_faceIndices;
};

class CqdmlMesh final : public CqdmlElementT<CqdmlMesh> {
public:
    static constexpr const char* kTag = "MESH";

    CqdmlMesh() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlMesh>& Attributes();

    // "m": a value carried with the mesh.
    std::uint32_t GetM() const { return m_m; }
    void SetM(std::uint32_t m) { m_m = m; }

    CqdmlVertex* NewVertex() { return m_vertices.New(*this); }
    std::size_t GetVertexCount() const { return m_vertices.GetCount(); }
    CqdmlVertex* GetVertex(std::size_t index) { return m_vertices.Get(index); }
    const CqdmlVertex* GetVertex(std::size_t index) const { return m_vertices.Get(index); }

    CqdmlTextureCoordinate* NewTextureCoordinate() { return m_textureCoordinates.New(*this); }
    std::size_t GetTextureCoordinateCount() const { return m_textureCoordinates.GetCount(); }
    CqdmlTextureCoordinate* GetTextureCoordinate(std::size_t index) { return m_textureCoordinates.Get(index); }
    const CqdmlTextureCoordinate* GetTextureCoordinate(std::size_t index) const {
        return m_textureCoordinates.Get(index);
    }

    CqdmlFace* NewFace() { return m_faces.New(*this); }
    std::size_t GetFaceCount() const { return m_faces.GetCount(); }
    CqdmlFace* GetFace(std::size_t index) { return m_faces.Get(index); }
    const CqdmlFace* GetFace(std::size_t index) const { return m_faces.Get(index); }

    CqdmlSharpEdge* NewSharpEdge() { return m_sharpEdges.New(*this); }
    std::size_t GetSharpEdgeCount() const { return m_sharpEdges.GetCount(); }
    CqdmlSharpEdge* GetSharpEdge(std::size_t index) { return m_sharpEdges.Get(index); }
    const CqdmlSharpEdge* GetSharpEdge(std::size_t index) const { return m_sharpEdges.Get(index); }

    CqdmlMaterialGroup* NewMaterialGroup() { return m_materialGroups.New(*this); }
    std::size_t GetMaterialGroupCount() const { return m_materialGroups.GetCount(); }
    CqdmlMaterialGroup* GetMaterialGroup(std::size_t index) { return m_materialGroups.Get(index); }
    const CqdmlMaterialGroup* GetMaterialGroup(std::size_t index) const { return m_materialGroups.Get(index); }

private:
    std::uint32_t m_m;
    QdmlChildList<CqdmlVertex> m_vertices;
    QdmlChildList<CqdmlTextureCoordinate> m_textureCoordinates;
    QdmlChildList<CqdmlFace> m_faces;
    QdmlChildList<CqdmlSharpEdge> m_sharpEdges;
    QdmlChildList<CqdmlMaterialGroup> m_materialGroups;
};
