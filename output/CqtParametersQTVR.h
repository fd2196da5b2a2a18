// The QuickTime VR settings of a panorama movie: render qualities, view limits, window size and
// tiling. A plain record that the QuickTime settings kernel edits and the movie maker reads; both
// load it from the preferences record ("QT-" keys) and the kernel saves it back.
#pragma once

#include <cstdint>

class CqdPreferences;

class CqtParametersQTVR {
public:
    virtual ~CqtParametersQTVR() = default;

    // Tile counts and the auto-tile size read from a preferences file are brought to at least 1,
    // since the movie maker divides by them.
    void Load(const CqdPreferences& preferences);
    void Save(CqdPreferences& preferences) const;

    // Render quality list keys (2 normal, 3 high).
    int32_t staticRenderQuality = 0;
    int32_t motionRenderQuality = 0;
    // Degrees.
    double panMinimum = 0;
    double panMaximum = 0;
    double panDefault = 0;
    double tiltMinimum = 0;
    double tiltMaximum = 0;
    double tiltDefault = 0;
    double fovMinimum = 0;
    double fovMaximum = 0;
    double fovDefault = 0;
    // Derive the minimum or default field of view from a pixel zoom instead.
    bool optimalMinFov = false;
    bool optimalDefFov = false;
    // Screen pixels per panorama pixel at the minimum and the default field of view.
    double fovMinZoom = 0;
    double fovDefZoom = 0;
    // Pixels.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    // Tiles across and down one face or the panorama (the keys say "width" and "height").
    int32_t tileColumns = 0;
    int32_t tileRows = 0;
    bool autoTiling = false;
    // Pixels per tile side that automatic tiling aims at.
    int32_t autoTileSize = 0;
};
