// The commands of Merivane's main window as tables: the 32 bindings of menu and toolbar command ids
// to data ids (a data id below 17 is local: the command handler gives it its meaning), with each
// command's menu text and the shortcut shown for it (its status-bar prompt and its tooltip are the
// message of the command id, so that a translation has them); the menu
// bar, the two context menus and the two toolbars by resource id, built from those texts; and the
// accelerators. CmvAddResources puts the menus, toolbars and pictures into the program's resources,
// where the main frame and the tools find them by id.
#pragma once

#include <cstdint>
#include <span>

#include "core/CqdString.h"

class CtkResources;

struct CmvCommandBinding {
    int commandId;
    const char* menuText;  // null: the command is in no menu
    const char* shortcut;  // the shortcut the menu shows for it, or null
    int32_t dataId;
    bool wait;  // the busy cursor while the data id is sent
};

// Modifier flags of an accelerator.
enum CmvAcceleratorFlags : int { kAccelCtrl = 1, kAccelShift = 2, kAccelAlt = 4 };

struct CmvAccelerator {
    int flags;
    // A letter ('A' to 'Z'), ' ', or one of the named keys below.
    int key;
    int commandId;
};

namespace CmvCommands {

// Local data ids of the command table.
enum LocalId : int32_t {
    kLoadImages = 0,
    kSelectAll = 1,
    kRender = 2,
    kPanoramaConversion = 3,
    kPreferences = 4,
    kProperties = 5,
    kImageStrip = 6,
    kArrangeIcons = 7,
    kPanTool = 9,
    kRollTool = 10,
    kZoomTool = 11,
    kHelp = 12,
    kTechCenter = 13,
    kUseTemplate = 14,
    kSaveAsTemplate = 15,
    kCreateTemplate = 16,
    kFirstKernelId = 17,
};

// The class library's command ids the program uses.
enum StandardCommand : int {
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kFileSaveAs = 57604,
    kFirstRecentFile = 57616,
    kLastRecentFile = 57619,
    kAppExit = 57665,
    kAppAbout = 57664,
    kEditUndo = 57643,
    kEditRedo = 57644,
    kViewStatusBar = 59393,
    kViewToolBar = 59392,
    kTechCenterCommand = 32035,
    kImageStripCommand = 32032,
    kFullScreen = 40000,
    kFullScreenBar = 202,
};

// Resource ids.
enum Resource : int {
    kMainMenu = 101,
    kMainToolBar = 101,
    kFullScreenToolBar = 200,
    kStitchingWindowMenu = 120,
    kImageStripMenu = 121,
    kTechCenterBitmap = 124,
    kSplashBitmap = 131,
};

// Named keys of accelerators, outside the characters.
enum Key : int { kKeyF1 = 0x1001, kKeyEnter = 0x1002 };

// How many recent files the File menu lists.
constexpr int kRecentFileCount = 4;

}  // namespace CmvCommands

// The 32 bindings, in the order the handler binds them.
std::span<const CmvCommandBinding> CmvCommandTable();
// The binding of a command id, or null.
const CmvCommandBinding* CmvFindCommand(int commandId);
std::span<const CmvAccelerator> CmvAccelerators();

// The menu bar 101, the context menus 120 and 121, the toolbars 101 and 200 and the pictures of the
// main window.
void CmvAddResources(CtkResources& resources);
// A command's status-bar prompt and its tooltip: the two halves, at the line break, of the message
// of its command id; empty for an unknown id.
CqdString CmvGetCommandPrompt(int commandId);
CqdString CmvGetCommandTooltip(int commandId);
