/*
 * Builds the property and preference pages from constant tables, whose entries tie a control id to
 * a data id and a grid position. The same table first creates a page's controls and later binds
 * them. Property pages refresh themselves on the notices they subscribe to, while preference pages
 * pass what they receive to the validater. The two sheets create their pages and add them in
 * display order.
 */
#include "app/CmvSheets.h"

#include <wx/sizer.h>

#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdNotifier.h"

namespace {

using Item = CqxTemplateItem;
using Kind = CqxTemplateItem::Kind;

// Shortens the table entries. The pages keep only a span over their table, so a table must outlive
// its pages, as these namespace-scope constants do.
constexpr Item Real(int id, int32_t dataId, int row, int column) { return Item::RealEdit(id, dataId, row, column); }

// ---- Properties --------------------------------------------------------------------------------

constexpr Item kStitchItems[] = {
    Item::Label("Film Back", 0, 0, 4),
    Item::Label("Width", 1, 0, 1, Item::kRight),
    Real(1055, 6000005, 1, 1),
    Item::Label("Height", 1, 2, 1, Item::kRight),
    Real(1056, 6000006, 1, 3),
    Item::Label("mm", 1, 4),
    Item::Label("Image Resolution", 2, 0, 4),
    Item::Label("Width", 3, 0, 1, Item::kRight),
    Item::Edit(1057, 6000007, 3, 1),
    Item::Label("Height", 3, 2, 1, Item::kRight),
    Item::Edit(1058, 6000008, 3, 3),
    Item::Label("Ratio", 4, 0, 1, Item::kRight),
    Real(1059, 6000009, 4, 1),
    Item::Label("Focal Length", 5, 0, 1, Item::kRight),
    Real(1061, 6000010, 5, 1),
    Item::Label("mm", 5, 2),
    Real(1063, 6000011, 5, 3),
    Item::Label("degrees", 5, 4),
    Item::Combo(1060, 6000012, 6000015, 6, 1, 3),
    Item::Label("Distortion", 7, 0, 1, Item::kRight),
    Real(1011, 6000013, 7, 1),
    Item::Combo(1062, 6000014, 6000015, 8, 1, 3),
};

// The three rotation angles and the viewing angle, each with its label on the left and its unit on
// the right.
constexpr Item kViewingCameraItems[] = {
    Item::Label("Rotation", 0, 0, 3),
    Item::Label("X", 1, 0, 1, Item::kRight),
    Real(1071, 6000017, 1, 1),
    Item::Label("degrees", 1, 2),
    Item::Label("Y", 2, 0, 1, Item::kRight),
    Real(1072, 6000018, 2, 1),
    Item::Label("degrees", 2, 2),
    Item::Label("Z", 3, 0, 1, Item::kRight),
    Real(1073, 6000019, 3, 1),
    Item::Label("degrees", 3, 2),
    Item::Label("Viewing Angle", 4, 0, 1, Item::kRight),
    Real(1074, 6000020, 4, 1),
    Item::Label("degrees", 4, 2),
};

// ---- Preferences -------------------------------------------------------------------------------

constexpr Item kDisplayItems[] = {
    Item::Label("Max. Texture Size", 0, 0, 1, Item::kRight),
    Item::Combo(1039, 2000020, 2000021, 0, 1),
    Item::Label("Thumbnail Size", 1, 0, 1, Item::kRight),
    Item::Combo(1066, 2000022, 2000023, 1, 1),
    Item::Label("Blending", 2, 0, 1, Item::kRight),
    Item::RealEdit(1041, 2000019, 2, 1),
    Item::Label("Grid Step", 3, 0, 1, Item::kRight),
    Item::Edit(1048, 2000029, 3, 1),
    Item::Check(1043, "View Distorted Images", 2000026, 4, 0, 2),
    Item::Check(1044, "Move As Frame", 2000027, 5, 0, 2),
    Item::Check(1046, "Display Grid", 2000028, 6, 0, 2),
    Item::Check(1092, "\"Look At\" After Stitch", 2000031, 7, 0, 2),
};

// Control id 1055 also stands in kStitchItems. That works because widgets are looked up within one
// page, so ids need to differ only inside a table.
constexpr Item kColorItems[] = {
    Item::Color(1036, "2D  Image Strip", 2000012, 0, 0),    Item::Color(1035, "3D  Stitching Window", 2000013, 1, 0),
    Item::Color(1055, "CP  Close Panorama", 2000016, 2, 0), Item::Color(1038, "F1  Selected Frame", 2000017, 3, 0),
    Item::Color(1037, "F2  Stitched Frame", 2000018, 4, 0), Item::Color(1051, "G  Grid / Tools", 2000030, 5, 0),
};

// Both radio buttons are bound to data id 2000032, the first with the value 0 and the second with
// 1, so together they edit one setting.
constexpr Item kProcessItems[] = {
    Item::Label("Border", 0, 0, 1, Item::kRight),
    Item::Edit(1040, 2000024, 0, 1),
    Item::Label("Equalization", 1, 0, 1, Item::kRight),
    Item::RealEdit(1042, 2000025, 1, 1),
    Item::Label("Mixing Method", 2, 0, 2),
    Item::Radio(1091, "Method 1", 2000032, 0, 3, 0),
    Item::Radio(1093, "Method 2", 2000032, 1, 3, 1),
};

// Compares the type alone, so a rejection counts whatever its sub id.
bool IsRejection(const CqdNotifier& notifier) { return notifier.GetTypeId() == CqdDataRejectedNotifier::kTypeId; }

}  // namespace

