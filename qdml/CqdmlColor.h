// "C": a colour of three bytes "r", "g", "b", the colour of a locator ("L") or of a material
// ("MTL"). Each value is kept in one byte: text is read as an integer whose low 8 bits count
// ("300" is 44, "-1" is 255), so what is written is always 0 to 255.
#pragma once

#include <cstdint>

#include "qdml/CqdmlElement.h"

class CqdmlColor final : public CqdmlElementT<CqdmlColor> {
public:
    static constexpr const char* kTag = "C";

    CqdmlColor() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlColor>& Attributes();

    std::uint8_t GetRed() const { return m_red; }
    void SetRed(std::uint8_t red) { m_red = red; }
    std::uint8_t GetGreen() const { return m_green; }
    void SetGreen(std::uint8_t green) { m_green = green; }
    std::uint8_t GetBlue() const { return m_blue; }
    void SetBlue(std::uint8_t blue) { m_blue = blue; }

private:
    std::uint8_t m_red;
    std::uint8_t m_green;
    std::uint8_t m_blue;
};
