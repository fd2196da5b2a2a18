/*
 * Turns an author mesh, whose face corners index positions, normals and texture coordinates
 * separately, into one vertex mesh per material, where each corner has a single vertex index.
 * CompileProgressive also records how faces and vertices change between resolutions: Compilation
 * walks the records down to find the vertices needed, allocates, then walks back up emitting
 * vertices and faces. Compile handles the mesh at one resolution and merges corners by equal
 * indices rather than by similar normals. Both count first and fill later, because the meshes are
 * allocated at their final size.
 */
#include "w3d/CIFXMeshCompiler.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <vector>

namespace {

// A cosine, compared with the dot product of two normals; for unit normals 0.999 is an angle of
// about 2.6 degrees.
constexpr float kSameNormal = 0.999f;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A compiled vertex an author position may become: one per material, texture coordinate and
// normal direction. Each position keeps its own list, newest first.
struct Candidate {
    uint32_t material = 0;
    float normal[3] = {};
    uint32_t texCoord = 0;
    // Means nothing until emitted is set: the index is given out on first use in the upward pass,
    // not when the candidate is added.
    uint32_t vertex = 0;
    bool emitted = false;
    uint32_t next = kNone;
};

// What one face corner reads at the author mesh's current resolution.
struct Corner {
    uint32_t position = 0;
    uint32_t material = 0;
    uint32_t texCoord = 0;
    // Points into the author mesh; null when the mesh has no normals, which Similarity takes as a
    // match.
    const float* normal = nullptr;
};

// The state of one Run. Candidates are gathered while the resolution falls and used while it
// rises, so the upward pass must not add any: the meshes are already allocated from m_vertexCount
// by then. Run doesn't clear m_candidates, so an object serves a single run.
class Compilation {
public:
    Compilation(IFXAuthorMesh* mesh, IFXAuthorUpdateRecordGroup* updates, IFXAuthorMeshGroup* group)
        : m_mesh(mesh), m_updates(updates), m_group(group) {
        mesh->GetDescription(&m_description);
        m_hasNormals = m_description.normals != 0;
        m_layers = m_description.textureLayers;
    }

