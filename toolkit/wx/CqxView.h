// A document view that is a pane: the base of every view of the interactive program. It scrolls
// with scroll bars of its own (see CqxScrollModel: a page is a tenth of the content, a line a tenth
// of a page, a bar only where the content is larger than the window), hands its messages to its
// tool, routes bound commands first and then to its document, follows data ids through its
// multi-data commander and asks for their values again whenever it is shown.
#pragma once

#include "toolkit/CqxMultidataCommander.h"
#include "toolkit/CqxScrollModel.h"
#include "toolkit/wx/CqxPaneWindow.h"

class CqxDocument;
class wxScrollWinEvent;
class wxShowEvent;
class wxSizeEvent;

class CqxView : public CqxPaneWindow, public CqxMultidataCommander {
public:
    CqxView();
    // Makes the window with both scroll bars, which show only while needed; scroll size (0, 0).
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void SetDocument(CqxDocument* document) { m_document = document; }
    CqxDocument* GetDocument() const { return m_document; }

    // Scrolling with the scroll bars.
    void SetScrollSize(int cx, int cy) override;
    void GetOrigin(CqdPoint& origin) const override;
    // Clamped to the bars' limits; the bars move, the content is drawn by whoever moved the origin.
    void SetOrigin(const CqdPoint& origin) override;
    // Moves the content too.
    void ScrollTo(const CqdPoint& origin) override;
    // Only along axes that have a bar.
    void ScrollBy(const CqdPoint& delta) override;
    bool HasScrollBar(int axis) const;
    const CqxScrollModel& GetScrollModel() const { return m_scroll; }

    // Bound commands, then the document's.
    bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo) override;
    void BindCommands() override;
    void BindDataValues() override;
    void OnDataValue(int32_t dataId, int32_t value) override;
    // Tells the view's frame, when the frame is the application's frame (CtkFrameWnd).
    void OnFocusIn(CqdPane* other) override;

private:
    CqdSize ClientSize() const;
    void UpdateBars();
    void OnScrollEvent(wxScrollWinEvent& event);
    void OnShowEvent(wxShowEvent& event);
    void OnSizeEvent(wxSizeEvent& event);

    CqxScrollModel m_scroll;
    CqxDocument* m_document = nullptr;
    bool m_sized = false;
};
