// Routes every request of the user interface to the kernel that registered its id, and passes
// the kernels' change announcements on to the widget server. It stores no values and validates
// nothing: an id it does not know is dropped on a send and comes back unserved on a request.
// One per project, created before any kernel is attached.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

class CqdDataControl;
class CqdDataServerPart;
class CqdWidgetServer;

class CqdDataServer {
public:
    // What an id of the id table is.
    enum IdKind : int { kDataId = 0, kCommandId = 1, kGroupId = 2 };

    CqdDataServer() = default;
    CqdDataServer(const CqdDataServer&) = delete;
    CqdDataServer& operator=(const CqdDataServer&) = delete;
    virtual ~CqdDataServer() = default;

    // Called by CqdWidgetServer::SetDataServer, which links both ways.
    void SetWidgetServer(CqdWidgetServer* server) { m_widgetServer = server; }
    CqdWidgetServer* GetWidgetServer() const { return m_widgetServer; }

    // Data and command ids share one table: registering a number again replaces its handler
    // and kind.
    void RegisterData(int32_t id, CqdDataServerPart* handler);
    void RegisterCommand(int32_t id, CqdDataServerPart* handler);
    void RegisterGroup(int32_t groupId, CqdDataServerPart* handler);
    // Records this server in the handler and lets it register its ids.
    void AttachHandler(CqdDataServerPart* handler);

    // A value sent to a data id, or a command to run.
    void SendData(CqdDataControl& control);
    // Fills the control; a command's control is disabled and marked served before its handler
    // runs. An unregistered id leaves the control unserved.
    void ServeData(CqdDataControl& control, int32_t unused = 0);
    bool CanApplyGroup(int32_t groupId);
    void ApplyGroup(int32_t groupId);
    void ResetGroup(int32_t groupId);

    // Conveniences on a fresh control with the id, no index and the parameter.
    void RunCommand(int32_t id, int32_t param);
    // The served enabled state; an unregistered id answers true (the cleared control's state),
    // so a caller that must tell it apart uses QueryData and the unserved flag.
    bool IsCommandEnabled(int32_t id, int32_t param);
    void QueryData(CqdDataControl& out, int32_t id, int32_t param);

    // Change announcements from the kernels; nothing without a widget server.
    void UpdateData(int32_t id, uint32_t flags);
    void UpdateCommand(int32_t id, uint32_t flags);
    void UpdateGroup(int32_t groupId, uint32_t flags);

    // The handler of an id, or null; for tests and diagnostics.
    CqdDataServerPart* GetHandler(int32_t id, IdKind* kind = nullptr) const;
    CqdDataServerPart* GetGroupHandler(int32_t groupId) const;

private:
    using Entry = std::pair<CqdDataServerPart*, IdKind>;

    CqdWidgetServer* m_widgetServer = nullptr;
    std::map<int32_t, Entry> m_ids;
    std::map<int32_t, Entry> m_groups;
};
