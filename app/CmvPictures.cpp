/*
 * Makes pictures as XPM text and cursors as vector drawings, all at run time. A toolbar command id
 * is looked up in a table of small glyphs, and the match is enlarged into an Xpm; the splash
 * picture is computed pixel by pixel into another. Both keep their Xpm in static storage, because
 * callers receive bare pointers into its strings. The cursor functions each draw one shape and
 * finish it with its hot spot, and CmvAddCursors registers the results under the ids the tools
 * define.
 */
#include "app/CmvPictures.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/CmvToolDefault.h"
#include "app/CmvToolPan.h"
#include "app/CmvToolRoll.h"
#include "app/CmvToolRollShot.h"
#include "app/CmvToolSelect.h"
#include "app/CmvToolZoom.h"
#include "toolkit/CtkCursorDrawing.h"
#include "toolkit/CtkResources.h"

namespace {

// An XPM picture held as its lines, with the pointer array wx reads.
struct Xpm {
    // In XPM order: the header, then one line for each colour, then the pixel rows from top to
    // bottom.
    std::vector<std::string> lines;
    // Points into the strings of lines, so it is good only while those strings stay unchanged and
    // in place.
    std::vector<const char*> pointers;

    // Rebuilds the pointer array on each call. Once lines is complete, a later call writes the
    // same pointers into the same storage, since clear() keeps the capacity, so an array handed
    // out earlier stays valid. Adding lines after the first call would break that.
    const char* const* Finish() {
        pointers.clear();
        for (const std::string& line : lines) pointers.push_back(line.c_str());
        return pointers.data();
    }
};

// 8 by 8 drawings, doubled to 16 by 16: '.' transparent, '#' dark, 'o' the colour of the button.
struct Glyph {
    // Must be unique in kGlyphs: the search stops at the first match, and the id is also the key
    // of the picture cache.
    int commandId;
    const char* colour;
    // Each string needs at least eight characters, because GlyphPicture reads that many without
    // looking for the end.
    const char* rows[8];
};

constexpr Glyph kGlyphs[] = {
    {57600,
     "#FFFFFF",
     {"##### ..", "#ooo#o#.", "#ooo###.", "#ooooo#.", "#ooooo#.", "#ooooo#.", "#ooooo#.", "#######."}},
    {57601,
     "#E8C050",
     {"........", ".###....", "#ooo####", "#oooooo#", "#o######", "#o#oooo#", "##oooo#.", "#######."}},
    {57603,
     "#4060C0",
     {"########", "#o####o#", "#o####o#", "#oooooo#", "#o####o#", "#o#oo#o#", "#o#oo#o#", "########"}},
    {32001,
     "#40A040",
     {"...##...", "...##...", ".######.", "..####..", "...##...", "#......#", "#......#", "########"}},
    {32005,
     "#D03030",
     {"#o....o#", ".#o..o#.", "..#oo#..", "...##...", "..#oo#..", ".#o..o#.", "#o....o#", "........"}},
    {57643,
     "#3070D0",
     {"..#.....", ".##.....", "#######.", ".##....#", "..#....#", "......#.", "....##..", "........"}},
    {57644,
     "#3070D0",
     {".....#..", ".....##.", ".#######", "#....##.", "#....#..", ".#......", "..##....", "........"}},
    {40000,
     "#808080",
     {"###..###", "##....##", "#.#..#.#", "........", "........", "#.#..#.#", "##....##", "###..###"}},
    {32000,
     "#30A030",
     {"........", "......#o", ".....#o.", "#...#o..", "#o.#o...", ".#oo....", "..#.....", "........"}},
    {32004,
     "#C03030",
     {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}},
    {32017,
     "#A0A0A0",
     {"........", "..####..", "..#oo#..", "..####..", "........", "#oo#....", "####....", "........"}},
    {32008,
     "#30A0A0",
     {"..####..", ".#....#.", "#..oo..#", "#.oooo.#", "#.oooo.#", "#..oo..#", ".#....#.", "..####.."}},
    {32009,
     "#D09030",
     {"..####..", ".#o..o#.", "#o....o#", "#......#", "#......#", "#o....o#", ".#o..#..", "..###..."}},
    {32011,
     "#E0B020",
     {"#.......", "#o......", "#oo.....", "#ooo....", "#oooo...", "#ooooo..", "#oooooo.", "########"}},
    {32003,
     "#8050C0",
     {"########", "#oooooo#", "#o####o#", "#o#oo#o#", "#o#oo#o#", "#o####o#", "#oooooo#", "########"}},
    {32034,
     "#3070D0",
     {"..####..", ".#o..o#.", "......#.", "....##..", "...#....", "........", "...#....", "........"}},
    {32035,
     "#30A0D0",
     {"..####..", ".#oooo#.", "#oo##oo#", "#o#oo#o#", "#o#oo#o#", "#oo##oo#", ".#oooo#.", "..####.."}},
};

// Each glyph row is widened by writing every character twice, then stored twice. For example,
// ".##....#" becomes two lines of "..####........##".
const char* const* GlyphPicture(const Glyph& glyph) {
    // A map keeps its entries in place when others are added, so the pointers returned for one
    // command survive the making of the next picture.
    static std::map<int, Xpm> pictures;
    // An existing entry is left alone and made is false, so the lines are filled just once for
    // each command.
    auto [it, made] = pictures.try_emplace(glyph.commandId);
    Xpm& xpm = it->second;
    if (made) {
        // The header promises 16 columns, 16 rows, 3 colours and 1 character per pixel. Exactly
        // three colour lines must therefore follow it before the rows.
        xpm.lines = {"16 16 3 1", ". c None", "# c #202020", std::string("o c ") + glyph.colour};
        for (const char* row : glyph.rows) {
            std::string line;
            for (int x = 0; x < 8; ++x) {
                // A space in a drawing counts as transparent; it has no colour line of its own, so
                // it must not reach the XPM rows.
                const char c = row[x] == ' ' ? '.' : row[x];
                line += c;
                line += c;
            }
            xpm.lines.push_back(line);
            xpm.lines.push_back(line);
        }
    }
    return xpm.Finish();
}

}  // namespace

