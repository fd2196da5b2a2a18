// The toolkit's own pictures, drawn for this program: the pin of the floating property sheet,
// lying on its side while the sheet hides itself and stuck in while it stays, and the cross hair
// of the rubber band.
#include "toolkit/CqdToolRectTracker.h"
#include "toolkit/CtkCursorDrawing.h"
#include "toolkit/CtkResources.h"

namespace {

// clang-format off
const char* const kPinUp[] = {
    "16 16 3 1",
    "  c None",
    ". c #000000",
    "+ c #FFFFFF",
    "                ",
    "                ",
    "                ",
    "      .     ..  ",
    "      .......+. ",
    "      .+++++.+. ",
    "      .+++++.+. ",
    "........+++++.+.",
    "      .+++++.+. ",
    "      ........+.",
    "      .     ..  ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
};

const char* const kPinDown[] = {
    "16 16 3 1",
    "  c None",
    ". c #000000",
    "+ c #FFFFFF",
    "                ",
    "    .......     ",
    "    .+++..+.    ",
    "    .+++..+.    ",
    "    .+++..+.    ",
    "    .+++..+.    ",
    "    .+++..+.    ",
    "   ..........   ",
    "    ........    ",
    "       .        ",
    "       .        ",
    "       .        ",
    "       .        ",
    "       .        ",
    "                ",
    "                ",
};
// clang-format on

}  // namespace

void CtkAddToolkitResources(CtkResources& resources) {
    resources.AddIcon(10006, kPinUp);
    resources.AddIcon(10007, kPinDown);
    static const CtkCursorResource crossHair = [] {
        CtkCursorDrawing drawing;
        drawing.Line(16, 3, 16, 29, 1);
        drawing.Line(3, 16, 29, 16, 1);
        return drawing.Finish(16, 16);
    }();
    resources.AddCursor(CqdToolRectTracker::kCursor, crossHair);
}
