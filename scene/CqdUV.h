// A texture coordinate (u, v, w) of one or more face corners. Half-edges refer to it per
// channel and a mesh lists the ones in use; several corners may share one record. Records are
// made with new and counted: every half-edge channel and every mesh list entry that refers to a
// record holds one reference (CqdUV::Hold / CqdUV::Drop), and the last one dropped deletes it.
// So whichever of split, copy or removal last lets go of a coordinate frees it, and nothing
// has to know who else still shares it.
#pragma once

#include <cstdint>

#include "geometry/CqdVect3.h"

class CqdUV {
public:
    CqdUV() = default;
    explicit CqdUV(const CqdVect3<double>& coords) : u(coords.x), v(coords.y), w(coords.z) {}
    CqdUV(double u_, double v_, double w_) : u(u_), v(v_), w(w_) {}
    CqdUV(const CqdUV&) = delete;
    CqdUV& operator=(const CqdUV&) = delete;

    CqdVect3<double> GetCoords() const { return {u, v, w}; }

    // Reference counting of heap records; both accept null.
    static void Hold(CqdUV* uv) {
        if (uv) ++uv->m_refs;
    }
    static void Drop(CqdUV* uv) {
        if (uv && --uv->m_refs == 0) delete uv;
    }
    std::int32_t GetReferenceCount() const { return m_refs; }

    double u = 0.0;
    double v = 0.0;
    double w = 0.0;
    // Visit mark of the mesh's stamp protocol; -1 for a new record.
    std::int32_t mark = -1;

private:
    std::int32_t m_refs = 0;
};
