// The preview movie settings of a panorama movie: whether a preview is made, from the panorama or
// from a file, its size and look. A plain record, loaded from and saved to the preferences record
// ("QT-" keys) by the QuickTime settings kernel, and read by the movie maker.
#pragma once

#include <cstdint>

#include "core/CqdString.h"

class CqdPreferences;

class CqtParametersPreview {
public:
    // Where the preview comes from.
    enum Source : int32_t { kFromPanorama = 0, kFromFile = 1 };
    static constexpr int32_t kMaximumSize = 1000000;

    virtual ~CqtParametersPreview() = default;

    // A preview size read from a preferences file is brought into 1 .. kMaximumSize, the range
    // the dialog accepts: the movie maker sizes pictures by it.
    void Load(const CqdPreferences& preferences);
    void Save(CqdPreferences& preferences) const;

    bool makePreview = false;
    int32_t source = kFromPanorama;
    CqdString fileName;
    // Pixels: the side of a cube face, or the width of a cylinder, in the preview.
    int32_t size = 0;
    bool blur = false;
    bool grey = false;
};