const char* const* CmvToolBarPicture(int commandId) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.commandId == commandId) return GlyphPicture(glyph);
    return nullptr;
}

// Shares the cached picture of command 32035, so a change to that glyph changes the menu picture
// too.
const char* const* CmvTechCenterPicture() { return CmvToolBarPicture(32035); }

const char* const* CmvSplashPicture() {
    static Xpm xpm;
    // Empty lines mean that the picture has not been computed yet; later calls skip straight to
    // Finish.
    if (xpm.lines.empty()) {
        constexpr int kWidth = 420;
        constexpr int kHeight = 340;
        // A dusk sky over a band of hills, in 16 shades: the picture of a panorama.
        constexpr int kShades = 16;
        // Gives "420 340 33 1": 16 sky shades, 16 hill shades and the one colour of the bottom
        // band. The count must match the colour lines pushed below.
        xpm.lines.push_back(std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                            std::to_string(2 * kShades + 1) + " 1");
        // Sky shades use the keys 'A' to 'P' and hill shades 'a' to 'p'. With 23 or more shades
        // the sky keys would run into 'W', the key of the bottom band.
        for (int i = 0; i < kShades; ++i) {
            char line[32];
            // The components must stay below 256 to fit two hex digits. The sky runs from #28468C
            // at i = 0 to #DCCDF5 at i = 15.
            std::snprintf(line, sizeof line, "%c c #%02X%02X%02X", 'A' + i, 40 + i * 12, 70 + i * 9, 140 + i * 7);
            xpm.lines.push_back(line);
            std::snprintf(line, sizeof line, "%c c #%02X%02X%02X", 'a' + i, 20 + i * 4, 60 + i * 6, 40 + i * 3);
            xpm.lines.push_back(line);
        }
        xpm.lines.push_back("W c #F0F0F0");
        for (int y = 0; y < kHeight; ++y) {
            std::string row;
            for (int x = 0; x < kWidth; ++x) {
                // The row of the ridge in this column, with y growing downwards. The two waves add
                // at most 37 either way, so it stays between 193 and 267, above the band that
                // starts at 300.
                const double hill = 230 + 25 * std::sin(x * 0.021) + 12 * std::sin(x * 0.067 + 1.3);
                // Tested first so that the hills end here and leave 40 plain rows, where the
                // version line goes.
                if (y >= 300) {
                    row += 'W';
                } else if (y > hill) {
                    // One shade for every 5 rows below the ridge: with the ridge at 230, row 250
                    // gives 20 / 5 = 4, which is 'e'. Where the ridge is high the quotient passes
                    // 15, and the limit keeps the key within the declared colours.
                    row += static_cast<char>('a' + std::min(kShades - 1, (y - static_cast<int>(hill)) / 5));
                } else {
                    // One shade for every 15 rows: row 100 gives 1600 / 240 = 6, which is 'G'.
                    // From row 240 on the quotient is 16 or more, so the limit is needed wherever
                    // the ridge lies lower than that.
                    row += static_cast<char>('A' + std::min(kShades - 1, y * kShades / 240));
                }
            }
            xpm.lines.push_back(row);
        }
    }
    return xpm.Finish();
}

