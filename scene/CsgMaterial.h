// Materials of the 3D scene: project entities that faces refer to by id (the 24-bit serial of
// the material's element id). CsgTexturableColorMaterial is the material of project files: a
// colour or a texture, and a transparency registered as its first property ("Transparency").
// CsgDefaultMaterial stands for faces without a material of their own; the project writer gives
// it a grey colour.
#pragma once

#include <cstdint>

#include "project/CqdEntity.h"
#include "scene/CqdTexturableColor.h"

class CsgDrawContext;
class CsgTexture;

class CsgMaterial : public CqdEntity {
public:
    // The id faces carry for this material: the serial part of its element id.
    static constexpr std::int32_t kIdMask = 0x00FFFFFF;

    // Named "Material".
    CsgMaterial();
    ~CsgMaterial() override = default;

    std::int32_t GetMaterialId() const { return GetElementId() & kIdMask; }

    // The OpenGL state for the faces drawn with the material, and its restoration (scene/gl, as
    // the node drawing is). A texturable colour lights and colours (or textures) its faces; the
    // materials of selections, wireframes and cameras draw unlit lines and points over them.
    void Apply(CsgDrawContext& context);
    void Restore(CsgDrawContext& context);
};

class CsgDefaultMaterial : public CsgMaterial {};

// What the mesh and camera drawing draw with for selected components, wire outlines and camera
// bodies.
class CsgSelectionMaterial : public CsgMaterial {};
class CsgWireframeMaterial : public CsgMaterial {};
class CsgCameraMaterial : public CsgMaterial {};

class CsgTexturableColorMaterial : public CsgMaterial {
public:
    static constexpr std::int32_t kTransparencyPropertyId = kFirstEntityPropertyId;

    // White, untextured, transparency 0.7, named "Texture/Color Material".
    CsgTexturableColorMaterial();

    CqdTexturableColor& GetTexturableColor() { return m_colour; }
    const CqdTexturableColor& GetTexturableColor() const { return m_colour; }
    // Makes the material untextured.
    void SetColor(const CqdColor& colour) { m_colour.SetColor(colour); }
    void SetTexture(CsgTexture* texture) { m_colour.SetTexture(texture); }
    double GetTransparency() const { return m_transparency.GetValue(); }
    void SetTransparency(double transparency) { m_transparency.SetValue(transparency); }

private:
    CqdTexturableColor m_colour{CqdColor(255, 255, 255)};
    CqdDoubleProperty m_transparency{CqdString("Transparency")};
};
