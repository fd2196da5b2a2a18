/*
 * Keeps a map from caller keys to texture names with use counts and scales, and sends the OpenGL
 * work to the driver. LoadTexture creates a record or reuses one and counts a use, BindTexture
 * only selects, and ReleaseTexture drops a use and deletes texture and record together at zero. A
 * record therefore holds a count of at least one between calls.
 */
#include "toolkit/CoglListSpace.h"

#include <memory>
#include <vector>

#include "image/CqdImage.h"
#include "toolkit/CoglDriver.h"
#include "toolkit/CoglTextureSize.h"

namespace {

// OpenGL's component count and pixel format of an image type; false for types without one.
bool TextureLayout(const CqdImage& image, int& components, int& format) {
    switch (image.GetType()) {
        case ImageTypeGray8:
            components = 1;
            format = cogl::kLuminance;
            return true;
        case ImageTypeRGB8:
            components = 3;
            format = cogl::kBGR;
            return true;
        case ImageTypeRGBA8:
            components = 4;
            format = cogl::kBGRA;
            return true;
        default:
            return false;
    }
}

}  // namespace

std::uint32_t CoglListSpace::GetTexture(std::uint32_t key) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) return 0;
    // Neither binds nor counts a use; the driver is asked because a name can stop being a texture
    // while its record remains.
    return m_driver.IsTexture(it->second.textureName) ? it->second.textureName : 0;
}

std::uint32_t CoglListSpace::LoadTexture(std::uint32_t key, const CqdImage& image) {
    auto it = m_textures.find(key);
    // For a known key the image is not looked at: a changed picture needs a new key, or the old
    // one released to its last use.
    if (it != m_textures.end()) {
        m_driver.BindTexture(it->second.textureName);
    } else {
        int components = 0;
        int format = 0;
        // Every refusal from here on returns before the record is added, so a failed load leaves
        // the key unknown.
        if (!TextureLayout(image, components, format) || image.IsEmpty()) return 0;
        const CoglTextureFit fit = CoglFitTexture(image.width, image.height, m_driver.GetMaxTextureSize());
        if (fit.usedWidth < 1 || fit.usedHeight < 1) return 0;

        // An image larger than the largest texture is resampled once, here.
        std::unique_ptr<CqdImage> resampled;
        const CqdImage* source = &image;
        // Only the oversized side shrinks: with a maximum of 4096, an image of 5000 by 100 is
        // resampled to 4096 by 100 in a texture of 4096 by 128.
        if (image.width > fit.textureWidth || image.height > fit.textureHeight) {
            resampled = image.Resample(fit.usedWidth, fit.usedHeight, nullptr);
            if (!resampled) return 0;
            source = resampled.get();
        }

        const std::uint32_t name = m_driver.GenTexture();
        if (name == 0) return 0;
        m_driver.BindTexture(name);
        if (fit.textureWidth == fit.usedWidth && fit.textureHeight == fit.usedHeight) {
            m_driver.TexImage2D(components, fit.textureWidth, fit.textureHeight, format, source->GetPixels());
        } else {
            // The texture is defined whole; only the used part is loaded, the rest stays undefined
            // (the texture matrix never reaches it).
            m_driver.TexImage2D(components, fit.textureWidth, fit.textureHeight, format, nullptr);
            m_driver.TexSubImage2D(0, 0, fit.usedWidth, fit.usedHeight, format, source->GetPixels());
        }
        m_driver.Finish();
        // Only level 0 is loaded, and OpenGL's default minification filter expects mipmaps;
        // without a plain filter the texture would be incomplete.
        m_driver.SetTextureParameters(cogl::kRepeat, cogl::kNearest);

        TextureRecord record;
        record.textureName = name;
        // An image of 100 by 50 in a texture of 128 by 64 gives 0.78125 on both axes.
        record.sScale = fit.SScale();
        record.tScale = fit.TScale();
        it = m_textures.emplace(key, record).first;
    }
    TextureRecord& record = it->second;
    ++record.refCount;
    m_driver.LoadTextureMatrix(record.sScale, record.tScale);
    return record.textureName;
}

std::uint32_t CoglListSpace::BindTexture(std::uint32_t key, int wrap, int filter) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) return 0;
    const TextureRecord& record = it->second;
    m_driver.LoadTextureMatrix(record.sScale, record.tScale);
    // Binding precedes the parameters, which apply to whichever texture is bound.
    m_driver.BindTexture(record.textureName);
    m_driver.SetTextureParameters(wrap, filter);
    return record.textureName;
}

bool CoglListSpace::ReleaseTexture(std::uint32_t key) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) return false;
    if (--it->second.refCount == 0) {
        m_driver.DeleteTexture(it->second.textureName);
        m_textures.erase(it);
    }
    return true;
}
