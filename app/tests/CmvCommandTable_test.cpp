// The menus, context menus, toolbars and accelerators of the main window, against the lists the
// program's users know: labels, command ids and order.
#include "app/CmvCommandTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CqdMessageServer.h"
#include "toolkit/CtkResources.h"

namespace {

// One line per item: "popup/" prefixes for submenus, "-" for a separator, "id text" otherwise.
void Flatten(const std::vector<CtkMenuItem>& items, const std::string& prefix, std::vector<std::string>& out) {
    // Walks depth first in menu order, so the flat list keeps the place of each item. A popup adds
    // no line of its own: its label shows only as the prefix of its children, and an empty popup
    // leaves no trace.
    for (const CtkMenuItem& item : items) {
        switch (item.kind) {
            case CtkMenuItem::Kind::Separator:
                out.push_back(prefix + "-");
                break;
            case CtkMenuItem::Kind::Popup:
                // The prefix grows by one label per level, so 32064 inside Rotate inside &Edit
                // comes out under "&Edit/Rotate/".
                Flatten(item.items, prefix + item.text.GetMultiByte() + "/", out);
                break;
            default:
                // Labels go out raw, with the & mnemonic and the tab before the shortcut, so a
                // change to either fails the comparison.
                out.push_back(prefix + std::to_string(item.commandId) + " " + item.text.GetMultiByte());
                break;
        }
    }
}

// Fills a fresh resource set on each call, so no test works on a set another one has used. An id
// without a menu gives an empty list, which fails as a readable mismatch instead of a null
// dereference.
std::vector<std::string> Menu(int id) {
    CtkResources resources;
    CmvAddResources(resources);
    std::vector<std::string> out;
    const std::vector<CtkMenuItem>* menu = resources.FindMenu(id);
    if (menu) Flatten(*menu, "", out);
    return out;
}

// Compares the whole bar as one list, so an added, dropped, moved or relabelled entry needs the
// same edit here. The degree signs are narrow literals: the match also needs GetMultiByte to give
// the bytes the compiler chose for them.
TEST(CmvCommandTable, MenuBarMatchesTheProgramsMenus) {
    const std::vector<std::string> expected = {
        "&File/57600 &New\tCtrl+N",
        "&File/57601 &Open...\tCtrl+O",
        "&File/57603 &Save\tCtrl+S",
        "&File/57604 Save &As...",
        "&File/-",
        "&File/32070 Open &Template\tCtrl+T",
        "&File/32069 Save As T&emplate...",
        "&File/32071 &Create Template...",
        "&File/-",
        "&File/32001 &Load Images...\tCtrl+L",
        "&File/-",
        "&File/57616 Recent File",
        "&File/-",
        "&File/57665 E&xit",
        "&Edit/57643 &Undo\tCtrl+Z",
        "&Edit/57644 &Redo\tCtrl+Y",
        "&Edit/-",
        "&Edit/32067 &Select All\tCtrl+A",
        "&Edit/-",
        "&Edit/Rotate/32066 0\u00b0",
        "&Edit/Rotate/32064 90\u00b0 CW",
        "&Edit/Rotate/32063 90\u00b0 CCW",
        "&Edit/Rotate/32065 180\u00b0",
        "&Edit/-",
        "&Edit/32010 Pre&ferences...",
        "&Edit/32002 &Properties\tAlt+Enter",
        "&View/32006 &Pan (Alt+LM)",
        "&View/32026 &Zoom (Alt+Ctrl+LM)",
        "&View/32027 &Roll (Alt+RM)",
        "&View/-",
        "&View/32007 &Look At (=)",
        "&View/-",
        "&View/32015 &Arrange Icons",
        "&Stitch/32000 &Stitch Image (Enter)",
        "&Stitch/32004 &Unstitch Image (Shift+Enter)",
        "&Stitch/32017 &Detach Image (Backspace)",
        "&Stitch/32005 D&elete Image (Delete)",
        "&Stitch/-",
        "&Stitch/32008 &Adjust All Images",
        "&Stitch/32009 &Close Panorama",
        "&Render/32011 &Equalize All Images",
        "&Render/32012 Re&set Equalization",
        "&Render/-",
        "&Render/32003 &Render...\tCtrl+R",
        "&Render/32068 Panorama &Conversion...",
        "&Window/59393 &Status",
        "&Window/59392 Standard &Toolbar",
        "&Window/202 F&ull screen toolbar",
        "&Window/32032 &Image Strip",
        "&Window/-",
        "&Window/40000 &Full screen",
        "&Help/32034 &Contents\tF1",
        "&Help/-",
        "&Help/32035 &Tech Center",
        "&Help/-",
        "&Help/57664 &About Merivane...",
    };
    EXPECT_EQ(Menu(CmvCommands::kMainMenu), expected);
}

// Each menu holds one outer popup, whose label prefixes its lines. Texts are pinned per menu, not
// per command: the rotation popup is "&Rotation" here and "Rotate" in the menu bar, with the same
// four ids.
TEST(CmvCommandTable, ContextMenusOfTheStitchingWindowAndTheImageStrip) {
    // The extra parentheses around the vector keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(
        Menu(CmvCommands::kStitchingWindowMenu),
        (std::vector<std::string>{
            "Stitching Window/32000 &Stitch Image (Enter)", "Stitching Window/32004 &Unstitch Image (Shift+Enter)",
            "Stitching Window/32017 &Detach Image (BackSpace)", "Stitching Window/32008 &Adjust All Images",
            "Stitching Window/-", "Stitching Window/32007 &Look At (=)"}));
    EXPECT_EQ(Menu(CmvCommands::kImageStripMenu),
              (std::vector<std::string>{
                  "Image Strip/32001 &Load Images...\tCtrl+L", "Image Strip/32005 D&elete Image (Delete)",
                  "Image Strip/-", "Image Strip/32067 &Select All\tCtrl+A", "Image Strip/-",
                  "Image Strip/&Rotation/32066 0\u00b0", "Image Strip/&Rotation/32064 90\u00b0 CW",
                  "Image Strip/&Rotation/32063 90\u00b0 CCW", "Image Strip/&Rotation/32065 180\u00b0", "Image Strip/-",
                  "Image Strip/32015 &Arrange Icons", "Image Strip/32007 &Look At (=)"}));
}

