/*
 * Stores a mesh as one interleaved vertex buffer and a list of three indexes per face. Layout
 * turns the attribute flags into a stride and offsets, which the attribute getters, the copying
 * and the colour swaps all rely on. Allocate sets the format and both sizes, Reserve only enlarges
 * the buffers, and the counts may then move freely within the capacities. Pointers into the
 * buffers hold only until one of them is reallocated.
 */
#include "w3d/IFXVertexMesh.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

uint32_t StrideOf(uint32_t flags) {
    return ((flags & IFX_VERTEX_POSITION) ? 12 : 0) + ((flags & IFX_VERTEX_NORMAL) ? 12 : 0) +
           ((flags & IFX_VERTEX_DIFFUSE) ? 4 : 0) + ((flags & IFX_VERTEX_SPECULAR) ? 4 : 0) +
           8 * IFXVertexTextureLayers(flags);
}

}  // namespace

// Attributes follow one another in a fixed order, and an absent one takes no room, so its offset
// equals that of the next. Position, diffuse and one texture layer give normal 12, diffuse 12,
// specular 16, texture 16 and stride 24; an offset therefore means something only when its flag is
// set.
void IFXVertexMesh::Layout(uint32_t flags) {
    m_flags = flags;
    // For any other owner kind the stride is 0, so the vertex buffer stays empty even when there
    // is a vertex count.
    const bool laidOut = m_owner.kind == 0 || m_owner.kind == 1;
    uint32_t at = (flags & IFX_VERTEX_POSITION) ? 12 : 0;
    m_normalOffset = at;
    at += (flags & IFX_VERTEX_NORMAL) ? 12 : 0;
    m_diffuseOffset = at;
    at += (flags & IFX_VERTEX_DIFFUSE) ? 4 : 0;
    m_specularOffset = at;
    at += (flags & IFX_VERTEX_SPECULAR) ? 4 : 0;
    m_textureOffset = at;
    m_stride = laidOut ? StrideOf(flags) : 0;
}

IFXResultCode IFXVertexMesh::SetFaceCount(uint32_t count) {
    // Counts never enlarge the buffers; a larger mesh needs Reserve or Allocate first. Lowering a
    // count keeps the data behind it.
    if (count > m_faceCapacity) return IFX_E_INVALID_RANGE;
    m_faceCount = count;
    return IFX_OK;
}

IFXResultCode IFXVertexMesh::SetVertexCount(uint32_t count) {
    if (count > m_vertexCapacity) return IFX_E_INVALID_RANGE;
    m_vertexCount = count;
    return IFX_OK;
}

IFXVertexLayout IFXVertexMesh::GetVertexLayout() {
    IFXVertexLayout layout;
    layout.stride = m_stride;
    layout.vertices = m_vertices.empty() ? nullptr : m_vertices.data();
    layout.flags = m_flags;
    layout.positionOffset = 0;
    layout.normalOffset = m_normalOffset;
    layout.diffuseOffset = m_diffuseOffset;
    layout.specularOffset = m_specularOffset;
    layout.textureOffset = m_textureOffset;
    return layout;
}

float* IFXVertexMesh::GetPositions() {
    if (!(m_flags & IFX_VERTEX_POSITION) || m_vertices.empty()) return nullptr;
    // Consecutive positions are a stride apart, not 12 bytes, and the same holds for the other
    // attribute getters.
    return reinterpret_cast<float*>(m_vertices.data());
}

float* IFXVertexMesh::GetNormals() {
    if (!(m_flags & IFX_VERTEX_NORMAL) || m_vertices.empty()) return nullptr;
    return reinterpret_cast<float*>(m_vertices.data() + m_normalOffset);
}

uint8_t* IFXVertexMesh::GetDiffuseColors() {
    if (!(m_flags & IFX_VERTEX_DIFFUSE) || m_vertices.empty()) return nullptr;
    return m_vertices.data() + m_diffuseOffset;
}

