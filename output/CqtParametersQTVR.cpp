/*
 * Copies the view limits, qualities, window size and tiling between the record and the
 * preferences, field by field. Only the tile counts and the auto-tile size are corrected, and only
 * on loading; the angles come in as stored, so a minimum above its maximum survives a load. A new
 * setting needs a line in both methods, or it is lost between loading and saving.
 */
#include "output/CqtParametersQTVR.h"

#include <algorithm>

#include "core/CqdPreferences.h"

void CqtParametersQTVR::Load(const CqdPreferences& p) {
    staticRenderQuality = p.GetQtRenderQualityStatic();
    motionRenderQuality = p.GetQtRenderQualityMotion();
    panMinimum = p.GetQtPanMinimum();
    panMaximum = p.GetQtPanMaximum();
    panDefault = p.GetQtPanDefault();
    tiltMinimum = p.GetQtTiltMinimum();
    tiltMaximum = p.GetQtTiltMaximum();
    tiltDefault = p.GetQtTiltDefault();
    fovMinimum = p.GetQtFovMinimum();
    fovMaximum = p.GetQtFovMaximum();
    fovDefault = p.GetQtFovDefault();
    optimalMinFov = p.GetQtOptimalMinFov();
    optimalDefFov = p.GetQtOptimalDefFov();
    fovMinZoom = p.GetQtFovMinZoom();
    fovDefZoom = p.GetQtFovDefZoom();
    windowWidth = p.GetQtWindowsWidth();
    windowHeight = p.GetQtWindowsHeight();
    // A stored 0 or -3 becomes 1, while 4 stays 4.
    tileColumns = std::max(1, p.GetQtTileWidth());
    tileRows = std::max(1, p.GetQtTileHeight());
    autoTiling = p.GetQtAutoTiling();
    autoTileSize = std::max(1, p.GetQtAutoTileSize());
}

void CqtParametersQTVR::Save(CqdPreferences& p) const {
    p.SetQtRenderQualityStatic(staticRenderQuality);
    p.SetQtRenderQualityMotion(motionRenderQuality);
    p.SetQtPanMinimum(panMinimum);
    p.SetQtPanMaximum(panMaximum);
    p.SetQtPanDefault(panDefault);
    p.SetQtTiltMinimum(tiltMinimum);
    p.SetQtTiltMaximum(tiltMaximum);
    p.SetQtTiltDefault(tiltDefault);
    p.SetQtFovMinimum(fovMinimum);
    p.SetQtFovMaximum(fovMaximum);
    p.SetQtFovDefault(fovDefault);
    p.SetQtOptimalMinFov(optimalMinFov);
    p.SetQtOptimalDefFov(optimalDefFov);
    p.SetQtFovMinZoom(fovMinZoom);
    p.SetQtFovDefZoom(fovDefZoom);
    p.SetQtWindowsWidth(windowWidth);
    p.SetQtWindowsHeight(windowHeight);
    // The counts are written without a new check, so other code that changes them has to keep them
    // at 1 or more.
    p.SetQtTileWidth(tileColumns);
    p.SetQtTileHeight(tileRows);
    p.SetQtAutoTiling(autoTiling);
    p.SetQtAutoTileSize(autoTileSize);
}
