/*
 * Creates and holds a set of shared services and hands out their interfaces on request. Initialize
 * first builds a forwarding object that points back to the core services, then creates the
 * services, giving the scheduler and the scene graph that forwarder instead of the core services
 * object itself. Calls through the forwarder reach the core services until it is detached, after
 * which they return IFX_E_NOT_INITIALIZED. The getters work only while m_initialized is set.
 */
#include "w3d/CIFXCoreServices.h"

#include "w3d/IFXClassIds.h"

CIFXCoreServices::CIFXCoreServices() : m_create(IFXCreateComponent) {}

// The services go first, while the reference still forwards. The texture id manager is cleared
// here because ReleaseServices leaves it alone.
CIFXCoreServices::~CIFXCoreServices() {
    ReleaseServices();
    DropReference();
    m_textureIdManager = nullptr;
}

IFXResultCode CIFXCoreServices::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXCoreServices>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

void CIFXCoreServices::ReleaseServices() {
    m_scheduler = nullptr;
    m_sceneGraph = nullptr;
    m_textureManager = nullptr;
    m_blockQueue = nullptr;
    m_imageTools = nullptr;
    m_languageTools = nullptr;
}

// The reference may outlive this object in the hands of a service; it must stop forwarding here
// before it is let go, whatever way the object got to this point.
void CIFXCoreServices::DropReference() {
    // With nothing to detach this does nothing, so callers need not check first.
    if (!m_reference) return;
    IFXPtr<IFXCoreServicesRef> link;
    if (IFXSUCCESS(IFXQuery(m_reference.Get(), link))) link->SetReference(nullptr);
    m_reference = nullptr;
}

IFXResultCode CIFXCoreServices::Initialize() {
    // Once initialized, later calls skip the reference and only rebuild the services, so a
    // forwarder handed out earlier stays connected.
    if (!m_initialized) {
        IFXPtr<IFXCoreServicesRef> link;
        // The same object as link through its other interface: link sets the target, forwarding is
        // what the services receive.
        IFXPtr<IFXCoreServices> forwarding;
        IFXPtr<IFXCoreServices> self;
        IFXResultCode rc = Create(CLSID_CIFXCoreServicesRef, link);
        if (IFXSUCCESS(rc)) rc = IFXQuery(link.Get(), forwarding);
        if (IFXSUCCESS(rc)) rc = IFXQuery(static_cast<IFXCoreServices*>(this), self);
        if (IFXSUCCESS(rc)) rc = link->SetReference(self.Get());
        // m_reference changes only after every step has succeeded; otherwise the new object goes
        // away with the local pointers.
        if (IFXSUCCESS(rc)) {
            DropReference();
            m_reference = std::move(forwarding);
            m_initialized = true;
        }
    }
    if (IFXFAILURE(CreateServices())) {
        m_initialized = false;
        DropReference();
    }
    return IFX_OK;
}

IFXResultCode CIFXCoreServices::CreateServices() {
    if (!m_initialized) return IFX_E_ALREADY_INITIALIZED;
    ReleaseServices();
    // rc carries the first failure down the chain and later steps are skipped. The scheduler and
    // the scene graph are given m_reference, so it has to exist before this runs.
    IFXResultCode rc = Create(CLSID_CIFXScheduler, m_scheduler);
    // Whatever kept the scheduler from being made is reported as IFX_E_UNDEFINED.
    if (IFXFAILURE(rc)) rc = IFX_E_UNDEFINED;
    if (IFXSUCCESS(rc)) rc = m_scheduler->SetCoreServices(m_reference.Get());
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXSceneGraph, m_sceneGraph);
    if (IFXSUCCESS(rc)) rc = m_sceneGraph->Initialize(m_reference.Get());
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXTextureManager, m_textureManager);
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXDataBlockQueue, m_blockQueue);
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXMoaImageTools, m_imageTools);
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXMoaLanguageTools, m_languageTools);
    // A failure part way releases the services already made, so no partial set stays behind.
    if (IFXFAILURE(rc)) {
        ReleaseServices();
        return rc;
    }
    // A texture id manager that cannot be made leaves the other services in place.
    return Create(CLSID_CIFXTextureIdManager, m_textureIdManager);
}

