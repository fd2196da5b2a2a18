// The toolkit-independent half of every control, menu command and view: a widget is bound by
// the widget server to a data id (optionally a secondary id serving its item list, a parameter
// and a group), shows what the kernels serve for it and sends its value back. A toolkit class
// derives from it and implements the pure operations and the update hooks.
#pragma once

#include <cstdint>

class CqdDataControl;
class CqdWidgetContainer;
class CqdWidgetServer;

class CqdWidget {
public:
    CqdWidget() = default;
    CqdWidget(const CqdWidget&) = delete;
    CqdWidget& operator=(const CqdWidget&) = delete;
    // Unbinds the widget from its server.
    virtual ~CqdWidget();

    // The dialog or page that owns the widget, or null.
    virtual CqdWidgetContainer* GetContainer() = 0;
    // The parameter of the request for a data id; widgets that follow several values of one id
    // answer each in turn.
    virtual int32_t GetParam(int32_t dataId);
    virtual bool MatchesParam(int32_t dataId, int32_t param);
    // Whether the widget needs no further request for the id in this refresh.
    virtual bool IsUpdateDone(int32_t dataId, int32_t param);
    // False while the widget's container is hidden: it catches up when activated.
    virtual bool IsActive();
    virtual bool SetFocus();
    virtual bool SelectContents();
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetVisible(bool visible) = 0;
    // True while the user has typed a value that is not sent yet.
    virtual bool HasPendingEdit();
    virtual bool AlwaysRefresh();
    virtual void Refresh(uint32_t flags);
    virtual void OnUnserved();
    // List widgets fill their list from the current control's items here.
    virtual void OnItemsUpdate();
    // Widgets show the current control's value here.
    virtual void OnValueUpdate();
    // Applies the served current control: an unserved request disables the widget.
    virtual void ApplyUpdate(uint32_t flags);
    // Writes the widget's value into the current control; false sends nothing.
    virtual bool FillEditControl();
    // Called on the widget gaining the focus: the previous widget sends a pending edit (the
    // result says whether it did) and commits its group.
    virtual bool OnFocusFrom(CqdWidget* previous);

    // Called by the widget server only.
    void Bind(CqdWidgetServer* server, int32_t controlId, int32_t dataId, int32_t groupId, int32_t secondaryDataId,
              int32_t param);
    void Unbind();

    void SetDataIdAndParam(int32_t dataId, int32_t param) {
        m_dataId = dataId;
        m_param = param;
    }
    CqdWidgetServer* GetWidgetServer() const { return m_server; }
    int32_t GetControlId() const { return m_controlId; }
    int32_t GetDataId() const { return m_dataId; }
    int32_t GetSecondaryDataId() const { return m_secondaryDataId; }
    int32_t GetGroupId() const { return m_groupId; }
    bool HasGroup() const { return m_groupId != -1; }
    // A lazy widget fetches its item list only while it is marked dirty (at first).
    void SetLazyItems(bool lazy) { m_lazy = lazy; }
    void SetItemsDirty(bool dirty) { m_dirty = dirty; }

    // The widget server's current control: the one being read in an update, and the one to
    // write into when sending a value.
    CqdDataControl& GetUpdateControl();
    CqdDataControl& GetEditControl();
    void PrepareControl();
    // False, touching nothing, when the widget has no secondary id.
    bool PrepareSecondaryControl();
    void UpdateItemsIfNeeded();

    void SendValue();
    // Validates and applies the widget's group when the focus moves to a widget outside it
    // (or to none) and a value was sent since the last apply.
    void CommitGroup(CqdWidget* receiver);

private:
    CqdWidgetServer* m_server = nullptr;
    int32_t m_controlId = -1;
    int32_t m_dataId = -1;
    int32_t m_secondaryDataId = -1;
    int32_t m_param = -1;
    int32_t m_groupId = -1;
    bool m_lazy = false;
    bool m_dirty = true;
};
