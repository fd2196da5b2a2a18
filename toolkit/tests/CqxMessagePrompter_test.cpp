/*
 * Checks how the prompter turns integer codes into the style of a message box and the chosen
 * button back into a number. A scripted box, new for each case, supplies the answer and records
 * the style, the help id and the order of events.
 */
#include "toolkit/CqxMessagePrompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/tests/ScriptedBox.h"

namespace {

TEST(MessagePrompter, CodesChooseIconButtonsAndDefault) {
    // Default buttons count from 1 in the codes and from 0 in the style, so 3 becomes 2. Codes
    // outside the known ranges, such as 4, 6, 4 or -1, -1, 0, fall back to no icon, a single Ok
    // button and default 0.
    struct Case {
        int icon, buttons, defaultButton;
        CqxBoxStyle style;
    } cases[] = {
        {0, 0, 1, {CqxBoxIcon::Error, CqxBoxButtons::Ok, 0}},
        {1, 1, 2, {CqxBoxIcon::Warning, CqxBoxButtons::OkCancel, 1}},
        {2, 2, 1, {CqxBoxIcon::Information, CqxBoxButtons::YesNo, 0}},
        {3, 3, 3, {CqxBoxIcon::Question, CqxBoxButtons::YesNoCancel, 2}},
        {3, 4, 2, {CqxBoxIcon::Question, CqxBoxButtons::RetryCancel, 1}},
        {0, 5, 3, {CqxBoxIcon::Error, CqxBoxButtons::AbortRetryIgnore, 2}},
        {4, 6, 4, {CqxBoxIcon::None, CqxBoxButtons::Ok, 0}},
        {-1, -1, 0, {CqxBoxIcon::None, CqxBoxButtons::Ok, 0}},
    };
    for (const Case& c : cases) {
        scripted::Box box;
        CqxMessagePrompter().Prompt(CqdString("text"), c.icon, c.buttons, c.defaultButton, -1);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].style, c.style) << c.icon << " " << c.buttons << " " << c.defaultButton;
    }
}

TEST(MessagePrompter, BeepsThenShowsAndMapsTheChosenButton) {
    struct Case {
        CqxBoxResult chosen;
        int answer;
    } cases[] = {
        {CqxBoxResult::Ok, 1},    {CqxBoxResult::Cancel, 2}, {CqxBoxResult::Yes, 3},    {CqxBoxResult::No, 4},
        {CqxBoxResult::Abort, 5}, {CqxBoxResult::Retry, 6},  {CqxBoxResult::Ignore, 7}, {CqxBoxResult::None, 0},
    };
    for (const Case& c : cases) {
        scripted::Box box;
        box.answers = {c.chosen};
        EXPECT_EQ(CqxMessagePrompter().Prompt(CqdString("Retry?"), 3, 4, 2, 77), c.answer);
        // The beep has to come before the box, because the event list is compared in order.
        EXPECT_EQ(box.events, (std::vector<std::string>{"beep", "show Retry?"}));
        EXPECT_EQ(box.shown[0].helpId, 77);
    }
}

}  // namespace