    IFXResultCode Run(float angle, IFXMeshFactory* factory, IFXMeshList* meshes, W3dMeshUpdateSet* set,
                      IFXVertexMap* map) {
        // Written as a negation so that NaN, like a negative or too large angle, becomes 180. The
        // threshold is then -1 and normals no longer keep vertices apart at lower resolutions; 60
        // degrees gives 0.5.
        if (!(angle >= 0) || angle > 180) angle = 180;
        m_threshold = std::cos(angle * 0.017453292519444445f);

        // The face count and the corners read from the mesh depend on the current resolution, so
        // it is raised to the full one before anything is counted.
        m_updates->SetResolution(m_group, m_updates->GetNumRecords());
        const uint32_t positions = m_mesh->GetNumPositions();
        const uint32_t materials = m_mesh->CountMaterials();
        // Resolution counts positions and record r leads from resolution r to r + 1, so there must
        // be one record per position.
        if (m_updates->GetNumRecords() != positions || materials == 0) return IFX_E_UNDEFINED;
        const uint32_t faces = m_mesh->GetNumFaces();
        // The compiled meshes are indexed by material id, so ids must be 0 to materials - 1.
        for (uint32_t f = 0; f < faces; ++f)
            if (Face(f).Material() >= materials) return IFX_E_MATERIAL_ID_RANGE;

        m_heads.assign(positions, kNone);
        m_vertexCount.assign(materials, 0);
        std::vector<uint32_t> faceCount(materials, 0), faceInMesh(faces);
        std::vector<uint32_t> remembered(size_t{faces} * 3);

        // Full resolution: exact matching.
        for (uint32_t f = 0; f < faces; ++f) {
            const uint32_t material = Face(f).Material();
            // Numbers the faces within their material: materials 0, 1, 0 give 0, 0, 1. The upward
            // pass appends faces in the same order, so this number is also the face's place in its
            // compiled mesh.
            faceInMesh[f] = faceCount[material]++;
            for (int c = 0; c < 3; ++c) {
                Corner corner;
                if (!Read(f, c, &corner)) return IFX_E_INVALID_RANGE;
                float best;
                uint32_t found = Best(corner, &best);
                // The merge angle plays no part here; at full resolution normals that differ by
                // more than kSameNormal allows stay separate vertices.
                if (found == kNone || best < kSameNormal) found = Add(corner);
                // Kept as the fallback for a corner that finds no candidate when its face is added
                // in the upward pass.
                remembered[size_t{f} * 3 + c] = found;
            }
        }

        // Downward: the vertices every lower resolution needs, and how many records and entries
        // each compiled mesh will have.
        std::vector<uint32_t> recordCount(materials, 0), entryCount(materials, 0);
        std::vector<bool> touched(materials);
        // On entry to each step the mesh stands at resolution r + 1, where the faces that record r
        // added still exist. Whatever concerns materials and added faces must be read before
        // SetResolution lowers it to r.
        for (uint32_t r = positions; r-- > 0;) {
            std::fill(touched.begin(), touched.end(), false);
            const W3dAuthorUpdateRecord* record = m_updates->GetRecord(r);
            std::vector<const W3dAuthorUpdateEntry*> entries;
            for (uint32_t e = 0; e < record->entryCount; ++e) {
                const W3dAuthorUpdateEntry& entry = record->entries[e];
                // Entries for faces that don't exist at this resolution are skipped; the upward
                // pass repeats this test at the same resolution, so both passes see the same
                // entries.
                if (entry.kind == W3D_AUTHOR_NOTHING || entry.face >= m_mesh->GetNumFaces()) continue;
                if (entry.corner > 2) return IFX_E_INVALID_RANGE;
                const uint32_t material = Face(entry.face).Material();
                touched[material] = true;
                // An upper bound, used to reserve room: the upward pass drops entries that turn
                // out not to change the vertex.
                ++entryCount[material];
                entries.push_back(&entry);
            }
            // Faces are added at the end, so the last facesAdded of them belong to this record:
            // with 10 faces and 2 added, these are 8 and 9.
            const uint32_t firstAdded = m_mesh->GetNumFaces() - record->facesAdded;
            for (uint32_t f = firstAdded; f < m_mesh->GetNumFaces(); ++f) touched[Face(f).Material()] = true;
            m_updates->SetResolution(m_group, r);
            for (const W3dAuthorUpdateEntry* entry : entries) {
                Corner corner;
                if (!Read(entry->face, entry->corner, &corner)) return IFX_E_INVALID_RANGE;
                float best;
                const uint32_t found = Best(corner, &best);
                // A corner at a lower resolution may borrow a vertex whose normal lies within the
                // merge angle. At 60 degrees a dot product of 0.7 reuses the candidate, while 0.3
                // adds a new one.
                if (found == kNone || best < m_threshold) Add(corner);
            }
            // A record is counted once per material it touches, however many faces or entries it
            // has there.
            for (uint32_t m = 0; m < materials; ++m) recordCount[m] += touched[m] ? 1 : 0;
        }

        if (IFXFAILURE(meshes->Initialize(materials))) return IFX_E_OUT_OF_MEMORY;
        set->recordSets.assign(materials, {});
        set->resolutionTables.assign(materials, {});
        // Both are numbers of author positions, not of compiled vertices.
        set->fullResolution = set->maxResolution = positions;
        const uint32_t attributes = uint32_t{IFX_VERTEX_POSITION} | (m_hasNormals ? uint32_t{IFX_VERTEX_NORMAL} : 0u);
        std::vector<IFXVertexMesh*> compiled(materials);
        for (uint32_t m = 0; m < materials; ++m) {
            set->recordSets[m].records.reserve(recordCount[m]);
            set->recordSets[m].entries.reserve(entryCount[m]);
            set->resolutionTables[m].reserve(recordCount[m]);
            std::unique_ptr<IFXVertexMesh> mesh = factory->Create();
            if (!mesh) return IFX_E_OUT_OF_MEMORY;
            if (IFXFAILURE(mesh->Allocate(IFXVertexFlags(attributes, m_layers), m_vertexCount[m], faceCount[m])))
                return IFX_E_OUT_OF_MEMORY;
            // Allocate made room for the final counts; from zero the counts now serve as the
            // append positions of the upward pass.
            mesh->SetFaceCount(0);
            mesh->SetVertexCount(0);
            // The raw pointer is taken before the move hands ownership to the mesh list, and is
            // used for the rest of the run.
            compiled[m] = mesh.get();
            meshes->SetMesh(m, std::move(mesh));
            meshes->SetValue(m, m);
        }

        // Upward: emit vertices and faces in resolution order and record every change.
        std::vector<W3dMeshUpdateRecord> current(materials);
        // Gives a candidate its vertex index the first time a face needs it, and counts it in the
        // record being built. Indices thus follow the order of first use by resolution: the
        // vertices of a coarse mesh come before those that finer ones add. Only the index is
        // settled here; the vertex data is written after the loop.
        auto emit = [&](uint32_t candidate, W3dMeshUpdateRecord& record) {
            Candidate& k = m_candidates[candidate];
            if (!k.emitted) {
                IFXVertexMesh* mesh = compiled[k.material];
                k.vertex = mesh->GetVertexCount();
                k.emitted = true;
                mesh->SetVertexCount(k.vertex + 1);
                ++record.verticesAdded;
            }
            return k.vertex;
        };
        for (uint32_t p = 0; p < positions; ++p) {
            std::fill(touched.begin(), touched.end(), false);
            // Read before the resolution is raised, so that the faces from here to the new count
            // are the ones record p adds.
            const uint32_t before = m_mesh->GetNumFaces();
            m_updates->SetResolution(m_group, p + 1);
            for (uint32_t f = before; f < m_mesh->GetNumFaces(); ++f) {
                const uint32_t material = Face(f).Material();
                touched[material] = true;
                W3dMeshUpdateRecord& record = current[material];
                ++record.facesAdded;
                IFXVertexMesh* mesh = compiled[material];
                const uint32_t at = mesh->GetFaceCount();
                mesh->SetFaceCount(at + 1);
                // A face comes in with its corners as they stand at this resolution; later records
                // move them to where they are at full resolution. Its full-resolution vertices
                // would put positions on the coarse mesh that it does not have yet.
                for (int c = 0; c < 3; ++c) {
                    Corner corner;
                    if (!Read(f, c, &corner)) return IFX_E_INVALID_RANGE;
                    float best;
                    uint32_t found = Best(corner, &best);
                    // The full-resolution vertex of this same corner stands in when no candidate
                    // has its present position, material and texture coordinate.
                    if (found == kNone) found = remembered[size_t{f} * 3 + c];
                    mesh->GetFaces()[size_t{at} * 3 + c] = emit(found, record);
                }
            }
            // Entries come after the new faces because an entry may name a face this record has
            // just added; its slot must be filled before it is compared.
            const W3dAuthorUpdateRecord* record = m_updates->GetRecord(p);
            for (uint32_t e = 0; e < record->entryCount; ++e) {
                const W3dAuthorUpdateEntry& entry = record->entries[e];
                if (entry.kind == W3D_AUTHOR_NOTHING || entry.face >= m_mesh->GetNumFaces()) continue;
                const uint32_t material = Face(entry.face).Material();
                touched[material] = true;
                IFXVertexMesh* mesh = compiled[material];
                const uint32_t face = faceInMesh[entry.face];
                // Guards the slot below against a face not yet appended to its compiled mesh. The
                // corner number needs no test here, as the downward pass refused any above 2.
                if (face >= mesh->GetFaceCount()) return IFX_E_INVALID_RANGE;
                uint32_t& slot = mesh->GetFaces()[size_t{face} * 3 + entry.corner];
                Corner corner;
                if (!Read(entry.face, entry.corner, &corner)) return IFX_E_INVALID_RANGE;
                float best;
                uint32_t found = Best(corner, &best);
                if (found == kNone) found = m_heads[corner.position];
                if (found == kNone) return IFX_E_INVALID_RANGE;
                const uint32_t old = slot;
                const uint32_t now = emit(found, current[material]);
                slot = now;
                // Different author corners can share one vertex through merging, so an entry may
                // change nothing. It is then left out, though the material still gets its record
                // for this resolution.
                if (now == old) continue;
                // Old and new vertex are both kept, enough to apply the change going up and to
                // undo it going down.
                set->recordSets[material].entries.push_back({face, entry.corner, now, old});
                ++current[material].entryCount;
            }
            for (uint32_t m = 0; m < materials; ++m) {
                // Materials that record p doesn't touch get no record, so the table tells which
                // step each record belongs to. A material touched at p = 2 and p = 5 has two
                // records and the table 2, 5.
                if (!touched[m]) continue;
                set->recordSets[m].records.push_back(current[m]);
                set->resolutionTables[m].push_back(p);
                current[m] = {};
            }
        }

        // Vertex data, and which compiled vertices each author position became.
        if (map && (IFXFAILURE(map->Initialize(1)) || IFXFAILURE(map->InitializeRows(0, positions))))
            return IFX_E_OUT_OF_MEMORY;
        for (uint32_t i = 0; i < positions; ++i) {
            const float* position = m_mesh->GetPosition(i);
            for (uint32_t k = m_heads[i]; k != kNone; k = m_candidates[k].next) {
                const Candidate& c = m_candidates[k];
                // A candidate that no face or entry used has no vertex index, so it must be
                // neither written nor mapped.
                if (!c.emitted) continue;
                IFXVertexMesh* mesh = compiled[c.material];
                const uint32_t stride = mesh->GetStride();
                // Stride is in bytes, hence the step through uint8_t; widening to size_t keeps the
                // product from wrapping at 32 bits.
                float* v = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(mesh->GetPositions()) +
                                                    size_t{c.vertex} * stride);
                std::copy(position, position + 3, v);
                if (m_hasNormals) {
                    float* n = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(mesh->GetNormals()) +
                                                        size_t{c.vertex} * stride);
                    // The normal is that of the corner that created the candidate; corners merged
                    // into it later don't change it by averaging.
                    std::copy(c.normal, c.normal + 3, n);
                }
                for (uint32_t l = 0; l < m_layers; ++l) {
                    // The index taken from layer 0 is used for every layer, while Read checked it
                    // against layer 0 alone, so the other layers need the null test.
                    const float* uv = m_mesh->GetTexCoord(c.texCoord, l);
                    if (!uv) return IFX_E_INVALID_RANGE;
                    float* t = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(mesh->GetTextureCoordinates(l)) +
                                                        size_t{c.vertex} * stride);
                    t[0] = uv[0], t[1] = uv[1];
                }
                if (map && IFXFAILURE(map->Append(0, i, c.material, c.vertex))) return IFX_E_OUT_OF_MEMORY;
            }
        }
        return IFX_OK;
    }

