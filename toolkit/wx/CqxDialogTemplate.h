// Dialogs whose controls are declared as a table, the way a resource template declares them: each
// item names its kind, control id, caption, place in a grid (row, column, columns spanned) and,
// for a widget, the data id it is bound to (with the id serving its list, and its parameter).
// CqxTemplateDialog makes the controls in table order, lays them out in the grid above OK and
// Cancel, and binds every item that has a data id into the dialog's group:
//
//     const CqxTemplateItem kItems[] = {
//         CqxTemplateItem::Label("Quality", 0, 0),
//         CqxTemplateItem::Edit(20203, 2000060, 0, 1),
//         CqxTemplateItem::Slider(20202, 2000060, 1, 0, 2, CqxTemplateItem::kLive),
//     };
//     class CqdJPEGOptionsDlg : public CqxTemplateDialog { ... CqxTemplateDialog(parent, "JPEG Options",
//         2000002, kItems) ... };
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/wx/CqxDialog.h"

class wxSizer;

struct CqxTemplateItem {
    enum class Kind {
        Label,        // a static text
        Scale,        // static texts spread over the width, separated by "|" in the caption
        IntegerEdit,  // CqxIntegerEdit
        RealEdit,     // CqxDoubleEdit
        TextEdit,     // CqxStringEdit
        Check,        // CqxCheckBox
        Radio,        // CqxRadioButton; the parameter is the value it stands for
        Button,       // CqxButton: a click runs (sends) its data id
        PlainButton,  // a wx button the dialog handles itself
        Combo,        // CqxComboBox, with the list id serving its entries
        Slider,       // CqxSlider
        Text,         // CqxStaticString
        IntegerText,  // CqxStaticInteger
        Browse,       // CqxBrowserButton; browseKind and kNameOnly
        Color,        // CqxColorButton, with its caption beside it
    };
    // Flags.
    static constexpr uint32_t kLive = 1;      // sliders and edits send at every change
    static constexpr uint32_t kNameOnly = 2;  // browse buttons show the file name
    static constexpr uint32_t kRight = 4;     // labels: aligned to the right of their cell
    static constexpr uint32_t kWide = 8;      // edits and combos: grow with their cells

    Kind kind = Kind::Label;
    int controlId = -1;
    const char* caption = nullptr;
    int32_t dataId = -1;
    int32_t listId = -1;
    int32_t param = -1;
    int row = 0;
    int column = 0;
    int columnSpan = 1;
    uint32_t flags = 0;
    int browseKind = 0;

    static constexpr CqxTemplateItem Label(const char* caption, int row, int column, int span = 1, uint32_t flags = 0) {
        return {Kind::Label, -1, caption, -1, -1, -1, row, column, span, flags, 0};
    }
    static constexpr CqxTemplateItem Scale(const char* captions, int row, int column, int span) {
        return {Kind::Scale, -1, captions, -1, -1, -1, row, column, span, 0, 0};
    }
    static constexpr CqxTemplateItem Widget(Kind kind, int id, const char* caption, int32_t dataId, int row, int column,
                                            int span = 1, uint32_t flags = 0, int32_t param = -1) {
        return {kind, id, caption, dataId, -1, param, row, column, span, flags, 0};
    }
    static constexpr CqxTemplateItem Edit(int id, int32_t dataId, int row, int column, int span = 1) {
        return Widget(Kind::IntegerEdit, id, nullptr, dataId, row, column, span);
    }
    static constexpr CqxTemplateItem RealEdit(int id, int32_t dataId, int row, int column) {
        return Widget(Kind::RealEdit, id, nullptr, dataId, row, column);
    }
    static constexpr CqxTemplateItem Check(int id, const char* caption, int32_t dataId, int row, int column,
                                           int span = 1) {
        return Widget(Kind::Check, id, caption, dataId, row, column, span);
    }
    static constexpr CqxTemplateItem Radio(int id, const char* caption, int32_t dataId, int32_t param, int row,
                                           int column, int span = 1) {
        return Widget(Kind::Radio, id, caption, dataId, row, column, span, 0, param);
    }
    static constexpr CqxTemplateItem Button(int id, const char* caption, int32_t dataId, int row, int column) {
        return Widget(Kind::Button, id, caption, dataId, row, column);
    }
    static constexpr CqxTemplateItem Slider(int id, int32_t dataId, int row, int column, int span, uint32_t flags = 0) {
        return Widget(Kind::Slider, id, nullptr, dataId, row, column, span, flags);
    }
    static constexpr CqxTemplateItem Browse(int id, const char* caption, int32_t dataId, int browseKind, int row,
                                            int column, uint32_t flags = 0) {
        return {Kind::Browse, id, caption, dataId, -1, -1, row, column, 1, flags, browseKind};
    }
    static constexpr CqxTemplateItem Color(int id, const char* caption, int32_t dataId, int row, int column) {
        return Widget(Kind::Color, id, caption, dataId, row, column);
    }
    static constexpr CqxTemplateItem Combo(int id, int32_t dataId, int32_t listId, int row, int column, int span = 1) {
        return {Kind::Combo, id, nullptr, dataId, listId, -1, row, column, span, kWide, 0};
    }
};

// Makes the controls of the items as children of the parent, in table order, laid out in a grid;
// pages of sheets use it as the dialogs do.
wxSizer* CqxMakeTemplateControls(wxWindow* parent, std::span<const CqxTemplateItem> items);
// Binds every item that has a data id into the container, in table order.
void CqxBindTemplateWidgets(CqdWidgetContainer& container, std::span<const CqxTemplateItem> items);

class CqxTemplateDialog : public CqxDialog {
public:
    // Makes the dialog and its controls (shown without a parent when parent is null).
    CqxTemplateDialog(wxWindow* parent, int templateId, const char* title, int32_t groupId,
                      std::span<const CqxTemplateItem> items);

    int32_t GetDataId() override { return m_groupId; }
    int GetTemplateId() const { return m_templateId; }
    // Binds every item that has a data id, in table order.
    void BindWidgets() override;

private:
    int m_templateId;
    int32_t m_groupId;
    std::span<const CqxTemplateItem> m_items;
};
