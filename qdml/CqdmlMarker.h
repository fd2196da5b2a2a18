// "M": a marker, the image of a locator ("L", named by "i") measured in one image frame, with its
// position in pixels and its kind. A marker may carry one tracking element, a pattern ("TKP") or
// an area ("TKA"), each with one rectangle ("RECT"); these and the attributes "re", "tt", "tm",
// "cf" and "cs" are carried through files unchanged, nothing else in the system interprets them.
#pragma once

#include <cstdint>

#include "qdml/CqdmlElement.h"

// "RECT": edges of a tracking rectangle, always written.
class CqdmlRectangle final : public CqdmlElementT<CqdmlRectangle> {
public:
    static constexpr const char* kTag = "RECT";

    CqdmlRectangle() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlRectangle>& Attributes();

    std::uint32_t GetLeft() const { return m_left; }
    void SetLeft(std::uint32_t left) { m_left = left; }
    std::uint32_t GetRight() const { return m_right; }
    void SetRight(std::uint32_t right) { m_right = right; }
    std::uint32_t GetTop() const { return m_top; }
    void SetTop(std::uint32_t top) { m_top = top; }
    std::uint32_t GetBottom() const { return m_bottom; }
    void SetBottom(std::uint32_t bottom) { m_bottom = bottom; }

private:
    std::uint32_t m_left;
    std::uint32_t m_right;
    std::uint32_t m_top;
    std::uint32_t m_bottom;
};

// "TKP": a tracking pattern; "o" is 7 by default.
class CqdmlTrackingPattern final : public CqdmlElementT<CqdmlTrackingPattern> {
public:
    static constexpr const char* kTag = "TKP";

    CqdmlTrackingPattern() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlTrackingPattern>& Attributes();

    std::uint32_t GetO() const { return m_o; }
    void SetO(std::uint32_t o) { m_o = o; }

    CqdmlRectangle* NewRectangle() { return m_rectangle.New(*this); }
    CqdmlRectangle* GetRectangle() { return m_rectangle.Get(); }
    const CqdmlRectangle* GetRectangle() const { return m_rectangle.Get(); }

private:
    std::uint32_t m_o;
    QdmlChildSlot<CqdmlRectangle> m_rectangle;
};

// "TKA": a tracking area; "o" is 15 by default.
class CqdmlTrackingArea final : public CqdmlElementT<CqdmlTrackingArea> {
public:
    static constexpr const char* kTag = "TKA";

    CqdmlTrackingArea() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlTrackingArea>& Attributes();

    std::uint32_t GetO() const { return m_o; }
    void SetO(std::uint32_t o) { m_o = o; }

    CqdmlRectangle* NewRectangle() { return m_rectangle.New(*this); }
    CqdmlRectangle* GetRectangle() { return m_rectangle.Get(); }
    const CqdmlRectangle* GetRectangle() const { return m_rectangle.Get(); }

private:
    std::uint32_t m_o;
    QdmlChildSlot<CqdmlRectangle> m_rectangle;
};

class CqdmlMarker final : public CqdmlElementT<CqdmlMarker> {
public:
    static constexpr const char* kTag = "M";

    CqdmlMarker() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlMarker>& Attributes();

    // "i": low 24 bits of the locator's element id.
    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }
    // "k": QdmlMarkerKind, 5 ("s") by default.
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    // "x", "y": position in pixels, written rounded to 1/100.
    double GetX() const { return m_x; }
    void SetX(double x) { m_x = x; }
    double GetY() const { return m_y; }
    void SetY(double y) { m_y = y; }
    double GetRe() const { return m_re; }
    void SetRe(double re) { m_re = re; }
    double GetTt() const { return m_tt; }
    void SetTt(double tt) { m_tt = tt; }
    // "tm": QdmlTrackingDirection.
    int GetTrackingDirection() const { return m_trackingDirection; }
    void SetTrackingDirection(int direction) { m_trackingDirection = direction; }
    bool GetCf() const { return m_cf; }
    void SetCf(bool cf) { m_cf = cf; }
    double GetCs() const { return m_cs; }
    void SetCs(double cs) { m_cs = cs; }

    // One tracking element at most: a new pattern or area takes its slot only while neither slot
    // is filled; any later one is a generic child only (still written back).
    CqdmlTrackingPattern* NewTrackingPattern();
    CqdmlTrackingArea* NewTrackingArea();
    CqdmlTrackingPattern* GetTrackingPattern() { return m_pattern; }
    const CqdmlTrackingPattern* GetTrackingPattern() const { return m_pattern; }
    CqdmlTrackingArea* GetTrackingArea() { return m_area; }
    const CqdmlTrackingArea* GetTrackingArea() const { return m_area; }
    // 0 with a pattern, 1 with an area, 2 with neither.
    int GetTrackingKind() const;

private:
    double m_x;
    double m_y;
    std::uint32_t m_id;
    int m_kind;
    double m_re;
    double m_tt;
    int m_trackingDirection;
    bool m_cf;
    double m_cs;
    CqdmlTrackingPattern* m_pattern = nullptr;
    CqdmlTrackingArea* m_area = nullptr;
};
