#include "app/CmvCommandTable.h"

#include <vector>

#include "app/CmvPictures.h"
#include "toolkit/CtkResources.h"

namespace {

using namespace CmvCommands;

constexpr CmvCommandBinding kCommands[] = {
    {32070, "Open &Template", "Ctrl+T", "Open, create and process a new document using a template", "Open template",
     kUseTemplate, false},
    {32069, "Save As T&emplate...", nullptr, "Save the active document as a template with a new name",
     "Save As Template", kSaveAsTemplate, false},
    {32071, "&Create Template...", nullptr, "Create a template based on camera parameters", "Create template",
     kCreateTemplate, false},
    {32001, "&Load Images...", "Ctrl+L", "Add images to the project", "Load", kLoadImages, false},
    {57643, "&Undo", "Ctrl+Z", "Undo the last action", "Undo", 1000011, true},
    {57644, "&Redo", "Ctrl+Y", "Redo the previously undone action", "Redo", 1000012, true},
    {32067, "&Select All", "Ctrl+A", "Select all the images", "Select all", kSelectAll, false},
    {32066, "0\u00b0", nullptr, "Reset the thumbnail rotation", "Rotate None", 4000069, false},
    {32064, "90\u00b0 CW", nullptr, "Set the thumbnail rotation to 90\u00b0 clockwise", "Rotate 90\u00b0 CW", 4000070,
     false},
    {32063, "90\u00b0 CCW", nullptr, "Set the thumbnail rotation to 90\u00b0 counter clockwise", "Rotate 90\u00b0 CCW",
     4000071, false},
    {32065, "180\u00b0", nullptr, "Set the thumbnail upside down", "Rotate 180\u00b0", 4000072, false},
    {32010, "Pre&ferences...", nullptr, "Change default settings", "Preferences", kPreferences, false},
    {32002, "&Properties", "Alt+Enter", "Edit the properties of the current selection", "Properties", kProperties,
     false},
    {32006, "&Pan", "Alt+LM", "Pan the Stitching View or the Image Strip", "Pan", kPanTool, false},
    {32026, "&Zoom", "Alt+Ctrl+LM", "Enter interactive mode to zoom in/out a view", "Zoom", kZoomTool, false},
    {32027, "&Roll", "Alt+RM", "Enter interactive mode to roll in a view", "Roll", kRollTool, false},
    {32007, "&Look At", "=", "Look at the selected image", "Look at selected", 6000059, false},
    {32015, "&Arrange Icons", nullptr, "Arrange the icons in the Image Strip", "Arrange Icons", kArrangeIcons, false},
    {32000, "&Stitch Image", "Enter", "Stitch the selected image", "Stitch", 5000037, true},
    {32004, "&Unstitch Image", "Shift+Enter", "Unstitch the selected image", "Unstitch", 5000039, true},
    {32017, "&Detach Image", "Backspace", "Detach image from the Stitching Window", "Detach Image", 5000036, true},
    {32005, "D&elete Image", "Delete", "Delete selected image", "Delete", 6000058, true},
    {32008, "&Adjust All Images", nullptr, "Adjust all the images", "Adjust All Images", 5000043, true},
    {32009, "&Close Panorama", nullptr, "Enter interactive mode to close the panorama", "Close Panorama", 5000044,
     false},
    {32011, "&Equalize All Images", nullptr, "Equalize all the images", "Equalization", 5000045, true},
    {32012, "Re&set Equalization", nullptr, "Reset equalization data", "Reset Equalization", 5000046, true},
    {32003, "&Render...", "Ctrl+R", "Render and export the result", "Render and Export", kRender, false},
    {32068, "Panorama &Conversion...", nullptr, "Convert an already rendered file and re-export the result",
     "Panorama Conversion", kPanoramaConversion, false},
    {32032, "&Image Strip", nullptr, "Show or hide the Image Strip", "Image Strip", kImageStrip, false},
    {32034, "&Contents", "F1", "Show the help contents", "Help", kHelp, false},
    {32072, nullptr, nullptr, "Stitch manually the selected image", "Force Stitch", 5000038, true},
    {32018, nullptr, nullptr, "Close all the possible links", "Close links", 5000047, true},
};

constexpr CmvAccelerator kAccelerators[] = {
    {kAccelCtrl, 'A', 32067},     {kAccelCtrl, 'D', 32068},
    {kAccelCtrl, 'L', 32001},     {kAccelCtrl, 'N', kFileNew},
    {kAccelCtrl, 'O', kFileOpen}, {kAccelCtrl, 'R', 32003},
    {kAccelCtrl, 'S', kFileSave}, {kAccelCtrl, 'T', 32070},
    {0, kKeyF1, 32034},           {kAccelAlt, kKeyEnter, 32002},
    {0, ' ', kFullScreen},        {kAccelCtrl, 'Y', kEditRedo},
    {kAccelCtrl, 'Z', kEditUndo}, {kAccelCtrl | kAccelShift, 'Z', kEditRedo},
};

// The class library's own items and those of the frame base, with their prompts.
struct StandardItem {
    int commandId;
    const char* menuText;
    const char* shortcut;
    const char* prompt;
    const char* tooltip;
};

constexpr StandardItem kStandardItems[] = {
    {kFileNew, "&New", "Ctrl+N", "Create a new document", "New"},
    {kFileOpen, "&Open...", "Ctrl+O", "Open an existing document", "Open"},
    {kFileSave, "&Save", "Ctrl+S", "Save the active document", "Save"},
    {kFileSaveAs, "Save &As...", nullptr, "Save the active document with a new name", "Save As"},
    {kFirstRecentFile, "Recent File", nullptr, "Open this document", nullptr},
    {kAppExit, "E&xit", nullptr, "Quit the application; prompts to save documents", "Exit"},
    {kViewStatusBar, "&Status", nullptr, "Show or hide the status bar", "Toggle StatusBar"},
    {kViewToolBar, "Standard &Toolbar", nullptr, "Show or hide the toolbar", "Toggle ToolBar"},
    {kFullScreenBar, "F&ull screen toolbar", nullptr, "Show or hide the full screen toolbar", "Full screen toolbar"},
    {kFullScreen, "&Full screen", nullptr, "Switch between full screen and normal display", "Full screen"},
    {kTechCenterCommand, "&Tech Center", nullptr, "Open the Tech Center web page", "Tech Center"},
    {kAppAbout, "&About Merivane...", nullptr, "Display program information, version number and copyright", "About"},
};

const StandardItem* FindStandard(int commandId) {
    for (const StandardItem& item : kStandardItems)
        if (item.commandId == commandId) return &item;
    return nullptr;
}

// Commands whose menu items carry a check mark.
bool IsCheckItem(int commandId) {
    switch (commandId) {
        case 32006:
        case 32026:
        case 32027:
        case kImageStripCommand:
        case kViewStatusBar:
        case kViewToolBar:
        case kFullScreenBar:
        case kFullScreen:
            return true;
        default:
            return false;
    }
}

// The item of a command id: its text, with the shortcut after a tab when it is an accelerator of
// the window (the tools' keys and gestures are not, and stay out of the item, where the window
// system would take them as accelerators of its own).
CtkMenuItem CommandTableItem(int commandId) {
    const char* text = nullptr;
    const char* shortcut = nullptr;
    if (const CmvCommandBinding* binding = CmvFindCommand(commandId)) {
        text = binding->menuText;
        shortcut = binding->shortcut;
    } else if (const StandardItem* item = FindStandard(commandId)) {
        text = item->menuText;
        shortcut = item->shortcut;
    }
    std::string label = text ? text : "";
    bool accelerator = false;
    for (const CmvAccelerator& a : kAccelerators)
        if (a.commandId == commandId) accelerator = true;
    if (shortcut && accelerator) label += std::string("\t") + shortcut;
    return CtkMenuItem::Command(commandId, CqdString(label),
                                IsCheckItem(commandId) ? CtkMenuItem::Kind::Check : CtkMenuItem::Kind::Command);
}

CtkMenuItem Separator() { return CtkMenuItem::Separator(); }

std::vector<CtkMenuItem> MainMenu() {
    return {
        CtkMenuItem::Popup(CqdString("&File"),
                           {CommandTableItem(kFileNew), CommandTableItem(kFileOpen), CommandTableItem(kFileSave),
                            CommandTableItem(kFileSaveAs), Separator(), CommandTableItem(32070),
                            CommandTableItem(32069), CommandTableItem(32071), Separator(), CommandTableItem(32001),
                            Separator(), CommandTableItem(kFirstRecentFile), Separator(), CommandTableItem(kAppExit)}),
        CtkMenuItem::Popup(CqdString("&Edit"),
                           {CommandTableItem(kEditUndo), CommandTableItem(kEditRedo), Separator(),
                            CommandTableItem(32067), Separator(),
                            CtkMenuItem::Popup(CqdString("Rotate"), {CommandTableItem(32066), CommandTableItem(32064),
                                                                     CommandTableItem(32063), CommandTableItem(32065)}),
                            Separator(), CommandTableItem(32010), CommandTableItem(32002)}),
        CtkMenuItem::Popup(CqdString("&View"),
                           {CommandTableItem(32006), CommandTableItem(32026), CommandTableItem(32027), Separator(),
                            CommandTableItem(32007), Separator(), CommandTableItem(32015)}),
        CtkMenuItem::Popup(CqdString("&Stitch"),
                           {CommandTableItem(32000), CommandTableItem(32004), CommandTableItem(32017),
                            CommandTableItem(32005), Separator(), CommandTableItem(32008), CommandTableItem(32009)}),
        CtkMenuItem::Popup(CqdString("&Render"), {CommandTableItem(32011), CommandTableItem(32012), Separator(),
                                                  CommandTableItem(32003), CommandTableItem(32068)}),
        CtkMenuItem::Popup(
            CqdString("&Window"),
            {CommandTableItem(kViewStatusBar), CommandTableItem(kViewToolBar), CommandTableItem(kFullScreenBar),
             CommandTableItem(kImageStripCommand), Separator(), CommandTableItem(kFullScreen)}),
        CtkMenuItem::Popup(CqdString("&Help"),
                           {CommandTableItem(32034), Separator(), CommandTableItem(kTechCenterCommand), Separator(),
                            CommandTableItem(kAppAbout)}),
    };
}

std::vector<CtkMenuItem> StitchingWindowMenu() {
    return {CtkMenuItem::Popup(CqdString("Stitching Window"),
                               {CommandTableItem(32000), CommandTableItem(32004), CommandTableItem(32017),
                                CommandTableItem(32008), Separator(), CommandTableItem(32007)})};
}

std::vector<CtkMenuItem> ImageStripMenu() {
    return {CtkMenuItem::Popup(
        CqdString("Image Strip"),
        {CommandTableItem(32001), CommandTableItem(32005), Separator(), CommandTableItem(32067), Separator(),
         CtkMenuItem::Popup(CqdString("&Rotation"), {CommandTableItem(32066), CommandTableItem(32064),
                                                     CommandTableItem(32063), CommandTableItem(32065)}),
         Separator(), CommandTableItem(32015), CommandTableItem(32007)})};
}

CtkToolBarButton Button(int commandId) {
    CqdString tip;
    if (const CmvCommandBinding* binding = CmvFindCommand(commandId))
        tip = CqdString(binding->tooltip);
    else if (const StandardItem* item = FindStandard(commandId))
        tip = CqdString(item->tooltip ? item->tooltip : "");
    return CtkToolBarButton{commandId, CmvToolBarPicture(commandId), tip};
}

CtkToolBarButton ToolSeparator() { return CtkToolBarButton{}; }

}  // namespace

