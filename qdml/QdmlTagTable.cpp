#include "qdml/QdmlTagTable.h"

#include <algorithm>

#include "qdml/CqdmlProject.h"

namespace {

// One row per tag. A row without make function keeps its tag generic until its class is added:
// then fill in QdmlMake<Class>, the adopters' QdmlAdopt<Parent, Class, &Parent::NewClass> and, for
// the tags with a registered "i", QdmlRegisterId<Class, &CqdmlDocument::RegisterClass>.
const QdmlTagRow kRows[] = {
    {"QDML", QdmlMake<CqdmlProject>, {}, nullptr},  // the factory handles the root itself
    {"L", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"P", nullptr, {{{"L", nullptr}, {"MASK", nullptr}}}, nullptr},
    {"C", nullptr, {{{"L", nullptr}, {"MTL", nullptr}}}, nullptr},
    {"RSYS", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"RDST", nullptr, {{{"RSYS", nullptr}}}, nullptr},
    {"RAXIS", nullptr, {{{"RSYS", nullptr}}}, nullptr},
    {"PREL", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"FREL", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"CINF", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"SHOT", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"TRNG", nullptr, {{{"FREL", nullptr}, {"SHOT", nullptr}}}, nullptr},
    {"IPLN", nullptr, {{{"SHOT", nullptr}}}, nullptr},
    {"IFRM", nullptr, {{{"IPLN", nullptr}}}, nullptr},
    {"M", nullptr, {{{"IFRM", nullptr}}}, nullptr},
    {"TKP", nullptr, {{{"M", nullptr}}}, nullptr},
    {"TKA", nullptr, {{{"M", nullptr}}}, nullptr},
    {"RECT", nullptr, {{{"TKP", nullptr}, {"TKA", nullptr}}}, nullptr},
    {"MASK", nullptr, {{{"IFRM", nullptr}}}, nullptr},
    {"LUT", nullptr, {{{"IPLN", nullptr}}}, nullptr},
    {"CFRM", nullptr, {{{"SHOT", nullptr}, {"MOSAIC", nullptr}}}, nullptr},
    {"MOSAIC", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"STITCH", nullptr, {{{"MOSAIC", nullptr}}}, nullptr},
    {"PAN", nullptr, {{{"MOSAIC", nullptr}}}, nullptr},
    {"SOBJ", nullptr, {{{"QDML", nullptr}, {"SOBJ", nullptr}}}, nullptr},
    {"MESH", nullptr, {{{"SOBJ", nullptr}}}, nullptr},
    {"V", nullptr, {{{"MESH", nullptr}}}, nullptr},
    {"TC", nullptr, {{{"MESH", nullptr}}}, nullptr},
    {"F", nullptr, {{{"MESH", nullptr}}}, nullptr},
    {"SE", nullptr, {{{"MESH", nullptr}}}, nullptr},
    {"MG", nullptr, {{{"MESH", nullptr}}}, nullptr},
    {"MTL", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"MAP", nullptr, {{{"MTL", nullptr}}}, nullptr},
    {"XF", nullptr, {{{"SOBJ", nullptr}}}, nullptr},
    {"T", nullptr, {{{"CFRM", nullptr}, {"XF", nullptr}}}, nullptr},
    {"R", nullptr, {{{"CFRM", nullptr}, {"XF", nullptr}}}, nullptr},
    {"RP", nullptr, {{{"XF", nullptr}}}, nullptr},
    {"RPC", nullptr, {{{"XF", nullptr}}}, nullptr},
    {"RA", nullptr, {{{"XF", nullptr}}}, nullptr},
    {"S", nullptr, {{{"XF", nullptr}}}, nullptr},
    {"SP", nullptr, {{{"XF", nullptr}}}, nullptr},
    {"SPC", nullptr, {{{"XF", nullptr}}}, nullptr},
    {"PREFS", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"VINT", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VBOOL", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VREAL", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VSTR", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VCLR", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VBLOB", nullptr, {{{"PREFS", nullptr}}}, nullptr},
};

}  // namespace

std::span<const QdmlTagRow> QdmlTagTable() { return kRows; }

const QdmlTagRow* QdmlFindTag(std::string_view tag) {
    const auto found =
        std::find_if(std::begin(kRows), std::end(kRows), [&](const QdmlTagRow& row) { return tag == row.tag; });
    return found == std::end(kRows) ? nullptr : found;
}
