/*
 * Gives the mesh's element types their attribute tables and reads single entries from their
 * integer lists. The geometry itself travels as child elements, so the mesh's own table holds just
 * one number. Vertices have no table here, as their type builds on the shared triple template.
 */
#include "qdml/CqdmlMesh.h"

#include "qdml/QdmlIntList.h"

const QdmlAttributeTable<CqdmlTextureCoordinate>& CqdmlTextureCoordinate::Attributes() {
    using A = QdmlAttribute<CqdmlTextureCoordinate>;
    static const QdmlAttributeTable<CqdmlTextureCoordinate> table{
        A::Real("u", &CqdmlTextureCoordinate::m_u, 0.0, QdmlWritten::Always),
        A::Real("v", &CqdmlTextureCoordinate::m_v, 0.0, QdmlWritten::Always),
    };
    return table;
}

const QdmlAttributeTable<CqdmlFace>& CqdmlFace::Attributes() {
    using A = QdmlAttribute<CqdmlFace>;
    // The vertex list is written in all cases, while "t" may be left out, so a reader has to
    // expect faces without texture coordinates.
    static const QdmlAttributeTable<CqdmlFace> table{
        A::IntList("v", &CqdmlFace::m_vertexIndices, QdmlWritten::Always),
        A::IntList("t", &CqdmlFace::m_textureCoordinateIndices, QdmlWritten::WhenNotDefault),
    };
    return table;
}

// The argument selects an entry of this face's list, but the result is a 1-based position among
// the mesh's vertices: a result of 1 means the first "V".
std::int32_t CqdmlFace::GetVertexIndex(std::size_t index) const { return QdmlIntListEntry(m_vertexIndices, index); }

std::int32_t CqdmlFace::GetTextureCoordinateIndex(std::size_t index) const {
    return QdmlIntListEntry(m_textureCoordinateIndices, index);
}

const QdmlAttributeTable<CqdmlSharpEdge>& CqdmlSharpEdge::Attributes() {
    using A = QdmlAttribute<CqdmlSharpEdge>;
    static const QdmlAttributeTable<CqdmlSharpEdge> table{
        A::IntList("v", &CqdmlSharpEdge::m_vertexIndices, QdmlWritten::WhenNotDefault),
    };
    return table;
}

std::int32_t CqdmlSharpEdge::GetVertexIndex(std::size_t index) const {
    return QdmlIntListEntry(m_vertexIndices, index);
}

const QdmlAttributeTable<CqdmlMaterialGroup>& CqdmlMaterialGroup::Attributes() {
    using A = QdmlAttribute<CqdmlMaterialGroup>;
    // "m" is written even when it is 0, unlike the "i" of a material, which is left out at 0.
    static const QdmlAttributeTable<CqdmlMaterialGroup> table{
        A::Unsigned("m", &CqdmlMaterialGroup::m_materialId, 0, QdmlWritten::Always),
        A::IntList("f", &CqdmlMaterialGroup::m_faceIndices, QdmlWritten::Always),
    };
    return table;
}

std::int32_t CqdmlMaterialGroup::GetFaceIndex(std::size_t index) const {
    return QdmlIntListEntry(m_faceIndices, index);
}

const QdmlAttributeTable<CqdmlMesh>& CqdmlMesh::Attributes() {
    using A = QdmlAttribute<CqdmlMesh>;
    static const QdmlAttributeTable<CqdmlMesh> table{
        A::Unsigned("m", &CqdmlMesh::m_m, 0, QdmlWritten::WhenNotDefault),
    };
    return table;
}
