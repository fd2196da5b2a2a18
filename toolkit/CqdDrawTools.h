// The small value types a 2D drawer draws with: the pen of lines and outlines, the brush of
// fills and the font of texts. Plain values, copied freely and compared field by field.
#pragma once

#include <cstdint>

#include "core/CqdColor.h"
#include "core/CqdString.h"

class CqdPen {
public:
    // Styles follow the system's pen styles: 0 solid, 2 dotted; widths are in pixels.
    enum Style : int32_t { kSolid = 0, kDash = 1, kDot = 2 };

    CqdPen() = default;
    CqdPen(int32_t style, int32_t width, const CqdColor& color) : m_style(style), m_width(width), m_color(color) {}
    virtual ~CqdPen() = default;
    CqdPen(const CqdPen&) = default;
    CqdPen& operator=(const CqdPen&) = default;

    int32_t GetStyle() const { return m_style; }
    int32_t GetWidth() const { return m_width; }
    const CqdColor& GetColor() const { return m_color; }
    void SetColor(const CqdColor& color) { m_color = color; }
    bool operator==(const CqdPen& other) const {
        return m_style == other.m_style && m_width == other.m_width && m_color == other.m_color;
    }

private:
    int32_t m_style = kSolid;
    int32_t m_width = 1;
    CqdColor m_color;
};

class CqdBrush {
public:
    CqdBrush() = default;
    explicit CqdBrush(const CqdColor& color) : m_color(color) {}
    virtual ~CqdBrush() = default;
    CqdBrush(const CqdBrush&) = default;
    CqdBrush& operator=(const CqdBrush&) = default;

    const CqdColor& GetColor() const { return m_color; }
    void SetColor(const CqdColor& color) { m_color = color; }
    bool operator==(const CqdBrush& other) const { return m_color == other.m_color; }

private:
    CqdColor m_color;
};

class CqdFont {
public:
    enum Flag : uint16_t { kBold = 1, kItalic = 2, kUnderline = 4 };

    CqdFont() = default;
    // The size is in points; the empty face is the system's default face.
    CqdFont(const CqdString& face, int32_t size, uint16_t flags) : m_face(face), m_size(size), m_flags(flags) {}
    virtual ~CqdFont() = default;
    CqdFont(const CqdFont&) = default;
    CqdFont& operator=(const CqdFont&) = default;

    const CqdString& GetFace() const { return m_face; }
    void SetFace(const CqdString& face) { m_face = face; }
    int32_t GetSize() const { return m_size; }
    void SetSize(int32_t size) { m_size = size; }
    uint16_t GetFlags() const { return m_flags; }
    bool IsBold() const { return (m_flags & kBold) != 0; }
    bool IsItalic() const { return (m_flags & kItalic) != 0; }
    bool IsUnderline() const { return (m_flags & kUnderline) != 0; }
    void SetBold(bool on) { SetFlag(kBold, on); }
    void SetItalic(bool on) { SetFlag(kItalic, on); }
    void SetUnderline(bool on) { SetFlag(kUnderline, on); }
    bool operator==(const CqdFont& other) const {
        return m_face == other.m_face && m_size == other.m_size && m_flags == other.m_flags;
    }

private:
    void SetFlag(uint16_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    CqdString m_face;
    int32_t m_size = 12;
    uint16_t m_flags = 0;
};
