/*
 * Answers requests for system colours and sizes by mapping the toolkit's enumerators to wx's and
 * asking wxSystemSettings. Where wx has no usable answer, the base class's value is returned
 * instead, so callers need no check of their own. Nothing is stored between calls.
 */
#include "toolkit/wx/CtkWxSystemSettings.h"

#include <wx/settings.h>

namespace {

// The switch has no default, which lets a compiler warn when a new enumerator lacks a case.
wxSystemColour WxColour(CtkSystemColor color) {
    switch (color) {
        case CtkSystemColor::Window:
            return wxSYS_COLOUR_WINDOW;
        case CtkSystemColor::WindowFrame:
            return wxSYS_COLOUR_WINDOWFRAME;
        case CtkSystemColor::WindowText:
            return wxSYS_COLOUR_WINDOWTEXT;
        case CtkSystemColor::Highlight:
            return wxSYS_COLOUR_HIGHLIGHT;
        case CtkSystemColor::HighlightText:
            return wxSYS_COLOUR_HIGHLIGHTTEXT;
        case CtkSystemColor::ButtonShadow:
            return wxSYS_COLOUR_BTNSHADOW;
        case CtkSystemColor::DarkShadow3D:
            return wxSYS_COLOUR_3DDKSHADOW;
        case CtkSystemColor::ButtonHighlight:
            return wxSYS_COLOUR_BTNHIGHLIGHT;
        case CtkSystemColor::ButtonFace:
            return wxSYS_COLOUR_BTNFACE;
        case CtkSystemColor::ButtonText:
            return wxSYS_COLOUR_BTNTEXT;
        case CtkSystemColor::GrayText:
            return wxSYS_COLOUR_GRAYTEXT;
        case CtkSystemColor::Light3D:
            return wxSYS_COLOUR_3DLIGHT;
    }
    // Reached only by a value that matches no case; it is treated as the window background.
    return wxSYS_COLOUR_WINDOW;
}

}  // namespace

CqdColor CtkWxSystemSettings::GetColor(CtkSystemColor color) {
    const wxColour theme = wxSystemSettings::GetColour(WxColour(color));
    // A colour the theme does not give keeps the classic one.
    if (!theme.IsOk()) return CtkSystemSettings::GetColor(color);
    // Only red, green and blue are passed on; any transparency in the theme's colour is dropped.
    return CqdColor(theme.Red(), theme.Green(), theme.Blue());
}

int CtkWxSystemSettings::GetMetric(CtkSystemMetric metric) {
    // Stays -1 for a metric without a case, which then takes the same fallback as one wx does not
    // know. A 0 from wx falls back as well, since the test at the end accepts only values above 0:
    // 15 is returned as it is, 0 and -1 are replaced.
    int value = -1;
    switch (metric) {
        case CtkSystemMetric::HScrollHeight:
            // The bar's thickness is wanted, so the horizontal bar is asked for its Y size and the
            // vertical one for its X size.
            value = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
            break;
        case CtkSystemMetric::VScrollWidth:
            value = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
            break;
        case CtkSystemMetric::HThumbWidth:
            value = wxSystemSettings::GetMetric(wxSYS_HTHUMB_X);
            break;
        case CtkSystemMetric::VThumbHeight:
            value = wxSystemSettings::GetMetric(wxSYS_VTHUMB_Y);
            break;
        case CtkSystemMetric::SmallCaptionHeight:
            value = wxSystemSettings::GetMetric(wxSYS_CAPTION_Y);
            break;
        case CtkSystemMetric::ScreenWidth:
            value = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
            break;
        case CtkSystemMetric::ScreenHeight:
            value = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
            break;
    }
    // A metric the window system does not know (-1) is the classic value.
    return value > 0 ? value : CtkSystemSettings::GetMetric(metric);
}
