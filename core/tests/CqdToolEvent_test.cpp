/*
 * Checks how virtual keys turn into tool key codes under a keyboard layout, and how a tool event
 * finds the view under its point and converts coordinates to it. The table-driven tests pass the
 * layout in directly, while the event tests read the current layout, shared static state that
 * their fixture swaps and puts back. The view tests place a pane and a view on a pretend screen
 * and ask events at different points for the view, for converted points and for rectangles.
 */
#include "core/CqdToolEvent.h"

#include <gtest/gtest.h>

#include "core/CqdKeyboardLayout.h"
#include "core/CqdVirtualKey.h"
#include "core/tests/ToolTestPanes.h"

namespace {

// A layout of the German kind: "+" on its own key without shift, "=" on shift+0, "-" and "."
// where a US keyboard has them, "/" on shift+7, "*" on shift and the "+" key.
CqdKeyboardLayout GermanLikeLayout() {
    // Only the characters set below move. "-" keeps its default key, which the GermanMinus row
    // relies on.
    CqdKeyboardLayout layout;
    layout.SetKey('+', VK_OEM_PLUS);
    layout.SetKey('*', VK_OEM_PLUS | CqdKeyboardLayout::ShiftState);
    layout.SetKey('=', VK_0 | CqdKeyboardLayout::ShiftState);
    layout.SetKey('/', VK_7 | CqdKeyboardLayout::ShiftState);
    // Here "#" takes the key that carries "/" on the default layout. Since "#" has no tool key
    // code, VK_OEM_2 must now map to 0 instead of 38.
    layout.SetKey('#', VK_OEM_2);
    layout.SetKey('z', VK_Y);
    layout.SetKey('y', VK_Z);
    return layout;
}

struct KeyCase {
    const char* name;
    bool german;
    std::uint32_t virtualKey;
    int expected;  // 0: no key code
};

// Digits take 24 to 33 and function keys 40 to 51, so 9 gives 24 + 9 = 33 and F12 gives 40 + 11 =
// 51. The rows cover both ends of each range, and F13 just past the end has no code.
const KeyCase kKeyCases[] = {
    {"Digit0", false, VK_0, 24},
    {"Keypad0", false, VK_NUMPAD0, 24},
    {"Digit9", false, VK_9, 33},
    {"Keypad9", false, VK_NUMPAD9, 33},
    {"LetterA", false, VK_A, 0},
    {"LetterZ", false, VK_Z, 0},
    {"F1", false, VK_F1, 40},
    {"F12", false, VK_F12, 51},
    {"F13", false, VK_F13, 0},
    {"Backspace", false, VK_BACK, 1},
    {"Delete", false, VK_DELETE, 2},
    {"Tab", false, VK_TAB, 3},
    {"Control", false, VK_CONTROL, 4},
    {"Alt", false, VK_MENU, 5},
    {"Shift", false, VK_SHIFT, 6},
    {"CapsLock", false, VK_CAPITAL, 8},
    {"Return", false, VK_RETURN, 9},
    {"Escape", false, VK_ESCAPE, 11},
    {"Space", false, VK_SPACE, 12},
    {"PageDown", false, VK_NEXT, 14},
    {"Down", false, VK_DOWN, 20},
    {"Execute", false, VK_EXECUTE, 22},
    {"Help", false, VK_HELP, 23},
    {"Insert", false, VK_INSERT, 0},
    {"Snapshot", false, VK_SNAPSHOT, 0},
    {"KeypadMultiply", false, VK_MULTIPLY, 34},
    {"KeypadAdd", false, VK_ADD, 35},
    {"KeypadSubtract", false, VK_SUBTRACT, 36},
    {"KeypadDecimal", false, VK_DECIMAL, 37},
    {"KeypadDivide", false, VK_DIVIDE, 38},
    // On a US keyboard "=" is typed without shift and "+" with it, so the key is "=".
    {"UsPlusKeyIsEquals", false, VK_OEM_PLUS, 39},
    {"UsMinus", false, VK_OEM_MINUS, 36},
    {"UsPeriod", false, VK_OEM_PERIOD, 37},
    {"UsSlash", false, VK_OEM_2, 38},
    {"UsComma", false, VK_OEM_COMMA, 0},
    {"GermanPlusKeyIsPlus", true, VK_OEM_PLUS, 35},
    {"GermanMinus", true, VK_OEM_MINUS, 36},
    {"GermanHashKeyHasNoCode", true, VK_OEM_2, 0},
    {"GermanKeypad0", true, VK_NUMPAD0, 24},
    {"GermanF12", true, VK_F12, 51},
    {"GermanKeypadAddStillAdds", true, VK_ADD, 35},
    {"GermanLetterY", true, VK_Y, 0},
};

// GoogleTest finds this overload through the namespace of KeyCase, so it has to stay beside the
// struct. Failures then show the row's name instead of its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ToolKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ToolKeyTest, MapsVirtualKeyUnderLayout) {
    const KeyCase& c = GetParam();
    const CqdKeyboardLayout layout = c.german ? GermanLikeLayout() : CqdKeyboardLayout();
    // No row expects -5, so a key without a code passes only if the function writes 0 on failure.
    int code = -5;
    EXPECT_EQ(MapVirtualKeyToToolKey(c.virtualKey, code, layout), c.expected != 0);
    EXPECT_EQ(code, c.expected);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, ToolKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The events' key tests follow the installed layout.
class ToolEventKeyTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the current layout no longer
    // points to m_german when that goes.
    ~ToolEventKeyTest() override { CqdKeyboardLayout::SetCurrent(m_previous); }
    // Call this at most once in a test. A second call would save &m_german as the previous layout,
    // and the destructor would then leave a dead pointer installed.
    void InstallGerman() {
        m_german = GermanLikeLayout();
        m_previous = CqdKeyboardLayout::SetCurrent(&m_german);
    }
    static CqdToolEvent Key(std::uint32_t key) { return CqdToolEvent(nullptr, 0, key, CqdPoint(1, 1)); }

