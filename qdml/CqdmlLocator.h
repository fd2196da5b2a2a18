// "L": one locator of the project (a point that markers in the shots refer to), with its id, name
// and use, and optionally its position ("P") and colour ("C"). Child of the root "QDML"; the
// factory registers it in the document under its "i".
#pragma once

#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlPosition;
class CqdmlColor;

class CqdmlLocator final : public CqdmlElementT<CqdmlLocator> {
public:
    static constexpr const char* kTag = "L";

    CqdmlLocator() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlLocator>& Attributes();

    // "i": low 24 bits of the locator's element id.
    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }
    // "n"
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "u": QdmlLocatorUse, 2 ("p") by default.
    int GetUse() const { return m_use; }
    void SetUse(int use) { m_use = use; }

    // The first "P" and "C" created stay the locator's; later ones are only generic children.
    CqdmlPosition* NewPosition();
    CqdmlPosition* GetPosition() { return m_position.Get(); }
    const CqdmlPosition* GetPosition() const { return m_position.Get(); }
    CqdmlColor* NewColor();
    CqdmlColor* GetColor() { return m_color.Get(); }
    const CqdmlColor* GetColor() const { return m_color.Get(); }

private:
    std::uint32_t m_id;
    std::string m_name;
    int m_use;
    QdmlChildSlot<CqdmlPosition> m_position;
    QdmlChildSlot<CqdmlColor> m_color;
};
