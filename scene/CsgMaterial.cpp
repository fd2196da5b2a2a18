/*
 * Gives new materials their default names and registers the transparency, preset to 0.7, as a
 * property.
 */
#include "scene/CsgMaterial.h"

CsgMaterial::CsgMaterial() { SetName("Material"); }

CsgTexturableColorMaterial::CsgTexturableColorMaterial() {
    m_transparency.SetValue(0.7);
    RegisterProperty(kTransparencyPropertyId, &m_transparency);
    SetName("Texture/Color Material");
}