float* IFXVertexMesh::GetTextureCoordinates(uint32_t layer) {
    if (layer >= IFXVertexTextureLayers(m_flags) || m_vertices.empty()) return nullptr;
    // A layer is two floats, 8 bytes. With position, normal and two layers the texture offset is
    // 24, so layer 1 starts at byte 32 of each 40-byte vertex.
    return reinterpret_cast<float*>(m_vertices.data() + m_textureOffset + 8 * layer);
}

IFXResultCode IFXVertexMesh::Allocate(uint32_t flags, uint32_t vertexCount, uint32_t faceCount) {
    Layout(flags);
    try {
        // Both buffers are built, zero-filled, before either is swapped in; the old contents are
        // freed when the locals go out of scope.
        std::vector<uint8_t> vertices(static_cast<size_t>(m_stride) * vertexCount);
        std::vector<uint32_t> faces(static_cast<size_t>(faceCount) * 3);
        m_vertices.swap(vertices);
        m_faces.swap(faces);
    } catch (const std::bad_alloc&) {
        m_vertices.clear();
        m_faces.clear();
        m_vertexCount = m_faceCount = m_vertexCapacity = m_faceCapacity = 0;
        return IFX_E_OUT_OF_MEMORY;
    }
    m_vertexCount = m_vertexCapacity = vertexCount;
    m_faceCount = m_faceCapacity = faceCount;
    return IFX_OK;
}

