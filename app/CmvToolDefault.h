// The tool that takes what no other tool takes: the keyboard shortcuts of the stitching window
// and the context menus. Tab held shows the selected shots with inverted blending, G toggles the
// grid, Return stitches, Shift + Return unstitches, Backspace detaches, Delete deletes, '=' looks
// at the selected shot, Shift + H toggles high quality, Shift + O loads overlay images, Shift + F
// switches the overlay kinds and Shift + A stitches the selected stitch automatically. A plain
// right click opens the image strip's menu (121) over the strip and the stitching window's (120)
// over the 3D view.
#pragma once

#include "app/CmvTool.h"

class CmvToolDefault : public CmvTool {
public:
    enum Binding : std::int32_t {
        kTab = 1,
        kGrid = 2,
        kReturn = 3,
        kShiftReturn = 5,
        kBackspace = 6,
        kDelete = 7,
        kEquals = 8,
        kHighQuality = 9,
        kLoadOverlays = 10,
        kSwitchOverlays = 11,
        kAutoStitch = 13,
    };
    enum : int { kCursor = 10004, kStitchingWindowMenu = 120, kImageStripMenu = 121 };

    CmvToolDefault();

    std::string_view GetToolClass() const override { return "CmvToolDefault"; }
    int GetCursor(const CqdToolEvent& event) override;
    int GetContextMenu(const CqdToolEvent& event) override;
    void OnKeyDown(const CqdToolEvent& event) override;
    void OnKeyUp(const CqdToolEvent& event) override;

private:
    // The 3D view's selected shots blended the other way round while Tab is held.
    void ShowInvertedBlending(bool inverted);
};
