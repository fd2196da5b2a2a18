// The core services: the root of one export. They own the kit's services for that export (the
// scene graph, a data block queue, image and language tools, a texture manager, a scheduler and a
// texture id manager). Services never hold the root itself but a core services reference, a
// forwarding object that answers IFX_E_NOT_INITIALIZED once the root is gone, so the export's
// one reference decides the lifetime of the whole set.
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"

struct IFXCoreServices : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("AE842701-A9E5-11D3-98A8-00A0C9902D25");

    // Creates the reference and the services; always answers IFX_OK (a failure shows as
    // IFX_E_NOT_INITIALIZED from every getter).
    virtual IFXResultCode Initialize() = 0;
    virtual IFXResultCode GetScheduler(const IFXGUID& iid, void** out) = 0;
    virtual IFXResultCode GetSceneGraph(const IFXGUID& iid, void** out) = 0;
    virtual IFXResultCode GetDataBlockQueue(const IFXGUID& iid, void** out) = 0;
    virtual IFXResultCode GetImageTools(const IFXGUID& iid, void** out) = 0;
    // The forwarding reference, with one more count.
    virtual IFXResultCode GetReference(IFXCoreServices** out) = 0;
    virtual IFXResultCode GetLanguageTools(const IFXGUID& iid, void** out) = 0;
    virtual IFXResultCode GetSetting(uint32_t* value) = 0;
    virtual IFXResultCode SetSetting(uint32_t value) = 0;
};

struct IFXCoreServicesRef : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("B47CC271-AD04-11D3-98A9-00A0C9902D25");

    // Stores the root without counting it; null cuts the link.
    virtual IFXResultCode SetReference(IFXCoreServices* coreServices) = 0;
};

// Interface identifiers of the services, for the getters above.
inline constexpr IFXGUID IID_IFXScheduler = IFXMakeGUID("62A0A340-556C-11D3-A924-00A0C977EB2F");
inline constexpr IFXGUID IID_IFXDataBlockQueue = IFXMakeGUID("4AC57843-EB76-11D3-9519-00A0C90AB136");
inline constexpr IFXGUID IID_IFXImageTools = IFXMakeGUID("F8ED322A-4935-11D4-A13D-00A0C9A0F93B");
inline constexpr IFXGUID IID_IFXLanguageTools = IFXMakeGUID("30455731-3E3D-4435-9D18-33132C3B827F");
inline constexpr IFXGUID IID_IFXTextureIdManager = IFXMakeGUID("0C37BDA2-6CBF-11D4-A149-00A0C9A0F93B");
inline constexpr IFXGUID IID_IFXTextureManager = IFXMakeGUID("DEC1B7A5-3DC7-11D3-81F4-0004AC2EDBCD");

// The scheduler is created and held by the core services but never used by the export.
struct IFXScheduler : IFXComponent {
    static constexpr IFXGUID kIID = IID_IFXScheduler;
    virtual IFXResultCode SetCoreServices(IFXCoreServices* coreServices) = 0;
};
