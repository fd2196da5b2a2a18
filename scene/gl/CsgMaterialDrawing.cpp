// The OpenGL state of materials, and the binding of file textures through the port's registry.
#include <GL/gl.h>

#include "scene/CsgMaterial.h"
#include "scene/CsgTexture.h"
#include "scene/gl/CsgDrawContext.h"
#include "toolkit/CoglPort.h"

namespace {

// Current, lighting, depth-buffer, enable and colour-buffer state.
constexpr GLbitfield kMaterialState =
    GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT;

void ApplyColour(CsgTexturableColorMaterial& material, CsgDrawContext& context) {
    glPushAttrib(kMaterialState);
    // Pushes filled faces slightly back in depth, so lines drawn later on the same surface are not
    // hidden by them.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 2.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glLineWidth(CsgDrawContext::GetLineWidth());
    glPointSize(CsgDrawContext::GetPointSize());
    glEnable(GL_DEPTH_TEST);
    const CqdColor colour = material.GetTexturableColor().GetColor();
    if (context.GetBlending()) {
        // The material's transparency goes in as alpha, so 1.0 covers what lies behind and 0.0
        // leaves it visible.
        glColor4d(colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, material.GetTransparency());
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    // Wire mode sets neither, so the shade model stays as it was.
    if (context.GetShadeMode() == CsgDrawContext::kFlat) glShadeModel(GL_FLAT);
    if (context.GetShadeMode() == CsgDrawContext::kSmooth) glShadeModel(GL_SMOOTH);
    CqdTexturableColor& texturable = material.GetTexturableColor();
    // Only a file texture with an image is bound; in other cases texturing is switched off, so one
    // bound earlier cannot colour these faces.
    auto* texture = texturable.HasTexture() ? dynamic_cast<CsgFileTexture*>(texturable.GetTexture()) : nullptr;
    if (texture && texture->GetImage())
        texture->Bind(context, GL_REPEAT, GL_LINEAR);
    else
        glDisable(GL_TEXTURE_2D);
    if (!context.GetBlending()) glColor3ub(colour.r, colour.g, colour.b);
}

// Selections, wireframes and camera bodies: unlit lines, points and see-through faces drawn over
// the materials' faces, which lie at the same polygon offset so that equal depths pass.
void ApplyOverlay() {
    // Line, point and polygon state are saved as well, because CsgMesh::DrawSelf changes widths
    // and point sizes while the overlay is applied.
    glPushAttrib(kMaterialState | GL_LINE_BIT | GL_POINT_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 2.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glLineWidth(CsgDrawContext::GetLineWidth());
    glPointSize(CsgDrawContext::GetPointSize());
}

}  // namespace

// Both branches push the attribute stack once, so each Apply must be matched by one Restore, which
// pops it.
void CsgMaterial::Apply(CsgDrawContext& context) {
    if (auto* colour = dynamic_cast<CsgTexturableColorMaterial*>(this))
        ApplyColour(*colour, context);
    else
        ApplyOverlay();
}

void CsgMaterial::Restore(CsgDrawContext&) { glPopAttrib(); }

// The element id is the texture's key in the port. The picture is loaded when the port has no
// texture under that key and is found by key afterwards; without a port the result is 0 and no
// OpenGL state changes.
std::uint32_t CsgFileTexture::Bind(CsgDrawContext& context, int wrap, int filter) {
    CoglPort* port = context.GetPort();
    if (!port) return 0;
    const auto key = std::uint32_t(GetElementId());
    if (!port->GetTexture(key))
        if (Image* image = GetImage()) port->LoadTexture(key, *image);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return port->BindTexture(key, wrap, filter);
}

bool CsgFileTexture::ReleaseTexture(CsgDrawContext& context) {
    CoglPort* port = context.GetPort();
    const auto key = std::uint32_t(GetElementId());
    return port && port->GetTexture(key) && port->ReleaseTexture(key);
}