namespace {

// The pointer of the default tool: an arrow with its tip at the hot spot.
void Arrow(CtkCursorDrawing& drawing) {
    // The first point is the tip. Both cursors that use this shape finish with the hot spot (1,
    // 1), so the tip and those calls must move together.
    drawing.Polygon({{1, 1}, {1, 21}, {6, 16.5}, {10, 25}, {13, 23.5}, {9, 15}, {15.5, 15}});
}

CtkCursorResource DefaultCursor() {
    CtkCursorDrawing drawing;
    Arrow(drawing);
    return drawing.Finish(1, 1);
}

// Four arrows from the middle: the view follows the pointer every way.
CtkCursorResource PanCursor() {
    CtkCursorDrawing drawing;
    drawing.Line(16, 6, 16, 26);
    drawing.Line(6, 16, 26, 16);
    // Angles run clockwise on the screen: 0 belongs to the right head, 90 to the bottom, 180 to
    // the left and 270 to the top.
    drawing.ArrowHead(16, 2, 270);
    drawing.ArrowHead(16, 30, 90);
    drawing.ArrowHead(2, 16, 180);
    drawing.ArrowHead(30, 16, 0);
    return drawing.Finish(16, 16);
}

// A turning arrow round the middle.
CtkCursorResource RollCursor() {
    CtkCursorDrawing drawing;
    drawing.Arc(16, 16, 11, 40, 320);
    // 0.766 and 0.643 are the cosine and sine of 40 degrees, and 11 is the radius of the arc. The
    // minus sign puts the head above the middle, at about (26.4, 11.4) once the small offsets are
    // added.
    drawing.ArrowHead(16 + 11 * 0.766 + 2, 16 - 11 * 0.643 + 2.5, 45);
    drawing.Line(13, 16, 19, 16, 1);
    drawing.Line(16, 13, 16, 19, 1);
    return drawing.Finish(16, 16);
}

// A magnifying glass with a plus, its hot spot in the lens.
CtkCursorResource ZoomCursor() {
    CtkCursorDrawing drawing;
    drawing.Arc(12, 12, 9, 0, 360);
    drawing.Line(19, 19, 28, 28, 4);
    drawing.Line(8, 12, 16, 12);
    drawing.Line(12, 8, 12, 16);
    return drawing.Finish(12, 12);
}

// Roll and zoom do nothing over the image strip: a crossed-out circle.
CtkCursorResource NotHereCursor() {
    CtkCursorDrawing drawing;
    drawing.Arc(16, 16, 10, 0, 360, 3);
    drawing.Line(9, 9, 23, 23, 3);
    return drawing.Finish(16, 16);
}

// The arrow carrying a picture: shots move with the pointer.
CtkCursorResource DragShotsCursor() {
    CtkCursorDrawing drawing;
    Arrow(drawing);
    // The frame starts at x = 17, just right of the arrow, whose outline reaches 15.5.
    drawing.Line(17, 19, 29, 19);
    drawing.Line(29, 19, 29, 29);
    drawing.Line(29, 29, 17, 29);
    drawing.Line(17, 29, 17, 19);
    return drawing.Finish(1, 1);
}

// A picture with a turning arrow round it: shots turn about the pressed point.
CtkCursorResource RollShotsCursor() {
    CtkCursorDrawing drawing;
    // The frame is centred on the hot spot (16, 16). Its corners lie about 6.4 from there, well
    // inside the arc of radius 13.
    drawing.Line(11, 12, 21, 12);
    drawing.Line(21, 12, 21, 20);
    drawing.Line(21, 20, 11, 20);
    drawing.Line(11, 20, 11, 12);
    drawing.Arc(16, 16, 13, 200, 480);
    drawing.ArrowHead(16 + 13 * 0.342 - 2.5, 16 + 13 * 0.94 - 0.5, 200);
    // The point the shots turn about.
    drawing.Line(14, 16, 18, 16, 1);
    return drawing.Finish(16, 16);
}

}  // namespace

void CmvAddCursors(CtkResources& resources) {
    // The statics are drawn on the first call and live until the program ends; a later call
    // registers the same cursors again.
    static const CtkCursorResource kDefault = DefaultCursor();
    static const CtkCursorResource kPan = PanCursor();
    static const CtkCursorResource kRoll = RollCursor();
    static const CtkCursorResource kZoom = ZoomCursor();
    static const CtkCursorResource kNotHere = NotHereCursor();
    static const CtkCursorResource kDragShots = DragShotsCursor();
    static const CtkCursorResource kRollShots = RollShotsCursor();
    resources.AddCursor(CmvToolDefault::kCursor, kDefault);
    resources.AddCursor(CmvToolPan::kCursor, kPan);
    resources.AddCursor(CmvToolRoll::kCursorGL, kRoll);
    resources.AddCursor(CmvToolZoom::kCursor, kZoom);
    resources.AddCursor(CmvToolZoom::kCursor2D, kNotHere);
    resources.AddCursor(CmvToolSelect::kDragCursor, kDragShots);
    resources.AddCursor(CmvToolRollShot::kCursor, kRollShots);
}
