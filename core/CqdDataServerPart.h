// The handler side of the data-server protocol: what the data server calls on the kernel that
// registered an id. Every kernel gets it through CqdSubKernel; a kernel overrides the request
// operations for the ids it serves and announces its own changes with the Refresh operations.
#pragma once

#include <cstdint>

class CqdDataControl;
class CqdDataServer;
class CqdWidgetServer;

class CqdDataServerPart {
public:
    CqdDataServerPart() = default;
    CqdDataServerPart(const CqdDataServerPart&) = delete;
    CqdDataServerPart& operator=(const CqdDataServerPart&) = delete;
    virtual ~CqdDataServerPart() = default;

    // Registers every id the handler serves, one by one.
    virtual void RegisterIds() = 0;

    // Change announcements, passed on to the data server (nothing without one). Kernels pass
    // the refresh mask 31.
    virtual void RefreshCommand(int32_t commandId, uint32_t flags);
    virtual void RefreshData(int32_t dataId, uint32_t flags);
    virtual void RefreshGroup(int32_t groupId, uint32_t flags);

    // Requests. The base ignores values, fills nothing and lets every group be applied.
    virtual void SetData(CqdDataControl& control);
    virtual void GetData(CqdDataControl& control);
    virtual void RunCommand(CqdDataControl& control);
    // The control arrives disabled: a command the handler does not enable stays disabled.
    virtual void UpdateCommand(CqdDataControl& control);
    virtual void ApplyGroup(int32_t groupId);
    virtual void ResetGroup(int32_t groupId);
    virtual bool CanApplyGroup(int32_t groupId);

    void SetDataServer(CqdDataServer* server) { m_dataServer = server; }
    bool HasDataServer() const { return m_dataServer != nullptr; }
    CqdDataServer* GetDataServer() const { return m_dataServer; }
    CqdWidgetServer* GetWidgetServer() const;

    void RegisterData(int32_t dataId);
    void RegisterCommand(int32_t commandId);
    void RegisterGroup(int32_t groupId);

private:
    CqdDataServer* m_dataServer = nullptr;
};