    CqdKeyboardLayout m_german;
    const CqdKeyboardLayout* m_previous = nullptr;
};

TEST_F(ToolEventKeyTest, IsKeyUsesTheCurrentLayout) {
    EXPECT_TRUE(Key(VK_OEM_PLUS).IsKey(ToolKeyEquals));
    EXPECT_FALSE(Key(VK_OEM_PLUS).IsKey(ToolKeyAdd));
    // A letter has no tool key code, yet that must not count as a match for ToolKeyNone.
    EXPECT_FALSE(Key(VK_A).IsKey(ToolKeyNone));
    InstallGerman();
    EXPECT_TRUE(Key(VK_OEM_PLUS).IsKey(ToolKeyAdd));
    EXPECT_TRUE(Key(VK_ADD).IsKey(ToolKeyAdd));
}

TEST_F(ToolEventKeyTest, IsCharMatchesLettersInEitherCaseUnlessExact) {
    // The keypad and F8 rows guard against comparing key numbers with characters: VK_NUMPAD7 is
    // 0x67, the ASCII code of "g", and VK_F8 is 0x77, the code of "w".
    struct {
        const char* name;
        int character;
        bool exact;
        std::uint32_t key;
        bool expected;
    } const cases[] = {
        {"lower exact", 'g', true, VK_G, true},
        {"upper exact needs shift", 'G', true, VK_G, false},
        {"upper not exact", 'G', false, VK_G, true},
        {"lower not exact", 'g', false, VK_G, true},
        {"other letter", 'h', false, VK_G, false},
        {"keypad 7 is no G", 'g', false, VK_NUMPAD7, false},
        {"F8 is no W", 'w', false, VK_F8, false},
        {"shifted character never matches", '+', false, VK_OEM_PLUS, false},
        {"unshifted character", '=', true, VK_OEM_PLUS, true},
        {"character without key", 0x80, false, VK_OEM_PLUS, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Key(c.key).IsChar(c.character, c.exact), c.expected) << c.name;

    InstallGerman();
    // The same key that typed "=" a moment ago now types "+" without shift, and "Z" is found on
    // VK_Y because the layout swaps the two letters.
    EXPECT_TRUE(Key(VK_OEM_PLUS).IsChar('+', true));
    EXPECT_TRUE(Key(VK_Y).IsChar('Z', false));
}

// Two panes side by side on the pretend screen; the right one is a view.
class ToolEventViewTest : public ::testing::Test {
protected:
    tooltest::FakePane pane{0, 0, 100, 100};
    // The view covers x from 100 to 150 and y from 20 to 70 on the screen, so it begins where the
    // pane ends.
    tooltest::FakeView view{100, 20, 50, 50};
};

TEST_F(ToolEventViewTest, FindsViewUnderThePointerAndConvertsToIt) {
    CqdToolEvent overView(&pane, 0, CqdPoint(120, 30));  // (120, 30) on screen lies in the view
    EXPECT_EQ(overView.GetView(), &view);
    // The pane sits at the screen's origin, so its points equal screen points, and the view's come
    // from subtracting its corner: 120 - 100 = 20 and 30 - 20 = 10.
    EXPECT_EQ(overView.PaneToView(CqdPoint(120, 30)), CqdPoint(20, 10));
    EXPECT_EQ(overView.ViewToPane(CqdPoint(20, 10)), CqdPoint(120, 30));
    CqdRect rect;
    ASSERT_TRUE(overView.GetViewRect(rect));
    EXPECT_EQ(rect, CqdRect(0, 0, 50, 50));
    ASSERT_TRUE(overView.GetPaneRect(rect));
    EXPECT_EQ(rect, CqdRect(0, 0, 100, 100));
}

TEST_F(ToolEventViewTest, WithoutViewPointsStayAsTheyAre) {
    CqdToolEvent overPlainPane(&pane, 0, CqdPoint(10, 10));
    EXPECT_EQ(overPlainPane.GetView(), nullptr);
    EXPECT_EQ(overPlainPane.PaneToView(CqdPoint(3, 4)), CqdPoint(3, 4));
    // Filled with values of its own so that the check after the failed call can tell that the
    // rectangle was left alone.
    CqdRect rect(1, 2, 3, 4);
    EXPECT_FALSE(overPlainPane.GetViewRect(rect));
    EXPECT_EQ(rect, CqdRect(1, 2, 3, 4));

    CqdToolEvent withoutPane(nullptr, 0, CqdPoint(120, 30));
    // The point is the one that finds the view in the test above. Without a pane to start from,
    // the search gives nothing.
    EXPECT_EQ(withoutPane.GetView(), nullptr);
    EXPECT_EQ(withoutPane.ViewToPane(CqdPoint(3, 4)), CqdPoint(3, 4));
    EXPECT_FALSE(withoutPane.GetPaneRect(rect));
}

}  // namespace