IFXResultCode IFXVertexMesh::Reserve(uint32_t faceCapacity, uint32_t vertexCapacity) {
    // The stride depends on the owner's kind as well as on the flags, so it is worked out again
    // before it sizes the buffer.
    Layout(m_flags);
    try {
        if (m_faceCapacity < faceCapacity) {
            // Each capacity is raised only after its resize succeeded, so it still matches its
            // buffer if the vertex resize then fails.
            m_faces.resize(static_cast<size_t>(faceCapacity) * 3);
            m_faceCapacity = faceCapacity;
        }
        if (m_vertexCapacity < vertexCapacity) {
            m_vertices.resize(static_cast<size_t>(m_stride) * vertexCapacity);
            m_vertexCapacity = vertexCapacity;
        }
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

// Copies inclusive ranges to the same positions in this mesh, growing it where needed but leaving
// its counts alone. A range whose first exceeds its last is skipped. Faces 2 to 4, for example,
// start at index 6 and take 36 bytes.
IFXResultCode IFXVertexMesh::CopyRange(const IFXVertexMesh& source, uint32_t firstVertex, uint32_t lastVertex,
                                       uint32_t firstFace, uint32_t lastFace) {
    const bool copyVertices = firstVertex <= lastVertex;
    const bool copyFaces = firstFace <= lastFace;
    // Indexes beyond what the source holds would read foreign memory.
    if ((copyVertices && lastVertex >= source.m_vertexCapacity) || (copyFaces && lastFace >= source.m_faceCapacity))
        return IFX_E_INVALID_RANGE;
    const IFXResultCode rc = Reserve(copyFaces ? lastFace + 1 : 0, copyVertices ? lastVertex + 1 : 0);
    if (IFXFAILURE(rc)) return rc;
    if (copyFaces)
        std::memcpy(&m_faces[static_cast<size_t>(firstFace) * 3], &source.m_faces[static_cast<size_t>(firstFace) * 3],
                    static_cast<size_t>(lastFace - firstFace + 1) * 12);
    // Without a stride one of the vertex buffers is empty, and indexing it below would be invalid;
    // the faces are already copied by then.
    if (!copyVertices || m_stride == 0 || source.m_stride == 0) return IFX_OK;
    const size_t count = static_cast<size_t>(lastVertex - firstVertex) + 1;
    // Equal flags with nonzero strides mean identical layouts, so whole vertices can be copied in
    // one piece.
    if (m_flags == source.m_flags) {
        std::memcpy(&m_vertices[firstVertex * static_cast<size_t>(m_stride)],
                    &source.m_vertices[firstVertex * static_cast<size_t>(source.m_stride)], count * m_stride);
        return IFX_OK;
    }
    // With different formats the same attribute may lie at different offsets and strides, so it is
    // copied vertex by vertex.
    const auto copyAttribute = [&](uint32_t to, uint32_t from, uint32_t bytes) {
        for (size_t i = 0; i < count; ++i) {
            const size_t v = firstVertex + i;
            std::memcpy(&m_vertices[v * m_stride + to], &source.m_vertices[v * source.m_stride + from], bytes);
        }
    };
    const uint32_t shared = m_flags & source.m_flags;
    if (shared & IFX_VERTEX_POSITION) copyAttribute(0, 0, 12);
    if (shared & IFX_VERTEX_NORMAL) copyAttribute(m_normalOffset, source.m_normalOffset, 12);
    if (shared & IFX_VERTEX_DIFFUSE) copyAttribute(m_diffuseOffset, source.m_diffuseOffset, 4);
    // The smaller layer count bounds the copy: from two layers into one, only the first layer's 8
    // bytes per vertex are taken.
    const uint32_t layers = std::min(IFXVertexTextureLayers(m_flags), IFXVertexTextureLayers(source.m_flags));
    if (layers) copyAttribute(m_textureOffset, source.m_textureOffset, 8 * layers);
    return IFX_OK;
}

IFXResultCode IFXVertexMesh::Copy(const IFXVertexMesh& source) {
    // Allocate discards this mesh's buffers before anything is read from the source, so copying a
    // mesh onto itself has to stop here.
    if (&source == this) return IFX_OK;
    IFXResultCode rc = Allocate(source.m_flags, source.m_vertexCount, source.m_faceCount);
    if (IFXFAILURE(rc)) return rc;
    // An empty range is first > last.
    rc = CopyRange(source, source.m_vertexCount ? 0 : 1, source.m_vertexCount - 1, source.m_faceCount ? 0 : 1,
                   source.m_faceCount - 1);
    // The colour bytes arrive in whatever order the source held them, so the marks recording that
    // order come along.
    m_diffuseSwapped = source.m_diffuseSwapped;
    m_specularSwapped = source.m_specularSwapped;
    return rc;
}

IFXResultCode IFXVertexMesh::GetInterface(uint32_t id, IFXVertexMesh** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (id != kInterfaceId) {
        *out = nullptr;
        return IFX_E_UNDEFINED;
    }
    *out = this;
    return IFX_OK;
}

// Diffuse and specular colours do not affect the code. Position and normal give 3 with texture
// layers and 1 without; position without a normal gives 2 for exactly one layer, so two layers
// yield 0.
uint32_t IFXVertexMesh::GetFormatCode() const {
    const bool position = m_flags & IFX_VERTEX_POSITION;
    const bool normal = m_flags & IFX_VERTEX_NORMAL;
    const uint32_t layers = IFXVertexTextureLayers(m_flags);
    if (position && normal) return layers ? 3 : 1;
    if (position && layers == 1) return 2;
    return 0;
}

void IFXVertexMesh::SwapBytes(uint32_t offset) {
    if (m_stride == 0) return;
    // Exchanges bytes 0 and 2 of each four-byte colour. It runs over the capacity, not the count,
    // so that vertices brought in by a later SetVertexCount have the same byte order.
    for (size_t v = 0; v < m_vertexCapacity; ++v)
        std::swap(m_vertices[v * m_stride + offset], m_vertices[v * m_stride + offset + 2]);
}

void IFXVertexMesh::SwapDiffuseRedBlue() {
    if (!(m_flags & IFX_VERTEX_DIFFUSE)) return;
    SwapBytes(m_diffuseOffset);
    // A second call restores the bytes, so the mark flips rather than being set.
    m_diffuseSwapped = !m_diffuseSwapped;
}

void IFXVertexMesh::SwapSpecularRedBlue() {
    if (!(m_flags & IFX_VERTEX_SPECULAR)) return;
    SwapBytes(m_specularOffset);
    m_specularSwapped = !m_specularSwapped;
}

std::unique_ptr<IFXVertexMesh> IFXMeshFactory::Create() {
    std::unique_ptr<IFXVertexMesh> mesh(new (std::nothrow) IFXVertexMesh);
    // The owner has to be set before Allocate, because Layout reads its kind to decide on the
    // stride. The caller owns the mesh; null means memory ran out.
    if (mesh) mesh->SetOwner(m_owner);
    return mesh;
}
