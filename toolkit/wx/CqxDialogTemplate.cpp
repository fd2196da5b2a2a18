/*
 * Builds dialogs from a table of items instead of resource files. CqxMakeTemplateControls creates
 * the control of each item and places it in a grid by row, column and span; CqxBindTemplateWidgets
 * later ties the same items to their data ids. The control id is what joins the two passes, so the
 * controls must exist before the binding. CqxTemplateDialog does the first pass in its constructor
 * and leaves the second to BindWidgets.
 */
#include "toolkit/wx/CqxDialogTemplate.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "toolkit/wx/CqxBrowserButton.h"
#include "toolkit/wx/CqxButton.h"
#include "toolkit/wx/CqxColorButton.h"
#include "toolkit/wx/CqxComboBox.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CqxSlider.h"
#include "toolkit/wx/CqxStatic.h"

namespace {

using Kind = CqxTemplateItem::Kind;

// Field widths in pixels before the sizer's own.
constexpr int kNumberWidth = 70;
constexpr int kTextWidth = 240;
constexpr int kSliderWidth = 220;
constexpr int kListWidth = 150;
// Served texts change length: room for the longest without a new layout.
constexpr int kServedTextWidth = 90;
constexpr int kScaleGap = 12;

// An item without a caption gives an empty string, so a null pointer does not reach FromUTF8.
wxString Caption(const CqxTemplateItem& item) { return item.caption ? wxString::FromUTF8(item.caption) : wxString(); }

template <class Edit>
wxWindow* MakeEdit(wxWindow* parent, const CqxTemplateItem& item, int width) {
    // Each edit is made in two steps, the object and then its window. The height of -1 leaves the
    // height to the control.
    auto* edit = new Edit;
    edit->Create(parent, item.controlId, wxDefaultPosition, wxSize(width, -1));
    if (item.flags & CqxTemplateItem::kLive) edit->SetLiveUpdate(true);
    return edit;
}

// A row of texts, the first at the left edge, the last at the right and the others spread between.
wxSizer* MakeScale(wxWindow* parent, const CqxTemplateItem& item) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The caption holds all the texts, separated by bars: "0|50|100" gives three texts with two
    // gaps between them.
    wxStringTokenizer captions(Caption(item), "|");
    bool first = true;
    while (captions.HasMoreTokens()) {
        if (!first) {
            // The fixed spacer keeps neighbouring texts apart even when the row has no width to
            // spare; the stretch spacer shares out what is left.
            row->AddSpacer(kScaleGap);
            row->AddStretchSpacer();
        }
        row->Add(new wxStaticText(parent, wxID_ANY, captions.GetNextToken()));
        first = false;
    }
    return row;
}

// The first radio button of a data id starts the set the others join.
bool StartsRadioSet(std::span<const CqxTemplateItem> items, size_t index) {
    // For radio items 3, 4 and 5 with one data id, only item 3 finds no earlier match and starts
    // the set. wx extends a set in creation order up to the next wxRB_GROUP, so the items of one
    // set must stand together in the table.
    for (size_t i = 0; i < index; ++i)
        if (items[i].kind == Kind::Radio && items[i].dataId == items[index].dataId) return false;
    return true;
}

}  // namespace

CqxTemplateDialog::CqxTemplateDialog(wxWindow* parent, int templateId, const char* title, int32_t groupId,
                                     std::span<const CqxTemplateItem> items)
    : m_templateId(templateId), m_groupId(groupId), m_items(items) {
    // The window has to exist before the controls, which are created as its children.
    Create(parent, wxID_ANY, wxString::FromUTF8(title));
    auto* layout = new wxBoxSizer(wxVERTICAL);
    // The proportion of 1 gives the grid any extra height; the row of OK and Cancel keeps its own.
    layout->Add(CqxMakeTemplateControls(this, m_items), 1, wxEXPAND | wxALL, 10);
    layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Sizes the dialog to its contents and makes that its minimum size.
    SetSizerAndFit(layout);
}

