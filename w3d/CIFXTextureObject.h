// The texture object (see IFXTextureObject in IFXTexture.h): its settings, its one image source
// and its marking. Textures are written after the geometry, so their priority starts at 1024.
#pragma once

#include "w3d/CIFXMarkable.h"
#include "w3d/CIFXPropertyTable.h"
#include "w3d/IFXTexture.h"

// Interfaces a renderer would use; answered so that a query for them finds the object.
inline constexpr IFXGUID IID_IFXTextureRenderer = IFXMakeGUID("DEC1B7A9-3DC7-11D3-81F4-0004AC2EDBCD");
inline constexpr IFXGUID IID_IFXTextureBase = IFXMakeGUID("DEC1B7A6-3DC7-11D3-81F4-0004AC2EDBCD");

class CIFXTextureObject final : public CIFXPropertiesImpl<IFXTextureObject, IFXMarkable, IFXPropertySet> {
public:
    CIFXTextureObject();

    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode ReleaseImageSources() override;
    IFXResultCode GetMaxImageSources(uint32_t* count) override;
    IFXResultCode GetImageSourceCount(uint32_t* count) override;
    IFXResultCode SetImageSource(uint32_t index, IFXTextureImage* source) override;
    IFXResultCode GetImageSource(uint32_t index, IFXTextureImage** out) override;
    IFXResultCode GetSceneGraph(IFXSceneGraph** out) override;

private:
    IFXPtr<IFXTextureImage> m_source;
};
