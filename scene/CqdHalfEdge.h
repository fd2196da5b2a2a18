// One side of a mesh edge. A half-edge points TO its end vertex; next follows it in its face's
// ring and starts where it ends, prev precedes it; its twin is the other side of the same edge
// and points to the edge's other vertex. A side without a face (a free side) has no ring links.
// A half-edge also carries the texture coordinate of the face corner at its end vertex, per
// channel. Half-edges are made and destroyed by their edge (CqdEdge) only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/CqdMeshPool.h"
#include "core/CqdSmallVector.h"
#include "geometry/CqdVect3.h"

class CqdEdge;
class CqdFace;
class CqdUV;
class CqdVertex;

class CqdHalfEdge {
public:
    // Every link null, no coordinates, channel 0, not registered with any vertex.
    CqdHalfEdge() = default;
    // Ends at vertex and is appended to its incoming list (and becomes its first half-edge when
    // it has none).
    explicit CqdHalfEdge(CqdVertex* vertex);
    CqdHalfEdge(CqdEdge* edge, CqdVertex* vertex);
    // Lets go of its coordinates; does not unregister from its vertex.
    ~CqdHalfEdge();
    CqdHalfEdge(const CqdHalfEdge&) = delete;
    CqdHalfEdge& operator=(const CqdHalfEdge&) = delete;

    static void* operator new(std::size_t) { return CqdMeshPool<CqdHalfEdge>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<CqdHalfEdge>::Release(record); }

    CqdFace* GetFace() const { return m_face; }
    void SetFace(CqdFace* face) { m_face = face; }
    CqdEdge* GetEdge() const { return m_edge; }
    void SetEdge(CqdEdge* edge) { m_edge = edge; }
    CqdVertex* GetVertex() const { return m_vertex; }
    void SetVertex(CqdVertex* vertex) { m_vertex = vertex; }
    CqdHalfEdge* GetNext() const { return m_next; }
    void SetNext(CqdHalfEdge* h) { m_next = h; }
    CqdHalfEdge* GetPrev() const { return m_prev; }
    void SetPrev(CqdHalfEdge* h) { m_prev = h; }
    CqdHalfEdge* GetTwin() const { return m_twin; }
    void SetTwin(CqdHalfEdge* h) { m_twin = h; }

    // Null-tolerant steps, for walks that may run off a free side.
    static CqdHalfEdge* Next(const CqdHalfEdge* h) { return h ? h->m_next : nullptr; }
    static CqdHalfEdge* Prev(const CqdHalfEdge* h) { return h ? h->m_prev : nullptr; }
    static CqdHalfEdge* Twin(const CqdHalfEdge* h) { return h ? h->m_twin : nullptr; }

    // Texture coordinates per channel. The accessors without a channel read the current one.
    std::int32_t GetChannel() const { return m_texture ? m_texture->channel : 0; }
    void SetChannel(std::int32_t channel);
    CqdUV* GetUV() const { return GetUV(GetChannel()); }
    CqdUV* GetUV(std::int32_t channel) const;
    // The channel's entry refers to uv from now on (null allowed); the record it referred to
    // before loses this reference.
    void SetUV(std::int32_t channel, CqdUV* uv);
    // u, v, w of the current channel's record into out; false (out unchanged) when there is none.
    bool GetUVCoords(CqdVect3<double>& out) const;
    // The same for a given channel; an entry holding null also answers false.
    bool GetUVCoords(std::int32_t channel, CqdVect3<double>& out) const;
    // Takes other's current record on channel 0 when other has one.
    void CopyUVFrom(const CqdHalfEdge& other);
    // Whether the channel has an entry at all (possibly null).
    bool HasUVEntry(std::int32_t channel) const;

private:
    struct UVEntry {
        std::int32_t channel;
        CqdUV* uv;
    };
    // The texture coordinates and the current channel, kept aside: most half-edges have no
    // coordinates and stay on channel 0, and every byte of the half-edge record is memory that a
    // load of millions of them must fault in.
    struct Texture {
        static void* operator new(std::size_t) { return CqdMeshPool<Texture>::Allocate(); }
        static void operator delete(void* record) { CqdMeshPool<Texture>::Release(record); }

        std::int32_t channel = 0;
        // Ordered by channel; few half-edges have more than one.
        CqdSmallVector<UVEntry, 1> uvs;
    };

    Texture& TakeTexture();
    const UVEntry* FindEntry(std::int32_t channel) const;

    std::unique_ptr<Texture> m_texture;
    CqdFace* m_face = nullptr;
    CqdEdge* m_edge = nullptr;
    CqdVertex* m_vertex = nullptr;
    CqdHalfEdge* m_prev = nullptr;
    CqdHalfEdge* m_next = nullptr;
    CqdHalfEdge* m_twin = nullptr;
};
