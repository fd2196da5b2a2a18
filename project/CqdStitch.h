// A stitch: the shots stitched into one panorama (not owned: the database owns shots), the
// directed link flags between member shots that have been matched against each other, the stitch
// indices handed out, the viewing camera, and the focal length and radial distortion all its
// shots share, each with a state (0 initialised, 1 fixed). Shots joined through links carry one
// stitch index; 0 means not stitched. Registered in the project database under ids of type 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "core/CqdElement.h"
#include "core/CqdMapIterator.h"
#include "geometry/CqdCameraParameters.h"

class CqdDatabase;
class CqdShot;

class CqdStitch : public CqdElementNamed {
public:
    using Members = std::map<int32_t, CqdShot*>;
    using Links = std::map<int32_t, std::map<int32_t, bool>>;

    static constexpr double kDefaultFocal = 622.2222222;

    CqdStitch() = default;
    CqdStitch(const CqdStitch&) = delete;
    CqdStitch& operator=(const CqdStitch&) = delete;
    ~CqdStitch() override = default;

    // Changed in place by the kernels.
    double& GetFocal() { return m_focal; }
    double& GetDistortion() { return m_distortion; }
    int32_t GetFocalState() const { return m_focalState; }
    void SetFocalState(int32_t state) { m_focalState = state; }
    int32_t GetDistortionState() const { return m_distortionState; }
    void SetDistortionState(int32_t state) { m_distortionState = state; }
    CqdCameraParameters& GetViewingCamera() { return m_viewingCamera; }

    // The members in ascending shot id.
    CqdMapIterator<CqdShot*> GetShotIterator() { return CqdMapIterator<CqdShot*>(&m_members); }
    Members& GetMembers() { return m_members; }
    const Members& GetMembers() const { return m_members; }
    // Enters the shot under its element id (replacing a member of that id).
    void AddShot(CqdShot* shot);
    // Whether this very shot object is a member.
    bool HasShot(const CqdShot* shot) const;
    int GetShotCount() const { return static_cast<int>(m_members.size()); }
    // Members whose stitch index is not 0.
    int GetIndexedShotCount() const;

    Links& GetLinks() { return m_links; }
    const Links& GetLinks() const { return m_links; }
    // The flag from a to b; false when the link map has no such entry.
    bool IsLinked(int32_t a, int32_t b) const;
    void SetLink(int32_t a, int32_t b, bool flag) { m_links[a][b] = flag; }
    std::set<int32_t>& GetIndexSet() { return m_indices; }
    const std::set<int32_t>& GetIndexSet() const { return m_indices; }

    // Gives every linked member a stitch index: shots linked only to themselves (each stitched but
    // matched against nothing) an index of their own each, first and in ascending id, their
    // self-link cleared; then each group of shots joined through links one index, groups in
    // ascending order of their smallest member. A member with no link keeps its index but uses up
    // one value, so the index set may have gaps. Neither the index set nor the members' indices
    // are cleared first.
    void AssignStitchIndices();

    // Version 1; members (key and shot id); the link map; the viewing camera; focal length,
    // distortion and their states. Read looks each member up in the database and takes a whole
    // record or nothing: a member that names no shot of the database, or is keyed under another
    // id than its shot's, refuses the record.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file, CqdDatabase& database);

private:
    Members m_members;
    Links m_links;
    std::set<int32_t> m_indices;
    CqdCameraParameters m_viewingCamera;
    double m_focal = kDefaultFocal;
    double m_distortion = 0.0;
    int32_t m_focalState = 0;
    int32_t m_distortionState = 0;
};
