// A dialog or property page as the widget server sees it: it binds its controls to data ids in
// BindWidgets, organised in groups pushed on its group stack (a group's values are validated
// and applied together when the focus leaves it), and refreshes them when it is shown.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <utility>

class CqdWidget;
class CqdWidgetServer;

class CqdWidgetContainer {
public:
    CqdWidgetContainer();
    CqdWidgetContainer(const CqdWidgetContainer&) = delete;
    CqdWidgetContainer& operator=(const CqdWidgetContainer&) = delete;
    virtual ~CqdWidgetContainer() = default;

    // Refreshes every group of the container (CqdWidgetServer::UpdateGroup for each).
    virtual void RefreshAll(uint32_t flags) = 0;
    virtual void OnValueSent(bool sent);
    // Whether the container's window is shown.
    virtual bool IsActive() = 0;
    // Pushes the container's groups and binds each of its controls.
    virtual void BindWidgets() = 0;
    virtual void OnCreate();
    virtual void OnWidgetsBound();
    virtual void OnActivate(bool active);
    virtual CqdWidgetServer* GetWidgetServer() = 0;
    // The widget of a control id, or null.
    virtual CqdWidget* GetWidget(int32_t controlId) = 0;

    // Widgets bound while a group is on top belong to it; the commit flag says whether the
    // group is applied when the focus leaves it.
    void PushGroup(int32_t groupId, bool commit);
    void PopGroup();
    void AddWidget(int32_t controlId, int32_t dataId, int32_t param);
    void AddWidgetEx(int32_t controlId, int32_t dataId, int32_t secondaryDataId, int32_t param);
    const std::set<int32_t>& GetGroupIds() const { return m_groupIds; }
    void BindWidgetsAndNotify();
    // Showing the container refreshes everything in it.
    void SetActive(bool active);

private:
    std::deque<std::pair<int32_t, bool>> m_groupStack;
    std::set<int32_t> m_groupIds;
};
