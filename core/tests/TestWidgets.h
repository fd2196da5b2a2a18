// Headless stand-ins for toolkit widgets, containers and kernels: they record what the widget
// server and data server ask of them, so tests can check requests and updates without a GUI.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/CqdDataControl.h"
#include "core/CqdDataServerPart.h"
#include "core/CqdWidget.h"
#include "core/CqdWidgetContainer.h"
#include "core/CqdWidgetServer.h"

// A handler that serves every id registered for it and records each request.
class RecordingHandler : public CqdDataServerPart {
public:
    // A copy of what the control said at the time of the request, so it stays valid after the
    // control is reused or gone. Group requests carry no control and store -1 for index and param.
    struct Request {
        std::string kind;
        int32_t id;
        int32_t index;
        int32_t param;
        uint32_t flags;
    };

    // Fill these before RegisterIds runs, as it reads them only then.
    std::vector<int32_t> dataIds, commandIds, groupIds;
    std::vector<Request> requests;
    // Filled into every GetData answer: the value is the parameter times ten plus this base.
    int32_t valueBase = 0;
    bool canApply = true;
    bool enableCommands = false;
    std::function<void(CqdDataControl&)> onSetData;
    std::function<void(CqdDataControl&)> onGetData;

    void RegisterIds() override {
        for (int32_t id : dataIds) RegisterData(id);
        for (int32_t id : commandIds) RegisterCommand(id);
        for (int32_t id : groupIds) RegisterGroup(id);
    }
    void SetData(CqdDataControl& control) override {
        // Recorded before the callback, so the entry shows the control as it arrived, and requests
        // the callback sets off come later in the log.
        Record("set", control);
        if (onSetData) onSetData(control);
    }
    void GetData(CqdDataControl& control) override {
        Record("get", control);
        // With a parameter of 3 and a valueBase of 5 the answer is 35. The callback runs
        // afterwards and can replace it.
        control.SetInt(control.GetParam() * 10 + valueBase);
        if (onGetData) onGetData(control);
    }
    void RunCommand(CqdDataControl& control) override { Record("run", control); }
    void UpdateCommand(CqdDataControl& control) override {
        Record("update", control);
        // When enableCommands is false the control keeps the state it came with; it is not
        // switched off here.
        if (enableCommands) control.SetEnabled(true);
    }
    void ApplyGroup(int32_t groupId) override { requests.push_back({"apply", groupId, -1, -1, 0}); }
    void ResetGroup(int32_t groupId) override { requests.push_back({"reset", groupId, -1, -1, 0}); }
    bool CanApplyGroup(int32_t groupId) override {
        requests.push_back({"canapply", groupId, -1, -1, 0});
        return canApply;
    }

    int Count(const std::string& kind) const {
        int n = 0;
        for (const auto& r : requests) n += r.kind == kind;
        return n;
    }

private:
    void Record(const char* kind, const CqdDataControl& control) {
        requests.push_back(
            {kind, control.GetDataId(), control.GetIndex(), control.GetParam(), control.GetRequestFlags()});
    }
};

class TestContainer;

// A widget that shows an integer and keeps a log of its hooks.
class TestWidget : public CqdWidget {
public:
    explicit TestWidget(TestContainer* container = nullptr) : m_container(container) {}

    CqdWidgetContainer* GetContainer() override;
    void SetEnabled(bool enabled) override {
        // Counts repeated calls with the same state too, so tests can spot needless ones.
        enabled_ = enabled;
        ++enabledCalls;
    }
    void SetVisible(bool visible) override { visible_ = visible; }
    void OnUnserved() override { ++unservedCalls; }
    void OnItemsUpdate() override {
        ++itemUpdates;
        itemCount = GetUpdateControl().GetItemCount();
    }
    void OnValueUpdate() override {
        ++valueUpdates;
        shownValue = GetUpdateControl().GetInt();
        shownParam = GetUpdateControl().GetParam();
    }
    bool FillEditControl() override {
        GetEditControl().SetInt(editValue);
        return true;
    }
    bool HasPendingEdit() override { return pendingEdit; }
    bool IsUpdateDone(int32_t dataId, int32_t param) override {
        // With neverDone set, the widget reports each update as still open, whatever it shows;
        // otherwise the base class decides.
        return neverDone ? false : CqdWidget::IsUpdateDone(dataId, param);
    }

    bool enabled_ = true;
    bool visible_ = true;
    int enabledCalls = 0;
    int unservedCalls = 0;
    int itemUpdates = 0;
    int itemCount = -1;
    int valueUpdates = 0;
    // Start values that an ordinary update is unlikely to give, so a widget that was never updated
    // can be told from one showing 0.
    int32_t shownValue = -999;
    int32_t shownParam = -999;
    int32_t editValue = 0;
    bool pendingEdit = false;
    bool neverDone = false;

private:
    TestContainer* m_container;
};

// A page whose controls are test widgets, bound by a caller-supplied function.
class TestContainer : public CqdWidgetContainer {
public:
    explicit TestContainer(CqdWidgetServer* server) : m_server(server) {}

    void RefreshAll(uint32_t flags) override {
        ++refreshAllCalls;
        // Passes the flags on unchanged, once per group. The server pointer is used unchecked, so
        // a container with groups needs a real server.
        for (int32_t group : GetGroupIds()) m_server->UpdateGroup(group, flags);
    }
    // Adds 1 for true and 0 for false, so only values that were sent count.
    void OnValueSent(bool sent) override { valueSent += sent; }
    bool IsActive() override { return active; }
    void BindWidgets() override {
        if (bind) bind(*this);
    }
    void OnWidgetsBound() override { ++boundCalls; }
    CqdWidgetServer* GetWidgetServer() override { return m_server; }
    CqdWidget* GetWidget(int32_t controlId) override {
        // Control ids are indexes into widgets: with two widgets, 0 and 1 are found, while -1 and
        // 2 give null.
        return controlId >= 0 && controlId < static_cast<int32_t>(widgets.size()) ? widgets[controlId] : nullptr;
    }

    // The pointers are borrowed, so the test must keep the widgets alive while the container can
    // be asked for them.
    std::vector<CqdWidget*> widgets;  // indexed by control id
    std::function<void(TestContainer&)> bind;
    bool active = true;
    int refreshAllCalls = 0;
    int valueSent = 0;
    int boundCalls = 0;

private:
    CqdWidgetServer* m_server;
};

// Defined down here because turning a TestContainer pointer into a CqdWidgetContainer pointer
// needs the complete class, which is only declared above TestWidget.
inline CqdWidgetContainer* TestWidget::GetContainer() { return m_container; }
