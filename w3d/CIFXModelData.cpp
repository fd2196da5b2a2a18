/*
 * Holds the meshes of a model with what is derived from them: a bounding sphere, a volume per mesh
 * and the palette of styles that give each mesh a shader. Sphere and volumes are computed on
 * request and cached; SetMeshGroup invalidates both and resizes the styles to the new mesh count,
 * while MarkBoundsDirty affects the sphere alone. The getters for meshes, compiled record and
 * source hand out plain pointers without adding a reference, whereas GetStylePalette adds one for
 * the caller.
 */
#include "w3d/CIFXModelData.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXStyle.h"

namespace {

struct Vec {
    float x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec ModelDataCross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float ModelDataDot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The stride is in bytes, so vertex 200000 at stride 24 lies 4800000 bytes in. Widening to size_t
// first keeps the product from wrapping at 32 bits where size_t is wider.
Vec PositionAt(const float* positions, uint32_t stride, uint32_t vertex) {
    const float* p = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(positions) +
                                                    static_cast<size_t>(vertex) * stride);
    return {p[0], p[1], p[2]};
}

}  // namespace

IFXResultCode CIFXModelData::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXModelData>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXModelData::GetMeshGroup(IFXMeshList** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_meshes.get();
    return IFX_OK;
}

// Styles hold one shader per mesh, so they are resized when the mesh count changes, for instance
// from 2 to 3. A failed resize does not stop the walk; the last failure is returned. The new
// meshes are stored whatever the result, so an error does not mean that the old ones are still in
// place.
IFXResultCode CIFXModelData::SetMeshGroup(std::unique_ptr<IFXMeshList> meshes, IFXSceneGraph* sceneGraph) {
    m_changed = 1;
    IFXResultCode rc = sceneGraph ? IFX_OK : IFX_E_INVALID_POINTER;
    const uint32_t oldCount = m_meshes ? m_meshes->GetMeshCount() : 0;
    if (meshes && sceneGraph && meshes->GetMeshCount() != oldCount && m_styles) {
        uint32_t id = 0;
        for (IFXResultCode walk = m_styles->First(&id); IFXSUCCESS(walk); walk = m_styles->Next(&id)) {
            IFXPtr<IFXStyle> style;
            if (IFXSUCCESS(IFXGetResourceAs(m_styles.Get(), id, style))) {
                const IFXResultCode resized = style->Allocate(meshes->GetMeshCount(), sceneGraph);
                if (IFXFAILURE(resized)) rc = resized;
            }
        }
    }
    if (meshes.get() != m_meshes.get()) m_meshes = std::move(meshes);
    // What was computed from the old meshes no longer describes them (and may be shorter).
    m_volumesValid = false;
    m_volumes.clear();
    m_boundsDirty = true;
    return rc;
}

IFXResultCode CIFXModelData::GetCompiledRecord(IFXCompiledRecord** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_compiledRecord.get();
    return IFX_OK;
}

IFXResultCode CIFXModelData::SetCompiledRecord(std::unique_ptr<IFXCompiledRecord> record) {
    if (!record) return IFX_E_INVALID_POINTER;
    if (record.get() != m_compiledRecord.get()) m_compiledRecord = std::move(record);
    m_changed = 1;
    return IFX_OK;
}

IFXResultCode CIFXModelData::SetSource(IFXModelDataSource* source) {
    if (!source) return IFX_E_INVALID_POINTER;
    m_source = source;
    return IFX_OK;
}

IFXResultCode CIFXModelData::GetSource(IFXModelDataSource** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_source;
    return IFX_OK;
}

// Does not create the palette as GetStylePalette does. Once a palette exists, out is written even
// when the lookup fails.
IFXResultCode CIFXModelData::GetStyle(uint32_t id, IFXStyle** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_styles) return IFX_E_NOT_INITIALIZED;
    void* style = nullptr;
    const IFXResultCode rc = m_styles->GetResourceAs(id, IFXStyle::kIID, &style);
    *out = static_cast<IFXStyle*>(style);
    return rc;
}

