// A drawer that paints nothing and records every drawing call as a line of text, with coordinates
// as the caller gave them plus the drawer's origin (what would reach the surface). Texts measure
// 7 by 13 pixels per character.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdBitmap.h"

namespace recording {

// Turns drawing calls into lines of text, kept in call order in one public list that a test
// compares whole or filters by prefix. Shapes and positions pass through Rect and Point, which add
// the origin just before the text is made. MoveTo, LineTo and DrawText share a current position,
// so what a line, text or bitmap logs depends on the calls before it. MoveTo itself leaves no line
// in the list.
inline std::string Hex(const CqdColor& c) {
    char text[16];
    // Two digits per channel keep the length fixed: 255, 128, 0 gives "#ff8000".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

class Draw : public Cqd2DDraw {
public:
    void DrawListBitmap(const CqdBitmapList& b, int index, int h, int v) override {
        Bitmap("list", b.GetResourceId(), index, h, v);
    }
    // The index -1 stands for a bitmap outside a list; Bitmap then leaves out the brackets.
    void DrawBitmap(const CqdBitmap& b, int h, int v) override { Bitmap("bitmap", b.GetResourceId(), -1, h, v); }
    void DrawTransparentListBitmap(const CqdBitmapList& b, int index, int h, int v) override {
        Bitmap("tlist", b.GetResourceId(), index, h, v);
    }
    void DrawTransparentBitmap(const CqdBitmap& b, int h, int v) override {
        Bitmap("tbitmap", b.GetResourceId(), -1, h, v);
    }
    void SetTextColor(const CqdColor& color) override { Log("text colour " + Hex(color)); }
    void DrawText(const CqdString& text, int h, int v) override {
        Log("text '" + std::string(text.GetMultiByte()) + "' at " + Point(m_x, m_y) + Align(h, v) +
            (GetFont().IsItalic() ? " italic" : "") + (GetFont().IsBold() ? " bold" : ""));
        // The position moves on after logging, whatever the alignment: "abc" at x 10 is logged at
        // 10 and leaves x at 31. The extent comes from the virtual call, so a derived drawer's
        // measure counts.
        m_x += GetTextExtent(text).cx;
    }
    CqdSize GetTextExtent(const CqdString& text) override { return CqdSize(7 * text.GetLength(), 13); }
    void MoveTo(int x, int y) override {
        m_x = x;
        m_y = y;
    }
    void LineTo(int x, int y) override {
        Log("line " + Point(m_x, m_y) + "-" + Point(x, y) + " " + Hex(GetPen().GetColor()));
        // The end becomes the next start, so successive calls log a connected path.
        m_x = x;
        m_y = y;
    }
    void FrameRect(const CqdRect& r) override { Log("frame " + Rect(r)); }
    void FrameRoundRect(const CqdRect& r, int, int) override { Log("frame round " + Rect(r)); }
    void FrameEllipse(const CqdRect& r) override { Log("frame ellipse " + Rect(r)); }
    // The two numbers are not logged, so arcs that differ only in them give equal lines.
    void DrawArc(const CqdRect& r, int, int) override { Log("arc " + Rect(r)); }
    void FillRect(const CqdRect& r) override { Log("fill " + Rect(r) + " " + Hex(GetBrush().GetColor())); }
    void FillRoundRect(const CqdRect& r, int, int) override { Log("fill round " + Rect(r)); }
    void FillEllipse(const CqdRect& r) override { Log("fill ellipse " + Rect(r)); }
    void FillPie(const CqdRect& r, int, int) override { Log("fill pie " + Rect(r)); }
    void FillSolidRect(const CqdRect& r, const CqdColor& color) override { Log("solid " + Rect(r) + " " + Hex(color)); }
    void DrawRect(const CqdRect& r) override {
        Log("rect " + Rect(r) + " " + Hex(GetPen().GetColor()) + " on " + Hex(GetBrush().GetColor()));
    }
    void DrawRoundRect(const CqdRect& r, int w, int h) override {
        Log("round rect " + Rect(r) + " corner " + std::to_string(w) + "x" + std::to_string(h));
    }
    void DrawEllipse(const CqdRect& r) override { Log("ellipse " + Rect(r)); }
    void DrawPie(const CqdRect& r, int, int) override { Log("pie " + Rect(r)); }
    void SetFont(const CqdFont& font) override {
        // The base must hold the new font, because DrawText reads it back through GetFont for its
        // italic and bold marks.
        Cqd2DDraw::SetFont(font);
        Log(std::string("font") + (font.IsItalic() ? " italic" : "") + (font.IsBold() ? " bold" : ""));
    }

    // The calls whose text starts with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        // An empty prefix returns the full list. "frame" also finds "frame round" and "frame
        // ellipse", while "rect" does not find "round rect".
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
        return out;
    }

    std::vector<std::string> calls;

private:
    void Log(const std::string& call) { calls.push_back(call); }
    void Bitmap(const char* kind, int id, int index, int h, int v) {
        // Index 2 of list 12 at the origin with h and v 0 gives "list 12[2] at (0,0) left/top".
        Log(std::string(kind) + " " + std::to_string(id) + (index >= 0 ? "[" + std::to_string(index) + "]" : "") +
            " at " + Point(m_x, m_y) + Align(h, v));
    }
    std::string Point(int x, int y) const {
        // x and y are copies, so the origin shifts only the logged text and is not added to m_x
        // and m_y a second time.
        ApplyOrigin(x, y);
        return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    std::string Rect(const CqdRect& r) const {
        const CqdRect s = ApplyOrigin(r);
        return "(" + std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.right) + "," +
               std::to_string(s.bottom) + ")";
    }
    static std::string Align(int h, int v) {
        static const char* const horizontal[] = {"left", "right", "centre"};
        static const char* const vertical[] = {"top", "bottom", "centre"};
        // The remainder folds values from 3 upwards back into the tables; h and v must not be
        // negative. h 1 and v 2 give " right/centre".
        return std::string(" ") + horizontal[h % 3] + "/" + vertical[v % 3];
    }

    // The current position in the caller's coordinates, before the origin is added.
    int m_x = 0;
    int m_y = 0;
};

}  // namespace recording