private:
    // Drops the result of GetFace, so f must be below the face count at the current resolution;
    // the callers loop up to that count or test against it.
    W3dFaceAccessor Face(uint32_t f) {
        W3dFaceAccessor face;
        m_mesh->GetFace(f, &face);
        return face;
    }

    // Reads one corner at the current resolution. The position is checked here because Best, Add
    // and the head lookups index m_heads with it unchecked.
    bool Read(uint32_t f, uint32_t c, Corner* out) {
        W3dFaceAccessor face;
        if (IFXFAILURE(m_mesh->GetFace(f, &face))) return false;
        out->position = face.Positions()[c];
        out->material = face.Material();
        out->texCoord = m_layers ? face.TexCoords(0)[c] : 0;
        out->normal = m_hasNormals ? m_mesh->GetNormal(face.Normals()[c]) : nullptr;
        if (out->position >= m_heads.size() || (m_hasNormals && !out->normal)) return false;
        return !m_layers || out->texCoord < m_description.texCoordsPerLayer[0];
    }

    float Similarity(const Candidate& k, const Corner& corner) const {
        // Without normals each candidate scores 1, which passes both kSameNormal and any merge
        // threshold, so material and texture coordinate alone decide.
        if (!corner.normal) return 1.0f;
        return k.normal[0] * corner.normal[0] + k.normal[1] * corner.normal[1] + k.normal[2] * corner.normal[2];
    }

    // The candidate of the corner's position, material and texture coordinate whose normal is
    // closest to the corner's; the search stops at the first that counts as the same normal.
    uint32_t Best(const Corner& corner, float* best) const {
        uint32_t found = kNone;
        *best = -2.0f;
        for (uint32_t k = m_heads[corner.position]; k != kNone; k = m_candidates[k].next) {
            const Candidate& c = m_candidates[k];
            if (c.material != corner.material || c.texCoord != corner.texCoord) continue;
            const float d = Similarity(c, corner);
            // The first match is taken whatever its score, so kNone means that no candidate shares
            // the position, material and texture coordinate. The score counts only when something
            // was found.
            if (found == kNone || d > *best) found = k, *best = d;
            if (d >= kSameNormal) break;
        }
        return found;
    }

    // Puts the new candidate at the head of its position's list and counts it towards the vertices
    // to allocate for its material. It doesn't look for an equal one; callers ask Best first.
    uint32_t Add(const Corner& corner) {
        Candidate c;
        c.material = corner.material;
        c.texCoord = corner.texCoord;
        if (corner.normal) std::copy(corner.normal, corner.normal + 3, c.normal);
        c.next = m_heads[corner.position];
        m_candidates.push_back(c);
        m_heads[corner.position] = static_cast<uint32_t>(m_candidates.size() - 1);
        ++m_vertexCount[corner.material];
        return m_heads[corner.position];
    }

    // These three are borrowed, not owned; CompileProgressive holds the mesh for as long as this
    // object lives.
    IFXAuthorMesh* m_mesh;
    IFXAuthorUpdateRecordGroup* m_updates;
    IFXAuthorMeshGroup* m_group;
    W3dMeshDescription m_description;
    bool m_hasNormals = false;
    uint32_t m_layers = 0;
    float m_threshold = -1;
    // Grows during the first two passes, so lists link by index; a pointer into it would not
    // survive a push_back.
    std::vector<Candidate> m_candidates;
    std::vector<uint32_t> m_heads;
    std::vector<uint32_t> m_vertexCount;
};

}  // namespace

