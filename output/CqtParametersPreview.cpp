/*
 * Moves the preview settings between the record and the preferences; only the size is adjusted,
 * and only on loading.
 */
#include "output/CqtParametersPreview.h"

#include <algorithm>

#include "core/CqdPreferences.h"

void CqtParametersPreview::Load(const CqdPreferences& p) {
    makePreview = p.GetQtMakePreview();
    source = p.GetQtPreviewSource();
    fileName = p.GetQtPreviewFile();
    // A stored 0 becomes 1 and 2000000 becomes 1000000.
    size = std::clamp(p.GetQtPreviewSize(), 1, kMaximumSize);
    blur = p.GetQtBlurPreview();
    grey = p.GetQtGrayPreview();
}

void CqtParametersPreview::Save(CqdPreferences& p) const {
    p.SetQtMakePreview(makePreview);
    p.SetQtPreviewSource(source);
    p.SetQtPreviewFile(fileName);
    p.SetQtPreviewSize(size);
    p.SetQtBlurPreview(blur);
    p.SetQtGrayPreview(grey);
}
