// What the mosaic kernel tells the rest of the program, through the one dispatcher: a stitch
// changed (cameras, links, members or markers: redraw), a shot's equalisation table changed (drop
// its textures), close-panorama mode switched, a preview image or cube face is ready, and the
// question whether a shot that could not be adjusted is to be stitched in forced mode. Each is
// published synchronously; a subscriber's answer is read back right after the publish.
#pragma once

#include <cstdint>

#include "core/CqdNotifier.h"

class CqdImage;

// Cameras, links, members or markers of a stitch changed.
class CmosStitchNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 5000000;

    CmosStitchNotifier() : CqdNotifier(kTypeId, 0) {}
};

// One shot's equalisation table changed.
class CmosShotEqualizedNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 5000001;

    explicit CmosShotEqualizedNotifier(int32_t shotId) : CqdNotifier(kTypeId, 0), m_shotId(shotId) {}
    int32_t GetShotId() const { return m_shotId; }

private:
    int32_t m_shotId;
};

// Close-panorama mode is now `mode`.
class CmosClosePanoramaNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 5000002;

    explicit CmosClosePanoramaNotifier(bool mode) : CqdNotifier(kTypeId, 0), m_mode(mode) {}
    bool GetMode() const { return m_mode; }

private:
    bool m_mode;
};

// A preview of a single image is rendered; the image belongs to the kernel and is good for the
// length of the publish.
class CmosImageRenderedNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 5000003;
    static constexpr int kSubId = 1;

    explicit CmosImageRenderedNotifier(const CqdImage* image) : CqdNotifier(kTypeId, kSubId), m_image(image) {}
    const CqdImage* GetImage() const { return m_image; }

private:
    const CqdImage* m_image;
};

// A preview cube face is rendered, or (abort flag 1, no image) the preview ended without its
// faces. The image belongs to the kernel and is good for the length of the publish.
class CmosCubeSideRenderedNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 5000003;
    static constexpr int kSubId = 2;

    CmosCubeSideRenderedNotifier(uint8_t abort, int32_t face, const CqdImage* image)
        : CqdNotifier(kTypeId, kSubId), m_abort(abort), m_face(face), m_image(image) {}
    uint8_t GetAbort() const { return m_abort; }
    int32_t GetFace() const { return m_face; }
    const CqdImage* GetImage() const { return m_image; }

private:
    uint8_t m_abort;
    int32_t m_face;
    const CqdImage* m_image;
};

// A shot could not be adjusted; a subscriber sets force to have it stitched in forced mode.
class CmosForceStitchNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 5000004;

    CmosForceStitchNotifier() : CqdNotifier(kTypeId, 0) {}
    bool GetForce() const { return m_force; }
    void SetForce(bool force) { m_force = force; }

private:
    bool m_force = false;
};