// Creates the palette on first use and keeps it only after Initialize succeeds, so a failed
// attempt can be repeated.
IFXResultCode CIFXModelData::GetStylePalette(IFXPalette** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_styles) {
        IFXPtr<IFXPalette> palette;
        IFXResultCode rc = IFXCreate(CLSID_CIFXPalette, palette);
        if (IFXSUCCESS(rc)) rc = palette->Initialize(10, 0);
        if (IFXFAILURE(rc)) return rc;
        m_styles = std::move(palette);
    }
    *out = m_styles.Get();
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXModelData::SetStylePalette(IFXPalette* palette) {
    if (!palette) return IFX_E_INVALID_POINTER;
    m_styles.Reset(palette);
    return IFX_OK;
}

IFXResultCode CIFXModelData::MarkBoundsDirty() {
    m_boundsDirty = true;
    return IFX_OK;
}

// Takes the centre of the box around all vertices, then in a second pass the distance to the
// farthest vertex. Vertices at (0,0,0) and (4,0,0) give centre (2,0,0) and radius 2; adding
// (2,1,0) moves the centre to (2,0.5,0) and makes the radius the square root of 4.25. Meshes
// without positions are skipped.
IFXResultCode CIFXModelData::ComputeBounds() {
    if (!m_meshes) return IFX_E_NOT_INITIALIZED;
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (uint32_t m = 0; m < m_meshes->GetMeshCount(); ++m) {
        IFXVertexMesh* mesh = m_meshes->GetMesh(m);
        const float* positions = mesh ? mesh->GetPositions() : nullptr;
        if (!positions) continue;
        for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) {
            const Vec p = PositionAt(positions, mesh->GetStride(), v);
            const float c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                if (c[k] < lo[k]) lo[k] = c[k];
                if (c[k] > hi[k]) hi[k] = c[k];
            }
            any = true;
        }
    }
    // A model without vertices gets a sphere of radius zero at the origin and counts as success,
    // so GetBounds clears the dirty flag.
    if (!any) {
        m_bounds = {0, 0, 0, 0};
        return IFX_OK;
    }
    const Vec centre{(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    float radius2 = 0;
    for (uint32_t m = 0; m < m_meshes->GetMeshCount(); ++m) {
        IFXVertexMesh* mesh = m_meshes->GetMesh(m);
        const float* positions = mesh ? mesh->GetPositions() : nullptr;
        if (!positions) continue;
        for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) {
            const Vec d = Sub(PositionAt(positions, mesh->GetStride(), v), centre);
            radius2 = std::fmax(radius2, ModelDataDot(d, d));
        }
    }
    m_bounds = {centre.x, centre.y, centre.z, std::sqrt(radius2)};
    return IFX_OK;
}

// A due computation runs even when out is null. If it fails, the sphere stays dirty for the next
// call and the caller gets IFX_E_INVALID_POINTER whatever the cause.
IFXResultCode CIFXModelData::GetBounds(IFXSphere* out) {
    IFXResultCode rc = IFX_OK;
    if (m_boundsDirty && m_autoBounds) {
        rc = ComputeBounds();
        if (IFXSUCCESS(rc)) m_boundsDirty = false;
    }
    if (!out || IFXFAILURE(rc)) return IFX_E_INVALID_POINTER;
    *out = m_bounds;
    return IFX_OK;
}

// Clearing the dirty flag keeps GetBounds from replacing this sphere until MarkBoundsDirty or
// SetMeshGroup sets the flag again.
IFXResultCode CIFXModelData::SetBounds(float x, float y, float z, float radius) {
    m_bounds = {x, y, z, radius};
    m_boundsDirty = false;
    return IFX_OK;
}

