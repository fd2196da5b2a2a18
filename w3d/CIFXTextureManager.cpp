/*
 * Runs one shared manager that makes texture objects and attaches image sources to them. Create is
 * the factory: it asks the manager behind g_manager for the interface or makes a new one, while
 * constructor and destructor keep that pointer current. A new image source goes straight into slot
 * 0 of the given texture.
 */
#include "w3d/CIFXTextureManager.h"

#include "w3d/CIFXTextureImageSource.h"
#include "w3d/IFXClassIds.h"

namespace {

// The one manager of the process; the writer runs on one thread.
CIFXTextureManager* g_manager = nullptr;

}  // namespace

IFXResultCode CIFXTextureManager::Create(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (g_manager) return g_manager->QueryInterface(iid, out);
    return IFXMakeComponent<CIFXTextureManager>(iid, out);
}

CIFXTextureManager::CIFXTextureManager() { g_manager = this; }

CIFXTextureManager::~CIFXTextureManager() {
    // Clearing the pointer makes the next Create build a new manager instead of reaching a
    // destroyed one; the test leaves it alone if it points to another instance.
    if (g_manager == this) g_manager = nullptr;
}

IFXResultCode CIFXTextureManager::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXTextureManager>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// With the default period of 30 the counter climbs from 0 to 30, and the 31st tick sets it back to
// 0.
IFXResultCode CIFXTextureManager::Tick() {
    // At the end of each period a renderer would balance its texture memory; nothing is drawn here.
    if (m_tickCounter < m_tickPeriod)
        ++m_tickCounter;
    else
        m_tickCounter = 0;
    return IFX_OK;
}

IFXResultCode CIFXTextureManager::SetTickPeriod(uint32_t period) {
    m_tickPeriod = period;
    m_tickCounter = 0;
    return IFX_OK;
}

IFXResultCode CIFXTextureManager::CreateTextureObject(IFXTextureObject** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    void* texture = nullptr;
    const IFXResultCode rc = IFXCreateComponent(CLSID_CIFXTextureObject, IFXTextureObject::kIID, &texture);
    *out = static_cast<IFXTextureObject*>(texture);
    return rc;
}

// Creates nothing in either case: the result only tells whether the kind is refused or the texture
// is already full.
IFXResultCode CIFXTextureManager::CreateOtherImageSource(IFXTextureObject* texture, uint32_t, IFXTextureImage** out) {
    if (!texture) return IFX_E_NULL_TEXTURE;
    if (!out) return IFX_E_INVALID_POINTER;
    uint32_t count = 0, most = 0;
    texture->GetImageSourceCount(&count);
    texture->GetMaxImageSources(&most);
    return count < most ? IFX_E_IMAGE_SOURCE_KIND : IFX_E_NO_ROOM_FOR_SOURCE;
}

IFXResultCode CIFXTextureManager::CreateImageSource(IFXTextureObject* texture, uint32_t kind, IFXTextureImage** out) {
    if (!texture) return IFX_E_NULL_TEXTURE;
    if (!out) return IFX_E_INVALID_POINTER;
    *out = nullptr;
    uint32_t count = 0, most = 0;
    texture->GetImageSourceCount(&count);
    texture->GetMaxImageSources(&most);
    if (count >= most) return IFX_E_NO_ROOM_FOR_SOURCE;
    if (kind != kImageSourceKind) return IFX_E_IMAGE_SOURCE_KIND;
    IFXPtr<IFXTextureImage> source;
    IFXResultCode rc = IFXMakeComponent<CIFXTextureImageSource>(IFXTextureImage::kIID, source.ReceiveAny());
    if (IFXSUCCESS(rc)) rc = texture->SetImageSource(0, source.Get());
    // Detach passes the local reference to the caller. On failure *out stays null and the local
    // pointer lets the new source go.
    if (IFXSUCCESS(rc)) *out = source.Detach();
    return rc;
}
