// What a panorama movie maker takes from the QuickTime settings kernel before it makes a movie
// (CqtPrefsKernel::FillMovieSettings): the compressor of the tiles and of the preview, and the
// QuickTime VR, preview and annotation records. The compressor instances stay the kernel's: a
// maker uses them and never closes them.
#pragma once

#include "output/CqtParametersAnnotations.h"
#include "output/CqtParametersPreview.h"
#include "output/CqtParametersQTVR.h"
#include "platform/MvQuickTime.h"

struct CqtMovieCodec {
    MvQt::CodecType type = MvQt::kCinepakCodecType;
    // A codec quality 0 .. 1024 once filled.
    MvQt::CodecQ quality = 3;
    MvQt::Component component = nullptr;
    MvQt::ComponentInstance instance = nullptr;
};

struct CqtMovieSettings {
    CqtMovieCodec movieCodec;
    CqtMovieCodec previewCodec;
    CqtParametersQTVR qtvr;
    CqtParametersPreview preview;
    CqtParametersAnnotations annotations;
};
