/*
 * Builds the main window's menus and toolbars, and its command lookups, from constant tables of
 * bindings, accelerators and standard items. CommandTableItem is the meeting point: it takes a
 * command id, finds the text in one of the two text tables, asks the accelerators how the shortcut
 * is to be written and returns a finished item. The menu builders only arrange such items, and
 * CmvAddResources hands the results over by resource id. The tables never change at run time, so
 * lookups return pointers and spans into them. Tooltips are read from the message server while the
 * toolbars are built, so the messages must be available by then.
 */
#include "app/CmvCommandTable.h"

#include <string>
#include <vector>

#include "app/CmvPictures.h"
#include "core/CqdMessageServer.h"
#include "toolkit/CtkResources.h"

namespace {

using namespace CmvCommands;

// Undo and Redo stand here although their ids belong to the class library, since they carry data
// ids (1000011 and 1000012). The shortcut column is only text: a key reaches the command through
// the window only if kAccelerators has a row for it too, so the two tables must be changed
// together. The last two rows have null text and appear in no menu or toolbar built below.
constexpr CmvCommandBinding kCommands[] = {
    {32070, "Open &Template", "Ctrl+T", kUseTemplate, false},
    {32069, "Save As T&emplate...", nullptr, kSaveAsTemplate, false},
    {32071, "&Create Template...", nullptr, kCreateTemplate, false},
    {32001, "&Load Images...", "Ctrl+L", kLoadImages, false},
    {57643, "&Undo", "Ctrl+Z", 1000011, true},
    {57644, "&Redo", "Ctrl+Y", 1000012, true},
    {32067, "&Select All", "Ctrl+A", kSelectAll, false},
    {32066, "0\u00b0", nullptr, 4000069, false},
    {32064, "90\u00b0 CW", nullptr, 4000070, false},
    {32063, "90\u00b0 CCW", nullptr, 4000071, false},
    {32065, "180\u00b0", nullptr, 4000072, false},
    {32010, "Pre&ferences...", nullptr, kPreferences, false},
    {32002, "&Properties", "Alt+Enter", kProperties, false},
    {32006, "&Pan", "Alt+LM", kPanTool, false},
    {32026, "&Zoom", "Alt+Ctrl+LM", kZoomTool, false},
    {32027, "&Roll", "Alt+RM", kRollTool, false},
    {32007, "&Look At", "=", 6000059, false},
    {32015, "&Arrange Icons", nullptr, kArrangeIcons, false},
    {32000, "&Stitch Image", "Enter", 5000037, true},
    {32004, "&Unstitch Image", "Shift+Enter", 5000039, true},
    {32017, "&Detach Image", "Backspace", 5000036, true},
    {32005, "D&elete Image", "Delete", 6000058, true},
    {32008, "&Adjust All Images", nullptr, 5000043, true},
    {32009, "&Close Panorama", nullptr, 5000044, false},
    {32011, "&Equalize All Images", nullptr, 5000045, true},
    {32012, "Re&set Equalization", nullptr, 5000046, true},
    {32003, "&Render...", "Ctrl+R", kRender, false},
    {32068, "Panorama &Conversion...", nullptr, kPanoramaConversion, false},
    {32032, "&Image Strip", nullptr, kImageStrip, false},
    {32034, "&Contents", "F1", kHelp, false},
    {32072, nullptr, nullptr, 5000038, true},
    {32018, nullptr, nullptr, 5000047, true},
};

// Several keys may lead to one command: Redo has Ctrl+Y and Ctrl+Shift+Z, and the menu shows only
// the one in its shortcut column. Ctrl+D and Space work without being shown, as their commands
// have no shortcut text. Flags combine as bits, so Ctrl+Shift is 1 | 2 = 3.
constexpr CmvAccelerator kAccelerators[] = {
    {kAccelCtrl, 'A', 32067},     {kAccelCtrl, 'D', 32068},
    {kAccelCtrl, 'L', 32001},     {kAccelCtrl, 'N', kFileNew},
    {kAccelCtrl, 'O', kFileOpen}, {kAccelCtrl, 'R', 32003},
    {kAccelCtrl, 'S', kFileSave}, {kAccelCtrl, 'T', 32070},
    {0, kKeyF1, 32034},           {kAccelAlt, kKeyEnter, 32002},
    {0, ' ', kFullScreen},        {kAccelCtrl, 'Y', kEditRedo},
    {kAccelCtrl, 'Z', kEditUndo}, {kAccelCtrl | kAccelShift, 'Z', kEditRedo},
};

// The class library's own items and those of the frame base.
struct StandardItem {
    int commandId;
    const char* menuText;
    // Null when the menu is to show no shortcut, even if an accelerator exists, as for
    // kFullScreen.
    const char* shortcut;
};

// Searched only for ids that have no binding, so a row repeating an id of kCommands would have no
// effect. Of the recent-file ids 57616 to 57619, only the first has a row.
constexpr StandardItem kStandardItems[] = {
    {kFileNew, "&New", "Ctrl+N"},
    {kFileOpen, "&Open...", "Ctrl+O"},
    {kFileSave, "&Save", "Ctrl+S"},
    {kFileSaveAs, "Save &As...", nullptr},
    {kFirstRecentFile, "Recent File", nullptr},
    {kAppExit, "E&xit", nullptr},
    {kViewStatusBar, "&Status", nullptr},
    {kViewToolBar, "Standard &Toolbar", nullptr},
    {kFullScreenBar, "F&ull screen toolbar", nullptr},
    {kFullScreen, "&Full screen", nullptr},
    {kTechCenterCommand, "&Tech Center", nullptr},
    {kAppAbout, "&About Merivane...", nullptr},
};

// The result points into the constant table and stays valid for the whole run; null means the id
// has no row.
const StandardItem* FindStandard(int commandId) {
    for (const StandardItem& item : kStandardItems)
        if (item.commandId == commandId) return &item;
    return nullptr;
}

// Commands whose menu items carry a check mark.
bool IsCheckItem(int commandId) {
    // The list only chooses the kind of the item; whether the mark is set is not decided here. A
    // new command that switches something on and off needs a case, or its item is a plain one.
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

// The item of a command id: its text and the shortcut the menu shows for it. An accelerator of the
// window follows a tab, where the window system shows it and takes it as its own. The tools' keys
// and mouse gestures are not the window's: shown after a tab, the window system would take Enter
// or Delete from the views (or drop what it cannot parse, such as Alt+LM), so they are part of
// the item's text, in brackets. A context menu may spell a shortcut its own way.
CtkMenuItem CommandTableItem(int commandId, const char* shownShortcut = nullptr) {
    const char* text = nullptr;
    const char* shortcut = nullptr;
    // Bindings are asked first, standard items second. An id found in neither is not an error:
    // both pointers stay null and the item gets an empty label.
    if (const CmvCommandBinding* binding = CmvFindCommand(commandId)) {
        text = binding->menuText;
        shortcut = binding->shortcut;
    } else if (const StandardItem* item = FindStandard(commandId)) {
        text = item->menuText;
        shortcut = item->shortcut;
    }
    // The override replaces only the spelling. Whether a tab or brackets are used still depends on
    // the command id: 32017 with "BackSpace" becomes "&Detach Image (BackSpace)".
    if (shownShortcut) shortcut = shownShortcut;
    // A std::string must not be built from a null pointer, and commands without a menu have null
    // text.
    std::string label = text ? text : "";
    bool accelerator = false;
    // One matching row is enough, whatever its key. So 32001 becomes "&Load Images...", a tab and
    // "Ctrl+L", while 32000, which has no row, becomes "&Stitch Image (Enter)".
    for (const CmvAccelerator& a : kAccelerators)
        if (a.commandId == commandId) accelerator = true;
    if (shortcut) label += accelerator ? std::string("\t") + shortcut : std::string(" (") + shortcut + ")";
    CtkMenuItem item = CtkMenuItem::Command(
        commandId, CqdString(label), IsCheckItem(commandId) ? CtkMenuItem::Kind::Check : CtkMenuItem::Kind::Command);
    if (commandId == kTechCenterCommand) item.xpm = CmvTechCenterPicture();
    return item;
}

CtkMenuItem Separator() { return CtkMenuItem::Separator(); }

// The order here is the order on screen. Each item is made afresh from its id, so a command shown
// in several menus takes its text from the same table row.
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

// The commands hang under one titled popup rather than standing at the top level, so code that
// shows the menu has to take the first popup's contents. The image strip's menu is built the same
// way.
std::vector<CtkMenuItem> StitchingWindowMenu() {
    return {CtkMenuItem::Popup(CqdString("Stitching Window"),
                               {CommandTableItem(32000), CommandTableItem(32004), CommandTableItem(32017, "BackSpace"),
                                CommandTableItem(32008), Separator(), CommandTableItem(32007)})};
}

// The Rotation submenu holds the same four commands, in the same order, as Rotate in the Edit
// menu.
std::vector<CtkMenuItem> ImageStripMenu() {
    return {CtkMenuItem::Popup(
        CqdString("Image Strip"),
        {CommandTableItem(32001), CommandTableItem(32005), Separator(), CommandTableItem(32067), Separator(),
         CtkMenuItem::Popup(CqdString("&Rotation"), {CommandTableItem(32066), CommandTableItem(32064),
                                                     CommandTableItem(32063), CommandTableItem(32065)}),
         Separator(), CommandTableItem(32015), CommandTableItem(32007)})};
}

// Picture and tooltip are both found by the command id, so a new button needs a picture and a
// message for its id. The tooltip is taken once, when the button is made.
CtkToolBarButton Button(int commandId) {
    return CtkToolBarButton{commandId, CmvToolBarPicture(commandId), CmvGetCommandTooltip(commandId)};
}

// A default-constructed button, with no command set, stands for the gap between groups.
CtkToolBarButton ToolSeparator() { return CtkToolBarButton{}; }

}  // namespace

std::span<const CmvCommandBinding> CmvCommandTable() { return kCommands; }

// A linear search that returns the first match, so command ids must be unique in kCommands. The
// pointer stays valid for the whole run.
const CmvCommandBinding* CmvFindCommand(int commandId) {
    for (const CmvCommandBinding& binding : kCommands)
        if (binding.commandId == commandId) return &binding;
    return nullptr;
}

std::span<const CmvAccelerator> CmvAccelerators() { return kAccelerators; }

namespace {

// The command's string resource: the prompt, a line break, the tooltip.
std::string CommandText(int commandId) { return CqdMessageServer::GetInstance().GetMessage(commandId).GetMultiByte(); }

}  // namespace

// For the message "Opens a project\nOpen" this gives "Opens a project". Without a line break find
// returns npos, and substr then takes the whole text, so such a message is all prompt.
CqdString CmvGetCommandPrompt(int commandId) {
    const std::string text = CommandText(commandId);
    return CqdString(text.substr(0, text.find('\n')));
}

CqdString CmvGetCommandTooltip(int commandId) {
    const std::string text = CommandText(commandId);
    const std::size_t lineBreak = text.find('\n');
    // The test for npos is needed: npos + 1 wraps to 0, and the whole prompt would come back as
    // the tooltip. A break at the very end is fine, as substr may start at the string's length and
    // then gives an empty string.
    return CqdString(lineBreak == std::string::npos ? std::string() : text.substr(lineBreak + 1));
}

// The main menu and the main toolbar share the number 101; they are told apart by being added as
// different kinds of resource.
void CmvAddResources(CtkResources& resources) {
    resources.AddMenu(kMainMenu, MainMenu());
    resources.AddMenu(kStitchingWindowMenu, StitchingWindowMenu());
    resources.AddMenu(kImageStripMenu, ImageStripMenu());
    // The buttons and gaps appear in this order. Each id also has its text in one of the two
    // tables, but a button uses only the picture and the tooltip.
    resources.AddToolBar(
        kMainToolBar,
        {Button(kFileNew), Button(kFileOpen), Button(kFileSave), ToolSeparator(), Button(32001),       Button(32005),
         ToolSeparator(),  Button(kEditUndo), Button(kEditRedo), ToolSeparator(), Button(kFullScreen), ToolSeparator(),
         Button(32000),    Button(32004),     Button(32017),     Button(32008),   Button(32009),       ToolSeparator(),
         Button(32011),    Button(32003),     ToolSeparator(),   Button(32034)});
    resources.AddToolBar(kFullScreenToolBar, {Button(kFullScreen)});
    // The same picture also goes into the Tech Center menu item, through CommandTableItem.
    resources.AddBitmap(kTechCenterBitmap, CmvTechCenterPicture());
    resources.AddBitmap(kSplashBitmap, CmvSplashPicture());
    CmvAddCursors(resources);
}
