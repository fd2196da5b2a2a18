// "MTL": one material of the project's 3D scene: its id, name and opacity "a", and as content
// either a plain colour ("C") or a texture map ("MAP", the texture image and the shots it was
// extracted from). Child of the root "QDML"; the factory registers it under its "i".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CxmlTranscoder.h"
#include "qdml/CqdmlElement.h"

class CqdmlColor;

// "MAP": the texture image file (relative to the project file's folder) and the ids of the shots
// the texture was extracted from (none for a texture read from a file).
class CqdmlTextureMap final : public CqdmlElementT<CqdmlTextureMap> {
public:
    static constexpr const char* kTag = "MAP";

    CqdmlTextureMap() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlTextureMap>& Attributes();

    const std::string& GetImage() const { return m_image; }
    void SetImage(const std::string& image) { m_image = image; }
    void AddShotId(std::int32_t id) { m_shotIds.push_back(id); }
    std::size_t GetShotIdCount() const { return m_shotIds.size(); }
    std::int32_t GetShotId(std::size_t index) const;

private:
    std::string m_image;
    CxmlIntList m_shotIds;
};

class CqdmlMaterial final : public CqdmlElementT<CqdmlMaterial> {
public:
    static constexpr const char* kTag = "MTL";

    CqdmlMaterial() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlMaterial>& Attributes();

    // "i": low 24 bits of the material's element id; 0 for none.
    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "a": opacity, 1 minus the material's transparency.
    double GetAlpha() const { return m_alpha; }
    void SetAlpha(double alpha) { m_alpha = alpha; }

    // The first "C" or "MAP" created, of either tag, is the material's content; later ones are
    // generic children only.
    CqdmlColor* NewColor();
    CqdmlTextureMap* NewTextureMap();
    CqdmlColor* GetColor() { return m_color; }
    const CqdmlColor* GetColor() const { return m_color; }
    CqdmlTextureMap* GetTextureMap() { return m_textureMap; }
    const CqdmlTextureMap* GetTextureMap() const { return m_textureMap; }
    // 0 for a colour, 1 for a texture map, 2 for no content.
    int GetContentKind() const;

private:
    std::uint32_t m_id;
    std::string m_name;
    double m_alpha;
    CqdmlColor* m_color = nullptr;
    CqdmlTextureMap* m_textureMap = nullptr;
};
