// The texture map component (see IFXTextureMap in IFXTexture.h).
#pragma once

#include <vector>

#include "w3d/IFXTexture.h"

class CIFXTextureMap final : public CIFXComponentImpl<IFXTextureMap> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;
    IFXResultCode GetWidth(uint32_t* out) override { return Get(m_width, out); }
    IFXResultCode GetHeight(uint32_t* out) override { return Get(m_height, out); }
    IFXResultCode GetFormat(uint32_t* out) override { return Get(m_format, out); }
    IFXResultCode GetSize(uint32_t* out) override { return Get(static_cast<uint32_t>(m_pixels.size()), out); }
    uint32_t Matches(uint32_t width, uint32_t height, uint32_t format) override;
    IFXResultCode GetData(uint8_t** out) override;
    IFXResultCode Allocate(uint32_t width, uint32_t height, uint32_t format) override;
    IFXResultCode Convert(uint32_t width, uint32_t height, uint32_t format) override;

    // Refuses what cannot be held: a zero side, a format other than 1, 3 or 4, or a byte size
    // that does not fit 32 bits.
    static IFXResultCode CheckShape(uint32_t width, uint32_t height, uint32_t format);

private:
    IFXResultCode Get(uint32_t value, uint32_t* out) const;

    bool m_hasBuffer = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_format = 0;
    std::vector<uint8_t> m_pixels;
};
