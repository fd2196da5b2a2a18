#include "toolkit/wx/CtkWxCommands.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>

namespace {

TEST(CommandIds, IdsWxCannotTakeAreMappedForTheWholeRun) {
    // Below wx's own range, between it and 0x7FFF: unchanged.
    for (int id : {1, 202, 4998, 6000, 10018, 12321, 32766}) {
        EXPECT_EQ(CtkWxIdFromCommand(id), id);
        EXPECT_EQ(CtkCommandFromWxId(id), id);
    }
    // wx's stock ids, the application's command ids from 0x8000 and the standard commands.
    std::set<int> given;
    for (int id : {5000, 5100, 32767, 32768, 40000, 57600, 59425}) {
        const int wxId = CtkWxIdFromCommand(id);
        EXPECT_TRUE(wxId >= wxID_AUTO_LOWEST && wxId <= wxID_AUTO_HIGHEST) << id;
        EXPECT_TRUE(given.insert(wxId).second) << id << " shares its wx id";
        EXPECT_EQ(CtkCommandFromWxId(wxId), id);
        EXPECT_EQ(CtkWxIdFromCommand(id), wxId) << "the same id every time";
    }
}

}  // namespace
