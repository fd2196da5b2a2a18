// The registry of bound widgets and the engine of every request between widgets and kernels.
// Each request is prepared in the current control, the top of a stack that grows by one control
// per nested request (a kernel serving a value may announce changes that refresh other widgets),
// and is read back at once. It refreshes the widgets of a data id when a kernel announces a
// change (one request per distinct parameter), and runs the group protocol: values are sent one
// by one and applied group by group when the focus leaves the group.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/CqdDataControl.h"

class CqdDataServer;
class CqdWidget;

class CqdWidgetServer {
public:
    // The result of the most recent group validation: a property page is not left while its
    // focused widget's group failed it.
    static bool LastGroupCheck;

    CqdWidgetServer() = default;
    CqdWidgetServer(const CqdWidgetServer&) = delete;
    CqdWidgetServer& operator=(const CqdWidgetServer&) = delete;
    // Unlinks the data server and unbinds every widget still bound here.
    virtual ~CqdWidgetServer();

    // Links both ways; null unlinks.
    void SetDataServer(CqdDataServer* server);
    bool HasDataServer() const { return m_dataServer != nullptr; }
    CqdDataServer* GetDataServer() const { return m_dataServer; }

    // Unbinds the widget from any server first, then enters it under its data id, its group
    // (when not -1) and its secondary data id (when not -1). A new group applies on commit;
    // the caller then sets the group's real flag.
    void BindWidget(CqdWidget* widget, int32_t controlId, int32_t dataId, int32_t groupId, int32_t secondaryDataId,
                    int32_t param);
    // Binds the widget here without any id (command widgets that follow further ids).
    void AdoptWidget(CqdWidget* widget);
    void AddDataId(CqdWidget* widget, int32_t dataId);
    void RemoveDataId(CqdWidget* widget, int32_t dataId);
    // Removes the widget from the sets of its data id, secondary data id and group, and
    // unbinds it.
    void UnbindWidget(CqdWidget* widget);
    // For a widget being destroyed: removes it from every set, further ids included, so that
    // it is never refreshed again.
    void ReleaseWidget(CqdWidget* widget);

    void PushControl();
    void PopControl();
    // The top of the request stack; outside any request it is an idle cleared control.
    CqdDataControl& GetCurrentControl();
    std::size_t GetControlDepth() const { return m_controls.size(); }

    void RefreshWidget(CqdWidget* widget, uint32_t flags);
    // Flag 2 refreshes item lists, any other flag the values.
    void RefreshId(int32_t dataId, uint32_t flags);
    void RefreshValues(int32_t dataId);
    void RefreshItems(int32_t dataId);
    // Resets the group in its kernel (unless locked), then refreshes its widgets.
    void UpdateGroup(int32_t groupId, uint32_t flags);

    // Sends the current control to the data server and marks a value as unapplied.
    void SendCurrent();

    void SetGroupCommit(int32_t groupId, bool commit);
    bool IsGroupCommit(int32_t groupId) const;
    bool HasUnappliedValue() const { return m_unapplied; }
    bool CanApplyGroup(int32_t groupId);
    void ApplyGroup(int32_t groupId);
    // Locks nest by counting.
    void LockGroupApply(int32_t groupId);
    void UnlockGroupApply(int32_t groupId);
    bool IsGroupApplyLocked(int32_t groupId) const;
    void LockGroupReset(int32_t groupId);
    void UnlockGroupReset(int32_t groupId);
    bool IsGroupResetLocked(int32_t groupId) const;

    // Direct requests for application code.
    void RunCommand(int32_t id, int32_t param);
    bool IsCommandEnabled(int32_t id, int32_t param);
    void QueryData(CqdDataControl& out, int32_t id, int32_t param);

    // The widgets standing under a data id, or null.
    const std::set<CqdWidget*>* GetWidgets(int32_t dataId) const;
    const std::set<CqdWidget*>* GetGroupWidgets(int32_t groupId) const;

private:
    struct Group {
        std::set<CqdWidget*> widgets;
        bool commit = true;
    };
    struct Locks {
        int32_t apply = 0;
        int32_t reset = 0;
    };

    void Serve(CqdDataControl& control);
    bool AddToSet(int32_t dataId, CqdWidget* widget);
    bool RemoveFromSet(int32_t dataId, CqdWidget* widget);

    std::deque<CqdDataControl> m_controls;
    CqdDataServer* m_dataServer = nullptr;
    std::map<int32_t, std::unique_ptr<std::set<CqdWidget*>>> m_widgets;
    bool m_unapplied = false;
    std::map<int32_t, std::unique_ptr<Group>> m_groups;
    std::map<int32_t, Locks> m_locks;
    std::set<CqdWidget*> m_bound;  // every widget bound or adopted here
};
