/*
 * Keeps a named list of motion tracks addressed by position; tracks are appended and none is
 * removed, so an index from AddTrack stays good. Tracks go in and out as copies, and running out
 * of memory while copying comes back as a result code instead of an exception.
 */
#include "w3d/CIFXMotionResource.h"

#include <new>

IFXResultCode CIFXMotionResource::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXMotionResource>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXMotionResource::SetName(const CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    return m_name.Assign(name);
}

IFXResultCode CIFXMotionResource::GetName(CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    return name->Assign(&m_name);
}

IFXResultCode CIFXMotionResource::AddTrack(const W3dMotionTrack& track, uint32_t* index) {
    try {
        m_tracks.push_back(track);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    if (index) *index = static_cast<uint32_t>(m_tracks.size() - 1);
    return IFX_OK;
}

IFXResultCode CIFXMotionResource::GetTrack(uint32_t index, W3dMotionTrack* out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (index >= m_tracks.size()) return IFX_E_INVALID_RANGE;
    try {
        *out = m_tracks[index];
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

// Replaces the keys alone; whatever else the track holds stays as AddTrack stored it.
IFXResultCode CIFXMotionResource::SetTrackKeys(uint32_t index, const std::vector<W3dKeyFrame>& keys) {
    if (index >= m_tracks.size()) return IFX_E_INVALID_RANGE;
    try {
        m_tracks[index].keys = keys;
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}