template <class Page>
void CmvTablePage<Page>::CreateControls() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 with wxEXPAND lets the controls take all the space of the page, inside a border
    // of 10 on every side.
    sizer->Add(CqxMakeTemplateControls(this, m_items), 1, wxEXPAND | wxALL, 10);
    // The page takes ownership of the sizer here, so it is not deleted in this class.
    Page::SetSizerAndFit(sizer);
}

// CreateControls is defined in this source file, not in the header, so each base class in use
// needs its instantiation here. A table page on a third base would fail to link without one.
template class CmvTablePage<CqxPropertyPage>;
template class CmvTablePage<CqxPreferencePage>;

CmvStitchPage::CmvStitchPage() : CmvTablePage("Camera", kStitchItems) {
    // These notices decide when the page refreshes; a kind of change not subscribed to here leaves
    // old values on show. The viewing camera page does without the two 4000000 subscriptions.
    Subscribe(4000000, 0);
    Subscribe(4000000, 1);
    SubscribeType(5000000);
    Subscribe(1000000, 1);
    Subscribe(1000000, 0);
}

// Rejections are sorted out first, because everything else is taken as a change and refreshes the
// whole page. Changes that arrive before the window exists are dropped, while rejections are
// passed on even then.
void CmvStitchPage::OnNotify(CqdNotifier& notifier) {
    if (IsRejection(notifier))
        CqdDataValidater::OnNotify(notifier);
    else if (GetHandle())
        RefreshPage(kRefreshStandard, false);
}

CmvViewingCameraPage::CmvViewingCameraPage() : CmvTablePage("Stitching Camera", kViewingCameraItems) {
    Subscribe(1000000, 1);
    Subscribe(1000000, 0);
    SubscribeType(5000000);
}

// Follows the same rule as CmvStitchPage::OnNotify; keep the two in step.
void CmvViewingCameraPage::OnNotify(CqdNotifier& notifier) {
    if (IsRejection(notifier))
        CqdDataValidater::OnNotify(notifier);
    else if (GetHandle())
        RefreshPage(kRefreshStandard, false);
}

CmvPropertySheet::CmvPropertySheet()
    : CqxPropertySheet(10, 0), m_stitchPage(new CmvStitchPage), m_viewingCameraPage(new CmvViewingCameraPage) {
    // The sheet keeps plain pointers to its pages for the getters and has no code of its own that
    // deletes them.
    AddPage(m_stitchPage);
    AddPage(m_viewingCameraPage);
}

// The handle is tested first, since a page object can exist before its window. A page hidden
// behind another tab ignores the notice, and unlike the property pages this one never refreshes
// here.
void CmvPreferencePage::OnNotify(CqdNotifier& notifier) {
    if (GetHandle() && IsShownOnScreen()) CqdDataValidater::OnNotify(notifier);
}

CmvPrefsDisplayPage::CmvPrefsDisplayPage() : CmvPreferencePage("Display", kDisplayItems) {}

CmvPrefsColorPage::CmvPrefsColorPage() : CmvPreferencePage("Colors", kColorItems) {}

CmvPrefsProcessPage::CmvPrefsProcessPage() : CmvPreferencePage("Process", kProcessItems) {}

CmvPreferenceSheet::CmvPreferenceSheet(const CqdString& caption, wxWindow*) : CqxPreferenceSheet(caption, 0) {
    auto* colors = new CmvPrefsColorPage;
    auto* display = new CmvPrefsDisplayPage;
    auto* process = new CmvPrefsProcessPage;
    // The page order follows these calls, not the order of creation above.
    AddPage(display);
    AddPage(colors);
    AddPage(process);
}