IFXResultCode CIFXMeshCompiler::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXMeshCompiler>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// The vertex map may be null, the other pointers may not. A failed run can leave the mesh list and
// update set partly filled, and the group at whatever resolution it had reached.
IFXResultCode CIFXMeshCompiler::CompileProgressive(float mergeAngle, IFXAuthorMeshGroup* group,
                                                   IFXAuthorUpdateRecordGroup* updates, IFXMeshFactory* factory,
                                                   IFXMeshList* meshes, W3dMeshUpdateSet* updateSet,
                                                   IFXVertexMap* vertexMap) {
    if (!group || !updates || !factory || !meshes || !updateSet) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(0));
    if (!mesh) return IFX_E_INVALID_POINTER;
    try {
        Compilation compilation(mesh.Get(), updates, group);
        return compilation.Run(mergeAngle, factory, meshes, updateSet, vertexMap);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
}

namespace {

// Stands both for an attribute the mesh doesn't have and for the end of a key list.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// What makes two corners of one material and position the same compiled vertex.
struct VertexKey {
    uint32_t color = kAbsent;
    uint32_t normal = kAbsent;
    uint32_t texCoords[kW3dMaxTextureLayers] = {};
    uint32_t layers = 0;
    uint32_t next = kAbsent;  // the key added before it at the same material and position
    // Compares indices, not the values behind them: equal normals stored under two indices give
    // two vertices. The link in next is left out, since it says nothing about the vertex.
    bool operator==(const VertexKey& o) const {
        return color == o.color && normal == o.normal && layers == o.layers &&
               std::equal(texCoords, texCoords + layers, o.texCoords);
    }
};

// Packs four floats into bytes, the first in the lowest: 1, 0.5, 0, 1 become 255, 127, 0, 255, or
// 0xFF007FFF.
uint32_t PackColor(const float* c) {
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        // Truncated toward zero; values no integer holds (and NaN) count as 0.
        const float x = c[i] * 255.0f;
        const int32_t t = (x > -2147483648.0f && x < 2147483648.0f) ? static_cast<int32_t>(x) : 0;
        packed |= (static_cast<uint32_t>(t) & 0xFF) << (8 * i);
    }
    return packed;
}