// The returned sizer is not attached to the parent; the caller puts it into a layout, so the
// function also works for windows other than a template dialog.
wxSizer* CqxMakeTemplateControls(wxWindow* parent, std::span<const CqxTemplateItem> items) {
    auto* grid = new wxGridBagSizer(6, 10);
    for (size_t i = 0; i < items.size(); ++i) {
        const CqxTemplateItem& item = items[i];
        wxWindow* control = nullptr;
        wxSizer* sizer = nullptr;
        // Items are centred vertically in their cell unless their kind or the wide flag says
        // otherwise.
        int flags = wxALIGN_CENTER_VERTICAL;
        switch (item.kind) {
            case Kind::Label:
                control = new wxStaticText(parent, wxID_ANY, Caption(item));
                if (item.flags & CqxTemplateItem::kRight) flags |= wxALIGN_RIGHT;
                break;
            case Kind::Scale:
                sizer = MakeScale(parent, item);
                // The row must fill its cells, or its stretch spacers would have no width to share
                // out.
                flags = wxEXPAND;
                break;
            case Kind::IntegerEdit:
                control = MakeEdit<CqxIntegerEdit>(parent, item, kNumberWidth);
                break;
            case Kind::RealEdit:
                control = MakeEdit<CqxDoubleEdit>(parent, item, kNumberWidth);
                break;
            case Kind::TextEdit:
                control = MakeEdit<CqxStringEdit>(parent, item, kTextWidth);
                break;
            case Kind::Check: {
                auto* check = new CqxCheckBox;
                check->Create(parent, item.controlId, Caption(item));
                control = check;
                break;
            }
            case Kind::Radio: {
                auto* radio = new CqxRadioButton;
                radio->Create(parent, item.controlId, Caption(item), wxDefaultPosition, wxDefaultSize,
                              StartsRadioSet(items, i) ? wxRB_GROUP : 0);
                control = radio;
                break;
            }
            case Kind::Button: {
                auto* button = new CqxButton;
                button->Create(parent, item.controlId, Caption(item));
                control = button;
                break;
            }
            case Kind::PlainButton:
                // A plain wx button is not a CqdWidget, so the container's GetWidget returns null
                // for its id and a click sends no value by itself.
                control = new wxButton(parent, item.controlId, Caption(item));
                break;
            case Kind::Combo: {
                auto* combo = new CqxComboBox;
                combo->Create(parent, item.controlId, wxDefaultPosition, wxSize(kListWidth, -1));
                control = combo;
                break;
            }
            case Kind::Slider: {
                auto* slider = new CqxSlider;
                slider->Create(parent, item.controlId, wxDefaultPosition, wxSize(kSliderWidth, -1));
                if (item.flags & CqxTemplateItem::kLive) slider->SetLiveUpdate(true);
                control = slider;
                // The slider fills the columns it spans; kSliderWidth is only its starting width.
                flags = wxEXPAND;
                break;
            }
            case Kind::Text: {
                auto* text = new CqxStaticString;
                text->Create(parent, item.controlId, wxDefaultPosition, wxSize(kServedTextWidth, -1));
                control = text;
                break;
            }
            case Kind::Color: {
                auto* row = new wxBoxSizer(wxHORIZONTAL);
                auto* button = new CqxColorButton;
                button->Create(parent, item.controlId);
                row->Add(button, 0, wxALIGN_CENTER_VERTICAL);
                // The colour button draws no text, so the caption stands beside it, and the pair
                // enters the grid as one sizer.
                row->Add(new wxStaticText(parent, wxID_ANY, Caption(item)), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
                sizer = row;
                break;
            }
            case Kind::IntegerText: {
                auto* text = new CqxStaticInteger;
                text->Create(parent, item.controlId, wxDefaultPosition, wxSize(kServedTextWidth, -1));
                control = text;
                break;
            }
            case Kind::Browse: {
                auto* browse = new CqxBrowserButton;
                // wxBU_EXACTFIT keeps a short caption from being widened to the standard button
                // width.
                browse->Create(parent, item.controlId, Caption(item), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
                browse->SetBrowseKind(item.browseKind);
                browse->SetNameOnly((item.flags & CqxTemplateItem::kNameOnly) != 0);
                control = browse;
                break;
            }
        }
        // Replaces the flags rather than adding to them, since alignment has no use in a cell that
        // is filled: a label marked both right and wide ends up with wxEXPAND alone.
        if (item.flags & CqxTemplateItem::kWide) flags = wxEXPAND;
        // Rows and columns count from 0, and wxGridBagSizer does not accept two items on the same
        // cell, so positions and spans in a table must not overlap.
        const wxGBPosition position(item.row, item.column);
        const wxGBSpan span(1, item.columnSpan);
        // Each kind sets either a control or a sizer, so an item is added once.
        if (control) grid->Add(control, position, span, flags);
        if (sizer) grid->Add(sizer, position, span, flags);
    }
    return grid;
}

void CqxBindTemplateWidgets(CqdWidgetContainer& container, std::span<const CqxTemplateItem> items) {
    // An item with data id -1 is for display or handled elsewhere and is left unbound. The others
    // are found by control id, which must therefore be unique within the container.
    for (const CqxTemplateItem& item : items)
        if (item.dataId != -1) container.AddWidgetEx(item.controlId, item.dataId, item.listId, item.param);
}

// Uses the item table the controls were built from, so layout and binding cannot drift apart.
void CqxTemplateDialog::BindWidgets() { CqxBindTemplateWidgets(*this, m_items); }