TEST(CmvCommandTable, ToolbarsInOrderWithSeparators) {
    CtkResources resources;
    CmvAddResources(resources);
    std::vector<int> ids;
    for (const CtkToolBarButton& button : *resources.FindToolBar(CmvCommands::kMainToolBar)) {
        ids.push_back(button.commandId);
        // A separator is an entry with command id 0 and needs no picture. A failure here does not
        // end the loop, so one run names each button that lacks one.
        if (button.commandId != 0) {
            EXPECT_NE(button.xpm, nullptr) << button.commandId;
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{57600, 57601, 57603, 0,     32001, 32005, 0, 57643, 57644, 0, 40000,
                                     0,     32000, 32004, 32017, 32008, 32009, 0, 32011, 32003, 0, 32034}));
    const auto& fullScreen = *resources.FindToolBar(CmvCommands::kFullScreenToolBar);
    // Has to be fatal: the next line reads element 0, which an empty toolbar does not have.
    ASSERT_EQ(fullScreen.size(), 1u);
    EXPECT_EQ(fullScreen[0].commandId, 40000);
}

// Turns each accelerator into text such as "Ctrl+Shift+Z 57644", so a mismatch prints readably.
// The order of the table counts too. Redo, 57644, is listed twice because both Ctrl+Y and
// Ctrl+Shift+Z lead to it.
TEST(CmvCommandTable, Accelerators) {
    std::vector<std::string> lines;
    for (const CmvAccelerator& a : CmvAccelerators()) {
        // The named keys are picked out before the cast to char, which gives readable text only
        // where the key code is the character itself, as with 'A'.
        std::string key = a.key == CmvCommands::kKeyF1      ? "F1"
                          : a.key == CmvCommands::kKeyEnter ? "Enter"
                          : a.key == ' '                    ? "Space"
                                                            : std::string(1, static_cast<char>(a.key));
        std::string text;
        // The modifiers are bits of one value, tested in a fixed order, so a combination has a
        // single spelling. With none set the key stands alone, as in "F1 32034".
        if (a.flags & kAccelCtrl) text += "Ctrl+";
        if (a.flags & kAccelShift) text += "Shift+";
        if (a.flags & kAccelAlt) text += "Alt+";
        lines.push_back(text + key + " " + std::to_string(a.commandId));
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Ctrl+A 32067", "Ctrl+D 32068", "Ctrl+L 32001", "Ctrl+N 57600", "Ctrl+O 57601",
                                        "Ctrl+R 32003", "Ctrl+S 57603", "Ctrl+T 32070", "F1 32034", "Alt+Enter 32002",
                                        "Space 40000", "Ctrl+Y 57644", "Ctrl+Z 57643", "Ctrl+Shift+Z 57644"}));
}