// Finds the element of a vertex by stepping whole strides in bytes from the attribute's first
// element, whatever the type T.
template <class T>
T* At(void* first, uint32_t stride, uint32_t index) {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(first) + size_t{index} * stride);
}

}  // namespace

IFXResultCode CIFXMeshCompiler::Compile(IFXAuthorMeshGroup* group, IFXMeshFactory* factory, IFXMeshList* meshes,
                                        uint32_t materialCount, const uint32_t* requestedAttributes,
                                        IFXVertexMap* vertexMap) {
    if (!group || !factory || !meshes) return IFX_E_INVALID_POINTER;
    if (materialCount == 0) return IFX_E_UNDEFINED;
    IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(0));
    if (!mesh) return IFX_E_INVALID_POINTER;
    try {
        W3dMeshDescription d;
        mesh->GetDescription(&d);
        const uint32_t positions = mesh->GetNumPositions(), faces = mesh->GetNumFaces();
        const uint32_t layers = mesh->GetNumTexLayers();
        const bool normals = mesh->GetNumNormals() != 0, colors = mesh->GetNumColorSets() != 0;
        // The caller's count is a minimum: with 2 asked for and a face of material 4 there are 5
        // meshes, those without faces being empty. The scan comes first because the tables below
        // are sized and indexed by it.
        uint32_t count = materialCount;
        for (uint32_t f = 0; f < faces; ++f) {
            W3dFaceAccessor face;
            mesh->GetFace(f, &face);
            // Ids index the compiled meshes; huge ids would make that many of them.
            if (face.Material() >= IFXMeshCompiler::kMaxMaterials) return IFX_E_MATERIAL_ID_RANGE;
            count = std::max(count, face.Material() + 1);
        }

        // Keys per (material, position), newest first; each corner remembers its key.
        std::vector<VertexKey> keys;
        // Heads by (material << 32 | position), so only pairs that occur take room; walked in order
        // they give material by material, position by position.
        std::map<uint64_t, uint32_t> heads;
        // Uses find rather than operator[], which would insert a head for a pair that doesn't
        // occur.
        auto headOf = [&](uint32_t m, uint32_t p) {
            const auto it = heads.find(uint64_t{m} << 32 | p);
            return it == heads.end() ? kAbsent : it->second;
        };
        // Holds the key of each corner, not its vertex, since vertices can be numbered only when
        // all keys are known.
        std::vector<uint32_t> corner(size_t{faces} * 3);
        std::vector<uint32_t> faceCount(count, 0);
        for (uint32_t f = 0; f < faces; ++f) {
            W3dFaceAccessor face;
            mesh->GetFace(f, &face);
            const uint32_t material = face.Material();
            ++faceCount[material];
            for (int c = 0; c < 3; ++c) {
                VertexKey key;
                const uint32_t position = face.Positions()[c];
                if (position >= positions) return IFX_E_INVALID_RANGE;
                // Without colours or normals the field stays kAbsent in each key and so keeps no
                // corners apart.
                if (colors) key.color = face.Colors(0)[c];
                if (normals) key.normal = face.Normals()[c];
                key.layers = layers;
                for (uint32_t l = 0; l < layers; ++l) key.texCoords[l] = face.TexCoords(l)[c];
                // A reference into the map, so setting head below updates the list itself. It
                // stays valid when keys grows, because the map is a separate container whose
                // entries don't move.
                uint32_t& head = heads.try_emplace(uint64_t{material} << 32 | position, kAbsent).first->second;
                uint32_t found = kAbsent;
                for (uint32_t k = head; k != kAbsent && found == kAbsent; k = keys[k].next)
                    if (keys[k] == key) found = k;
                if (found == kAbsent) {
                    key.next = head;
                    keys.push_back(key);
                    found = head = static_cast<uint32_t>(keys.size() - 1);
                }
                corner[size_t{f} * 3 + c] = found;
            }
        }

        // Vertices of each material: position by position, each list from its head.
        std::vector<uint32_t> vertexOf(keys.size()), vertexCount(count, 0);
        // The map's order gives each material its own run of numbers. If material 0 has key 2 at
        // position 3 and keys 5 then 4 at position 7, they become vertices 0, 1 and 2. The loop
        // that writes the vertices must walk in this same order.
        for (const auto& [where, head] : heads)
            for (uint32_t k = head; k != kAbsent; k = keys[k].next) vertexOf[k] = vertexCount[where >> 32]++;
        if (vertexMap) {
            if (IFXFAILURE(vertexMap->Initialize(1)) || IFXFAILURE(vertexMap->InitializeRows(0, positions)))
                return IFX_E_OUT_OF_MEMORY;
            std::vector<uint64_t> byPosition;
            // Swaps the halves so that sorting goes by position first and material second:
            // material 1 at position 7 becomes 7 in the upper half and 1 in the lower.
            for (const auto& [where, head] : heads) byPosition.push_back((where << 32) | (where >> 32));
            std::sort(byPosition.begin(), byPosition.end());
            for (uint64_t pm : byPosition) {
                const uint32_t p = static_cast<uint32_t>(pm >> 32), m = static_cast<uint32_t>(pm);
                for (uint32_t k = headOf(m, p); k != kAbsent; k = keys[k].next)
                    if (IFXFAILURE(vertexMap->Append(0, p, m, vertexOf[k]))) return IFX_E_OUT_OF_MEMORY;
            }
        }

        uint32_t attributes = uint32_t{IFX_VERTEX_POSITION} | uint32_t{IFX_VERTEX_NORMAL};
        uint32_t meshLayers = layers;
        if (requestedAttributes) {
            // A request can add diffuse and specular colours; its other attribute bits are
            // ignored, as position and normal are already set.
            attributes |= *requestedAttributes & (uint32_t{IFX_VERTEX_DIFFUSE} | uint32_t{IFX_VERTEX_SPECULAR});
            // A request can raise the number of texture layers but not lower it.
            meshLayers = std::max(meshLayers, IFXVertexTextureLayers(*requestedAttributes));
        }
        if (IFXFAILURE(meshes->Initialize(count))) return IFX_E_OUT_OF_MEMORY;
        std::vector<IFXVertexMesh*> compiled(count);
        for (uint32_t m = 0; m < count; ++m) {
            std::unique_ptr<IFXVertexMesh> out = factory->Create();
            if (!out || IFXFAILURE(out->Allocate(IFXVertexFlags(attributes, meshLayers), vertexCount[m], faceCount[m])))
                return IFX_E_OUT_OF_MEMORY;
            // Back to zero after allocating, since the loops below use the counts to append.
            out->SetFaceCount(0);
            out->SetVertexCount(0);
            compiled[m] = out.get();
            meshes->SetMesh(m, std::move(out));
            meshes->SetValue(m, m);
        }
        for (uint32_t f = 0; f < faces; ++f) {
            W3dFaceAccessor face;
            mesh->GetFace(f, &face);
            IFXVertexMesh* out = compiled[face.Material()];
            const uint32_t at = out->GetFaceCount();
            out->SetFaceCount(at + 1);
            // The indices name vertices that are written only further down, which works because
            // their numbers are already settled.
            for (int c = 0; c < 3; ++c) out->GetFaces()[size_t{at} * 3 + c] = vertexOf[corner[size_t{f} * 3 + c]];
        }

        // Lets the compile run to its end and still report texture layers that had no source.
        IFXResultCode result = IFX_OK;
        for (const auto& [where, head] : heads) {
            IFXVertexMesh* out = compiled[where >> 32];
            const uint32_t p = static_cast<uint32_t>(where);
            const uint32_t stride = out->GetStride();
            for (uint32_t k = head; k != kAbsent; k = keys[k].next) {
                const VertexKey& key = keys[k];
                // Comes out equal to vertexOf[k], which the faces already use, because the walk is
                // the same.
                const uint32_t v = out->GetVertexCount();
                out->SetVertexCount(v + 1);
                std::copy_n(mesh->GetPosition(p), 3, At<float>(out->GetPositions(), stride, v));
                if (normals) {
                    const float* n = mesh->GetNormal(key.normal);
                    if (!n) return IFX_E_INVALID_RANGE;
                    std::copy_n(n, 3, At<float>(out->GetNormals(), stride, v));
                }
                for (uint32_t l = 0; l < meshLayers; ++l) {
                    const float* uv = l < key.layers ? mesh->GetTexCoord(key.texCoords[l], l) : nullptr;
                    // Two cases meet here: a layer the mesh has but whose index finds nothing ends
                    // the compile, while a layer that was only requested is left unwritten and
                    // noted in the result. With 1 layer in the mesh and 2 requested, layer 1 takes
                    // the second path.
                    if (!uv) {
                        if (l < key.layers) return IFX_E_INVALID_RANGE;
                        result = IFX_E_MISSING_TEXCOORD;
                        continue;
                    }
                    std::copy_n(uv, 2, At<float>(out->GetTextureCoordinates(l), stride, v));
                }
                // Colours are written when the mesh has them and the caller asked for diffuse;
                // otherwise there is no source or no room for them.
                if (colors && (attributes & IFX_VERTEX_DIFFUSE)) {
                    const float* color = mesh->GetColor(key.color, 0);
                    if (!color) return IFX_E_INVALID_RANGE;
                    *At<uint32_t>(out->GetDiffuseColors(), stride, v) = PackColor(color);
                }
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
}
