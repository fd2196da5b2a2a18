// The colours and sizes of the window system that the toolkit's own painting follows (the look
// and feel): window and button colours, scroll-bar sizes, the screen size. They are asked for
// each time they are used, so a change of the desktop's theme shows at the next paint. The window
// layer installs the settings of its window system; until then, and in a program without windows,
// the classic values stand (white windows, grey buttons, 16-pixel scroll bars).
#pragma once

#include "core/CqdColor.h"

enum class CtkSystemColor {
    Window,
    WindowFrame,
    WindowText,
    Highlight,
    HighlightText,
    ButtonShadow,
    DarkShadow3D,
    ButtonHighlight,
    ButtonFace,
    ButtonText,
    GrayText,
    Light3D,
};

enum class CtkSystemMetric {
    HScrollHeight,  // height of a horizontal scroll bar (and width of its arrows)
    VScrollWidth,
    HThumbWidth,
    VThumbHeight,
    SmallCaptionHeight,
    ScreenWidth,
    ScreenHeight,
};

class CtkSystemSettings {
public:
    virtual ~CtkSystemSettings();

    virtual CqdColor GetColor(CtkSystemColor color);
    // A metric the window system does not know comes back as the classic value.
    virtual int GetMetric(CtkSystemMetric metric);

    static CtkSystemSettings& GetCurrent();
    // Installs settings (not owned; null brings back the classic ones) and returns the previous.
    static CtkSystemSettings* SetCurrent(CtkSystemSettings* settings);
};
