// The texture registry of a rendering context: images become OpenGL textures once per list space
// (the name space that contexts sharing lists have in common) and are bound again by a key the
// caller chooses, a file texture's element id for instance. Each texture is a power of two on
// both sides; the image fills its lower-left part (CoglTextureFit) and the texture matrix, loaded
// by LoadTexture and BindTexture, maps image coordinates (0 to 1) onto that part, so it must be
// loaded before drawing with the texture.
//
// A user asks GetTexture; when it answers 0, LoadTexture; then BindTexture with the wrap mode and
// filter it wants; and ReleaseTexture once per LoadTexture when it lets go. Every call needs the
// context to be current.
#pragma once

#include <cstdint>
#include <map>

class CoglDriver;
class CqdImage;

class CoglListSpace {
public:
    struct TextureRecord {
        std::uint32_t refCount = 0;
        std::uint32_t textureName = 0;
        // The part of the texture the image occupies, per axis.
        double sScale = 1.0;
        double tScale = 1.0;
    };

    explicit CoglListSpace(CoglDriver& driver) : m_driver(driver) {}
    // Frees the records only: the texture names go with the rendering context.
    virtual ~CoglListSpace() = default;
    CoglListSpace(const CoglListSpace&) = delete;
    CoglListSpace& operator=(const CoglListSpace&) = delete;

    // The texture name of the key, 0 when the key is unknown or its name no longer is a texture.
    std::uint32_t GetTexture(std::uint32_t key);
    // Makes the texture of the key from the image when the key is new (8-bit grey, RGB and RGBA
    // images; others are refused with 0 and nothing made); in every successful case binds it,
    // counts one more use and loads the texture matrix. Answers the texture name.
    std::uint32_t LoadTexture(std::uint32_t key, const CqdImage& image);
    // Loads the texture matrix, binds the key's texture and sets its wrap mode (both axes) and its
    // filter (magnification and minification). 0 for an unknown key.
    std::uint32_t BindTexture(std::uint32_t key, int wrap, int filter);
    // One use less; the last deletes the texture. False for an unknown key.
    bool ReleaseTexture(std::uint32_t key);

    const std::map<std::uint32_t, TextureRecord>& GetTextureRecords() const { return m_textures; }
    CoglDriver& GetDriver() const { return m_driver; }

private:
    CoglDriver& m_driver;
    std::map<std::uint32_t, TextureRecord> m_textures;
};