// Checks the table row by row, order included; the tooltip is looked up by command id instead of
// being read from the table. 32072 and 32018 stand in none of the menus, toolbars or accelerators
// tested above, so these rows alone pin them.
TEST(CmvCommandTable, BindingsOfTheThirtyTwoCommands) {
    struct Row {
        int command;
        int32_t dataId;
        bool wait;
        const char* tooltip;
    };
    const Row rows[] = {
        {32070, 14, false, "Open template"},
        {32069, 15, false, "Save As Template"},
        {32071, 16, false, "Create template"},
        {32001, 0, false, "Load"},
        {57643, 1000011, true, "Undo"},
        {57644, 1000012, true, "Redo"},
        {32067, 1, false, "Select all"},
        {32066, 4000069, false, "Rotate None"},
        {32064, 4000070, false, "Rotate 90\u00b0 CW"},
        {32063, 4000071, false, "Rotate 90\u00b0 CCW"},
        {32065, 4000072, false, "Rotate 180\u00b0"},
        {32010, 4, false, "Preferences"},
        {32002, 5, false, "Properties"},
        {32006, 9, false, "Pan"},
        {32026, 11, false, "Zoom"},
        {32027, 10, false, "Roll"},
        {32007, 6000059, false, "Look at selected"},
        {32015, 7, false, "Arrange Icons"},
        {32000, 5000037, true, "Stitch"},
        {32004, 5000039, true, "Unstitch"},
        {32017, 5000036, true, "Detach Image"},
        {32005, 6000058, true, "Delete"},
        {32008, 5000043, true, "Adjust All Images"},
        {32009, 5000044, false, "Close Panorama"},
        {32011, 5000045, true, "Equalization"},
        {32012, 5000046, true, "Reset Equalization"},
        {32003, 2, false, "Render and Export"},
        {32068, 3, false, "Panorama Conversion"},
        {32032, 6, false, "Image Strip"},
        {32034, 12, false, "Help"},
        {32072, 5000038, true, "Force Stitch"},
        {32018, 5000047, true, "Close links"},
    };
    const auto table = CmvCommandTable();
    // Stops the test on a size mismatch, because the loop runs to the table's size and would read
    // past the end of rows if the table were longer.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].commandId, rows[i].command) << i;
        EXPECT_EQ(table[i].dataId, rows[i].dataId) << rows[i].command;
        EXPECT_EQ(table[i].wait, rows[i].wait) << rows[i].command;
        EXPECT_EQ(CmvGetCommandTooltip(rows[i].command).GetMultiByte(), std::string(rows[i].tooltip))
            << rows[i].command;
    }
    EXPECT_EQ(
        CmvGetCommandPrompt(32000).GetMultiByte(),
        std::string("Stitch the selected image; an image from the Image Strip must first be dragged onto the sphere"));
}

// One message holds both texts: the part before the line break is the prompt, the part after it
// the tooltip. Replacing message 32000 must therefore change both at the next lookup.
TEST(CmvCommandTable, PromptsAndTooltipsComeFromTheMessageTable) {
    CqdMessageServer& messages = CqdMessageServer::GetInstance();
    // The message server is a shared instance, so the original is kept and put back below;
    // otherwise the bindings test, run later, would find the German tooltip instead of "Stitch".
    // The checks in between are EXPECTs, which do not leave the test, so a mismatch still reaches
    // the restoring call.
    const CqdString english = messages.GetMessage(32000);
    messages.SetMessage(32000, CqdString("Das gew\u00e4hlte Bild einf\u00fcgen\nEinf\u00fcgen"));
    EXPECT_EQ(CmvGetCommandPrompt(32000).GetMultiByte(), std::string("Das gew\u00e4hlte Bild einf\u00fcgen"));
    EXPECT_EQ(CmvGetCommandTooltip(32000).GetMultiByte(), std::string("Einf\u00fcgen"));
    messages.SetMessage(32000, english);
    EXPECT_EQ(CmvGetCommandPrompt(57616).GetMultiByte(), std::string("Open this document"));
    EXPECT_EQ(CmvGetCommandTooltip(57616).GetMultiByte(), std::string()) << "a prompt without a tooltip";
    EXPECT_EQ(CmvGetCommandPrompt(31999).GetMultiByte(), std::string()) << "no command";
}

}  // namespace