// Shared by the service getters. The state is tested before out, so a null out on an uninitialized
// object gives IFX_E_NOT_INITIALIZED; the service itself decides whether it has the interface.
IFXResultCode CIFXCoreServices::Serve(IFXComponent* service, const IFXGUID& iid, void** out) {
    if (!m_initialized || !service) return IFX_E_NOT_INITIALIZED;
    if (!out) return IFX_E_INVALID_POINTER;
    return service->QueryInterface(iid, out);
}

IFXResultCode CIFXCoreServices::GetScheduler(const IFXGUID& iid, void** out) {
    return Serve(m_scheduler.Get(), iid, out);
}

IFXResultCode CIFXCoreServices::GetSceneGraph(const IFXGUID& iid, void** out) {
    return Serve(m_sceneGraph.Get(), iid, out);
}

IFXResultCode CIFXCoreServices::GetDataBlockQueue(const IFXGUID& iid, void** out) {
    return Serve(m_blockQueue.Get(), iid, out);
}

IFXResultCode CIFXCoreServices::GetImageTools(const IFXGUID& iid, void** out) {
    return Serve(m_imageTools.Get(), iid, out);
}

IFXResultCode CIFXCoreServices::GetLanguageTools(const IFXGUID& iid, void** out) {
    return Serve(m_languageTools.Get(), iid, out);
}

// Hands out the forwarder with a reference added for the caller, not this object, so holders get
// IFX_E_NOT_INITIALIZED once it is detached.
IFXResultCode CIFXCoreServices::GetReference(IFXCoreServices** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_initialized || !m_reference) return IFX_E_NOT_INITIALIZED;
    *out = m_reference.Get();
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXCoreServices::GetSetting(uint32_t* value) {
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    if (!value) return IFX_E_INVALID_POINTER;
    *value = m_setting;
    return IFX_OK;
}

IFXResultCode CIFXCoreServices::SetSetting(uint32_t value) {
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    m_setting = value;
    return IFX_OK;
}

IFXResultCode CIFXCoreServicesRef::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXCoreServicesRef>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXCoreServices>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// A null pointer detaches the object: the forwarding methods test m_target and then return
// IFX_E_NOT_INITIALIZED.
IFXResultCode CIFXCoreServicesRef::SetReference(IFXCoreServices* coreServices) {
    m_target = coreServices;
    return IFX_OK;
}

IFXResultCode CIFXCoreServicesRef::GetScheduler(const IFXGUID& iid, void** out) {
    return m_target ? m_target->GetScheduler(iid, out) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXCoreServicesRef::GetSceneGraph(const IFXGUID& iid, void** out) {
    return m_target ? m_target->GetSceneGraph(iid, out) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXCoreServicesRef::GetDataBlockQueue(const IFXGUID& iid, void** out) {
    return m_target ? m_target->GetDataBlockQueue(iid, out) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXCoreServicesRef::GetImageTools(const IFXGUID& iid, void** out) {
    return m_target ? m_target->GetImageTools(iid, out) : IFX_E_NOT_INITIALIZED;
}

// CIFXCoreServices answers this with its forwarder, so a caller does not get a direct pointer to
// the target.
IFXResultCode CIFXCoreServicesRef::GetReference(IFXCoreServices** out) {
    return m_target ? m_target->GetReference(out) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXCoreServicesRef::GetLanguageTools(const IFXGUID& iid, void** out) {
    return m_target ? m_target->GetLanguageTools(iid, out) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXCoreServicesRef::GetSetting(uint32_t* value) {
    return m_target ? m_target->GetSetting(value) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXCoreServicesRef::SetSetting(uint32_t value) {
    return m_target ? m_target->SetSetting(value) : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXScheduler::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXScheduler>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// CreateServices passes the forwarder, so calls through m_coreServices stop reaching the core
// services once it is detached.
IFXResultCode CIFXScheduler::SetCoreServices(IFXCoreServices* coreServices) {
    m_coreServices.Reset(coreServices);
    return IFX_OK;
}

IFXResultCode CIFXTextureIdManager::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXTextureIdManager>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}
