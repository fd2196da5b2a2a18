/*
 * Maps materials and texture maps to attributes and lets the first colour or texture map created
 * become the material's content. Both creating methods add the child first and then consult
 * GetContentKind, so the two content pointers are never both set.
 */
#include "qdml/CqdmlMaterial.h"

#include <memory>

#include "qdml/CqdmlColor.h"
#include "qdml/QdmlIntList.h"

const QdmlAttributeTable<CqdmlTextureMap>& CqdmlTextureMap::Attributes() {
    using A = QdmlAttribute<CqdmlTextureMap>;
    static const QdmlAttributeTable<CqdmlTextureMap> table{
        A::String("img", &CqdmlTextureMap::m_image, "", QdmlWritten::Always),
        A::IntList("sl", &CqdmlTextureMap::m_shotIds, QdmlWritten::WhenNotDefault),
    };
    return table;
}

std::int32_t CqdmlTextureMap::GetShotId(std::size_t index) const { return QdmlIntListEntry(m_shotIds, index); }

const QdmlAttributeTable<CqdmlMaterial>& CqdmlMaterial::Attributes() {
    using A = QdmlAttribute<CqdmlMaterial>;
    constexpr QdmlWritten kChanged = QdmlWritten::WhenNotDefault;
    // Opacity defaults to 1, so an opaque material carries no "a", while a fully transparent one
    // must write its 0.
    static const QdmlAttributeTable<CqdmlMaterial> table{
        A::Unsigned("i", &CqdmlMaterial::m_id, 0, kChanged),
        A::String("n", &CqdmlMaterial::m_name, "", kChanged),
        A::Real("a", &CqdmlMaterial::m_alpha, 1.0, kChanged),
    };
    return table;
}

int CqdmlMaterial::GetContentKind() const {
    if (m_color) return 0;
    if (m_textureMap) return 1;
    return 2;
}

CqdmlColor* CqdmlMaterial::NewColor() {
    auto* color = static_cast<CqdmlColor*>(AddChild(std::make_unique<CqdmlColor>()));
    // Tested before the assignment: with a texture map already in place the kind is 1, and the new
    // colour is returned without becoming the content.
    if (GetContentKind() == 2) m_color = color;
    return color;
}

CqdmlTextureMap* CqdmlMaterial::NewTextureMap() {
    auto* map = static_cast<CqdmlTextureMap*>(AddChild(std::make_unique<CqdmlTextureMap>()));
    if (GetContentKind() == 2) m_textureMap = map;
    return map;
}