std::span<const CmvCommandBinding> CmvCommandTable() { return kCommands; }

const CmvCommandBinding* CmvFindCommand(int commandId) {
    for (const CmvCommandBinding& binding : kCommands)
        if (binding.commandId == commandId) return &binding;
    return nullptr;
}

std::span<const CmvAccelerator> CmvAccelerators() { return kAccelerators; }

CqdString CmvGetCommandPrompt(int commandId) {
    if (const CmvCommandBinding* binding = CmvFindCommand(commandId)) return CqdString(binding->prompt);
    if (const StandardItem* item = FindStandard(commandId)) return CqdString(item->prompt);
    if (commandId > kFirstRecentFile && commandId <= kLastRecentFile) return CqdString("Open this document");
    return CqdString();
}

void CmvAddResources(CtkResources& resources) {
    resources.AddMenu(kMainMenu, MainMenu());
    resources.AddMenu(kStitchingWindowMenu, StitchingWindowMenu());
    resources.AddMenu(kImageStripMenu, ImageStripMenu());
    resources.AddToolBar(
        kMainToolBar,
        {Button(kFileNew), Button(kFileOpen), Button(kFileSave), ToolSeparator(), Button(32001),       Button(32005),
         ToolSeparator(),  Button(kEditUndo), Button(kEditRedo), ToolSeparator(), Button(kFullScreen), ToolSeparator(),
         Button(32000),    Button(32004),     Button(32017),     Button(32008),   Button(32009),       ToolSeparator(),
         Button(32011),    Button(32003),     ToolSeparator(),   Button(32034)});
    resources.AddToolBar(kFullScreenToolBar, {Button(kFullScreen)});
    resources.AddBitmap(kTechCenterBitmap, CmvTechCenterPicture());
    resources.AddBitmap(kSplashBitmap, CmvSplashPicture());
}