// While this is off, GetBounds returns the stored sphere even if it is dirty; the flag stays set,
// so turning it on again brings the computation back.
IFXResultCode CIFXModelData::SetAutoBounds(uint32_t automatic) {
    m_autoBounds = automatic != 0;
    return IFX_OK;
}

IFXResultCode CIFXModelData::SetDeclarationFlag(uint32_t value) {
    m_declarationFlag = value;
    return IFX_OK;
}

// Adds up, face by face, the tetrahedra between each triangle and the origin. Results gather in a
// local vector, so a failure leaves the earlier volumes and their valid flag as they were.
IFXResultCode CIFXModelData::ComputeMeshVolumes() {
    if (!m_meshes) return IFX_E_NOT_INITIALIZED;
    std::vector<float> volumes;
    try {
        volumes.assign(m_meshes->GetMeshCount(), 0.0f);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    for (uint32_t m = 0; m < m_meshes->GetMeshCount(); ++m) {
        IFXVertexMesh* mesh = m_meshes->GetMesh(m);
        const float* positions = mesh ? mesh->GetPositions() : nullptr;
        if (!positions) continue;
        const uint32_t* faces = mesh->GetFaces();
        float sum = 0;
        for (uint32_t f = 0; f < mesh->GetFaceCount(); ++f) {
            const uint32_t* corner = faces + static_cast<size_t>(f) * 3;
            // Corners are checked before any position is read; one index out of range ends the
            // computation for all meshes.
            if (corner[0] >= mesh->GetVertexCapacity() || corner[1] >= mesh->GetVertexCapacity() ||
                corner[2] >= mesh->GetVertexCapacity())
                return IFX_E_INVALID_RANGE;
            const Vec p0 = PositionAt(positions, mesh->GetStride(), corner[0]);
            const Vec p1 = PositionAt(positions, mesh->GetStride(), corner[1]);
            const Vec p2 = PositionAt(positions, mesh->GetStride(), corner[2]);
            Vec n = ModelDataCross(Sub(p1, p0), Sub(p2, p0));
            const float length = std::sqrt(ModelDataDot(n, n));
            // A nearly degenerate triangle gets a zero normal, which avoids dividing by about zero
            // and makes it add nothing.
            n = length < 0.0001f ? Vec{0, 0, 0} : Vec{n.x / length, n.y / length, n.z / length};
            // Twice the triangle's area times its plane's distance from the origin.
            const Vec twiceArea = Add(Add(ModelDataCross(p0, p2), ModelDataCross(p2, p1)), ModelDataCross(p1, p0));
            // The absolute values make the winding irrelevant. For corners (1,0,0), (0,1,0) and
            // (0,0,1), twice the area is 1.732 and the distance 0.577, so the term is 1; the final
            // factor of one sixth gives 0.1667, the tetrahedron's volume.
            sum += std::fabs(ModelDataDot(n, twiceArea)) * std::fabs(ModelDataDot(n, p0));
        }
        volumes[m] = sum * 0.16666667f;
    }
    m_volumes = std::move(volumes);
    m_volumesValid = true;
    return IFX_OK;
}

// The array has one entry per mesh and belongs to this object; SetMeshGroup or another
// ComputeMeshVolumes ends its validity. Vertices edited in place do not refresh it, so
// ComputeMeshVolumes must then be called directly.
IFXResultCode CIFXModelData::GetMeshVolumes(const float** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_volumesValid) {
        const IFXResultCode rc = ComputeMeshVolumes();
        if (IFXFAILURE(rc)) return rc;
    }
    if (!m_volumesValid) return IFX_E_UNDEFINED;
    *out = m_volumes.data();
    return IFX_OK;
}

IFXResultCode CIFXModelData::SetChangeFlags(uint32_t flags) {
    m_changeFlags = flags;
    return IFX_OK;
}

IFXResultCode CIFXModelData::AddChangeFlags(uint32_t flags) {
    m_changeFlags |= flags;
    return IFX_OK;
}
