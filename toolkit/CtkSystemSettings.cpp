/*
 * Supplies the fixed classic colours and sizes, and keeps the pointer to the settings in force.
 * GetCurrent follows that pointer and falls back to the built-in object while it is null, so there
 * is an object to ask even before any is installed. A derived class overrides GetColor or
 * GetMetric and takes effect through SetCurrent.
 */
#include "toolkit/CtkSystemSettings.h"

namespace {

CtkSystemSettings g_classic;
CtkSystemSettings* g_currentSystemSettings = nullptr;

}  // namespace

CtkSystemSettings::~CtkSystemSettings() = default;

CqdColor CtkSystemSettings::GetColor(CtkSystemColor color) {
    switch (color) {
        case CtkSystemColor::Window:
        case CtkSystemColor::ButtonHighlight:
        case CtkSystemColor::HighlightText:
            return CqdColor(255, 255, 255);
        case CtkSystemColor::WindowFrame:
        case CtkSystemColor::WindowText:
        case CtkSystemColor::ButtonText:
            return CqdColor(0, 0, 0);
        case CtkSystemColor::Highlight:
            return CqdColor(10, 36, 106);
        case CtkSystemColor::ButtonShadow:
        case CtkSystemColor::GrayText:
            return CqdColor(128, 128, 128);
        case CtkSystemColor::DarkShadow3D:
            return CqdColor(64, 64, 64);
        case CtkSystemColor::ButtonFace:
            return CqdColor(212, 208, 200);
        case CtkSystemColor::Light3D:
            return CqdColor(224, 223, 227);
    }
    return CqdColor();
}

int CtkSystemSettings::GetMetric(CtkSystemMetric metric) {
    switch (metric) {
        case CtkSystemMetric::HScrollHeight:
        case CtkSystemMetric::VScrollWidth:
        case CtkSystemMetric::HThumbWidth:
        case CtkSystemMetric::VThumbHeight:
            return 16;
        case CtkSystemMetric::SmallCaptionHeight:
            return 15;
        case CtkSystemMetric::ScreenWidth:
            return 1024;
        case CtkSystemMetric::ScreenHeight:
            return 768;
    }
    // Reached for a value that no case names; the classic metrics are all positive, so -1 cannot
    // be mistaken for one.
    return -1;
}

CtkSystemSettings& CtkSystemSettings::GetCurrent() {
    return g_currentSystemSettings ? *g_currentSystemSettings : g_classic;
}

// Only the address is kept, so an installed object must be taken out before it is destroyed. The
// result is null when the classic values stood, and passing that null back restores them.
CtkSystemSettings* CtkSystemSettings::SetCurrent(CtkSystemSettings* settings) {
    CtkSystemSettings* previous = g_currentSystemSettings;
    g_currentSystemSettings = settings;
    return previous;
}
