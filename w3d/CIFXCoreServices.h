// The core services component and its forwarding reference (see IFXCoreServices.h), with the two
// services the export creates but never uses: the scheduler and the texture id manager.
#pragma once

#include "w3d/IFXCoreServices.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXImageTools.h"
#include "w3d/IFXLanguageTools.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXTexture.h"

// Adds no methods of its own; the id is here so that Create can ask for this type through T::kIID
// like for the other services.
struct IFXTextureIdManager : IFXComponent {
    static constexpr IFXGUID kIID = IID_IFXTextureIdManager;
};

class CIFXCoreServices final : public CIFXComponentImpl<IFXCoreServices> {
public:
    CIFXCoreServices();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode Initialize() override;
    IFXResultCode GetScheduler(const IFXGUID& iid, void** out) override;
    IFXResultCode GetSceneGraph(const IFXGUID& iid, void** out) override;
    IFXResultCode GetDataBlockQueue(const IFXGUID& iid, void** out) override;
    IFXResultCode GetImageTools(const IFXGUID& iid, void** out) override;
    IFXResultCode GetReference(IFXCoreServices** out) override;
    IFXResultCode GetLanguageTools(const IFXGUID& iid, void** out) override;
    IFXResultCode GetSetting(uint32_t* value) override;
    IFXResultCode SetSetting(uint32_t value) override;

    // The services (and the reference) are created through this function.
    void SetComponentCreator(IFXComponentCreator creator) { m_create = std::move(creator); }

private:
    // Private, so outside code can neither delete the component nor put it on the stack; its life
    // ends through the reference count.
    ~CIFXCoreServices() override;
    IFXResultCode CreateServices();
    void ReleaseServices();
    void DropReference();
    IFXResultCode Serve(IFXComponent* service, const IFXGUID& iid, void** out);
    // Takes the interface id from the pointer's own type, so the untyped address given to the
    // creator receives the interface that T names. A creator set later has no effect on services
    // already made.
    template <class T>
    IFXResultCode Create(const IFXGUID& classId, IFXPtr<T>& out) {
        return m_create(classId, T::kIID, out.ReceiveAny());
    }

    // Counted here, while the reference points back uncounted; two counted pointers would keep
    // both objects alive for good.
    IFXPtr<IFXCoreServices> m_reference;
    bool m_initialized = false;
    // Members are destroyed in reverse order: services still held after the destructor's body go
    // from the texture id manager up to the scheduler, and m_reference goes last.
    IFXPtr<IFXScheduler> m_scheduler;
    IFXPtr<IFXSceneGraph> m_sceneGraph;
    IFXPtr<IFXTextureManager> m_textureManager;
    IFXPtr<IFXDataBlockQueue> m_blockQueue;
    IFXPtr<IFXImageTools> m_imageTools;
    IFXPtr<IFXLanguageTools> m_languageTools;
    IFXPtr<IFXTextureIdManager> m_textureIdManager;
    uint32_t m_setting = 1;
    IFXComponentCreator m_create;
};

// Answers IFXCoreServices by passing each call on to the root as long as the root exists.
class CIFXCoreServicesRef final : public CIFXComponentImpl<IFXCoreServices, IFXCoreServicesRef> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    // The reference has no services to set up, so it refuses; it gets its root through
    // SetReference.
    IFXResultCode Initialize() override { return IFX_E_UNDEFINED; }
    IFXResultCode GetScheduler(const IFXGUID& iid, void** out) override;
    IFXResultCode GetSceneGraph(const IFXGUID& iid, void** out) override;
    IFXResultCode GetDataBlockQueue(const IFXGUID& iid, void** out) override;
    IFXResultCode GetImageTools(const IFXGUID& iid, void** out) override;
    IFXResultCode GetReference(IFXCoreServices** out) override;
    IFXResultCode GetLanguageTools(const IFXGUID& iid, void** out) override;
    IFXResultCode GetSetting(uint32_t* value) override;
    IFXResultCode SetSetting(uint32_t value) override;
    IFXResultCode SetReference(IFXCoreServices* coreServices) override;

private:
    // Has to be null before the root is gone, since nothing here keeps the root alive and a
    // forwarded call would use a dead pointer.
    IFXCoreServices* m_target = nullptr;  // not counted: the root decides its own lifetime
};

class CIFXScheduler final : public CIFXComponentImpl<IFXScheduler> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode SetCoreServices(IFXCoreServices* coreServices) override;

private:
    // Counted: given the root itself, which holds its scheduler, the two would keep each other
    // alive. The forwarding reference avoids that cycle because it does not count the root.
    IFXPtr<IFXCoreServices> m_coreServices;
};

class CIFXTextureIdManager final : public CIFXComponentImpl<IFXTextureIdManager> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
};
