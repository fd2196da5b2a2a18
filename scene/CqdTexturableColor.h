// A colour that may carry a texture instead: the colour of a scene material. Setting a colour
// makes it untextured again (the texture pointer stays but is not used); setting a texture marks
// it textured. The texture is not owned: the project database owns textures.
#pragma once

#include "core/CqdColor.h"

class CsgTexture;

class CqdTexturableProperty {
public:
    virtual ~CqdTexturableProperty() = default;

    bool HasTexture() const { return m_hasTexture; }
    void SetHasTexture(bool has) { m_hasTexture = has; }
    // Meaningful only while HasTexture.
    CsgTexture* GetTexture() const { return m_texture; }
    void SetTexture(CsgTexture* texture) {
        m_texture = texture;
        m_hasTexture = true;
    }

private:
    bool m_hasTexture = false;
    CsgTexture* m_texture = nullptr;
};

class CqdTexturableColor : public CqdTexturableProperty {
public:
    // Black, untextured.
    CqdTexturableColor() = default;
    explicit CqdTexturableColor(const CqdColor& colour) : m_colour(colour) {}

    CqdColor GetColor() const { return m_colour; }
    void SetColor(const CqdColor& colour) {
        m_colour = colour;
        SetHasTexture(false);
    }

private:
    CqdColor m_colour;
};
