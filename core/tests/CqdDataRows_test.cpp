/*
 * Tests tables whose rows describe how a data id is read, checked, stored and shown. The first
 * test runs the steps by hand: CqdReadValue gets a value from a control, CqdValueAccepted judges
 * it and CqdRefuseValue publishes the refusal. The other two let a table do the work on a small
 * state, with Fill answering a request and Take storing a sent value. Refusals are seen through a
 * subscriber that collects their messages, so a test can also prove that none was published.
 */
#include "core/CqdDataRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdSubscriber.h"

namespace {

using Rule = CqdValueCheck::Rule;
using Words = CqdValueCheck::Words;

// Collects the texts of published refusals in the order they arrive. Tests with several cases must
// empty the list between them.
class Refusals : public CqdSubscriber {
public:
    Refusals() { SubscribeType(CqdDataRejectedNotifier::kTypeId); }
    void OnNotify(CqdNotifier& notifier) override {
        // The cast needs no check because the subscription is for this type id alone.
        messages.push_back(static_cast<CqdDataRejectedNotifier&>(notifier).GetMessage().ToUtf8());
    }
    std::vector<std::string> messages;
};

class DataRowsTest : public ::testing::Test {
protected:
    // The expected sentences are the default texts, so these must be registered before a refusal
    // is worded.
    void SetUp() override { CmvRegisterDefaultMessages(); }
    Refusals refusals;
};

// Builds a control as a sender would, without an index, and lets the given function set the value.
// For rows that use the parameter, as a cell number or as the value itself, it is passed last.
CqdDataControl Sent(int32_t dataId, const std::function<void(CqdDataControl&)>& value, int32_t param = -1) {
    CqdDataControl control;
    control.Prepare(dataId, -1, param);
    value(control);
    return control;
}

// Each rule at and beyond its bounds, with the words of its refusal (none: taken).
TEST_F(DataRowsTest, ChecksTakeOrRefuseWithTheValuesNameAndBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // These helpers return a setter that keeps its own copy of the number, so a case can hold it
    // until the loop runs.
    const auto real = [](double v) { return [v](CqdDataControl& c) { c.SetDouble(v); }; };
    const auto integer = [](int32_t v) { return [v](CqdDataControl& c) { c.SetInt(v); }; };
    // Keeps only the pointer, which is enough for string literals because they live as long as the
    // program.
    const auto text = [](const char* v) { return [v](CqdDataControl& c) { c.SetString(CqdString(v)); }; };
    // Within includes its bounds and Between excludes them: 90 passes -90 to 90, but 180 fails 0
    // to 180. Above takes infinity unless finite is set as well. Not a number passes when there is
    // no rule, but fails Within.
    const struct {
        const char* label;
        CqdValueCheck check;
        CqdDataKind kind;
        // When set, the value may arrive as a text or as another kind of number: " +2 " is read as
        // 2, while "2.5mm" and an empty text are refused.
        bool anyNumber;
        std::function<void(CqdDataControl&)> value;
        // An empty string stands for a value that is refused without a message.
        const char* refusal;  // null: taken
    } cases[] = {
        {"any real", {}, CqdDataKind::Real, false, real(-1e300), nullptr},
        {"any real, not a number", {}, CqdDataKind::Real, false, real(nan), nullptr},
        {"finite, not a number", {.finite = true}, CqdDataKind::Real, false, real(nan), "Width must be a number."},
        {"finite, infinite", {.finite = true}, CqdDataKind::Real, false, real(infinity), "Width must be a number."},
        {"above, at the bound", {Rule::Above, 0}, CqdDataKind::Real, false, real(0), "Width must be greater than 0."},
        {"above, beyond it", {Rule::Above, 0}, CqdDataKind::Real, false, real(1e-300), nullptr},
        {"above and finite, infinite",
         {.rule = Rule::Above, .finite = true},
         CqdDataKind::Real,
         false,
         real(infinity),
         "Width must be a number."},
        {"above, infinite", {Rule::Above, 0}, CqdDataKind::Real, false, real(infinity), nullptr},
        {"at least, at the bound", {Rule::AtLeast, 1}, CqdDataKind::Integer, false, integer(1), nullptr},
        {"at least, below",
         {Rule::AtLeast, 1},
         CqdDataKind::Integer,
         false,
         integer(0),
         "Width must be an integer greater or equal to 1."},
        {"within, both bounds in", {Rule::Within, -90, 90}, CqdDataKind::Real, false, real(90), nullptr},
        {"within, real beyond",
         {Rule::Within, -90, 90},
         CqdDataKind::Real,
         false,
         real(-90.5),
         "Width must be between -90 and 90."},
        {"within, real not a number",
         {Rule::Within, -90, 90},
         CqdDataKind::Real,
         false,
         real(nan),
         "Width must be between -90 and 90."},
        {"within, integer beyond",
         {Rule::Within, 1, 7},
         CqdDataKind::Integer,
         false,
         integer(8),
         "Width must be an integer between 1 and 7."},
        {"between, at a bound",
         {Rule::Between, 0, 180},
         CqdDataKind::Real,
         false,
         real(180),
         "Width must be between 0 and 180."},
        {"between, inside", {Rule::Between, 0, 180}, CqdDataKind::Real, false, real(179.9), nullptr},
        {"whole, a fraction",
         {Rule::WholeWithin, 0, 3},
         CqdDataKind::SelectedItem,
         true,
         real(1.5),
         "Width must be an integer between 0 and 3."},
        {"whole, a whole text", {Rule::WholeWithin, 0, 3}, CqdDataKind::SelectedItem, true, text(" +2 "), nullptr},
        {"any number, a text number", {}, CqdDataKind::Real, true, text("2.5"), nullptr},
        {"any number, a text that is none", {}, CqdDataKind::Real, true, text("2.5mm"), "Width must be a number."},
        {"any number, an empty text", {}, CqdDataKind::Real, true, text(""), "Width must be a number."},
        {"any number, infinity", {}, CqdDataKind::Real, true, real(infinity), "Width must be a number."},
        {"any number, refused in other words",
         {Rule::Any, -180, 180, Words::DoubleRange},
         CqdDataKind::Real,
         true,
         text("x"),
         "Width must be between -180 and 180."},
        {"silent", {.words = Words::Silent}, CqdDataKind::Real, true, text("x"), ""},
        {"within, said as a minimum",
         {Rule::Within, 1, 2147483647, Words::IntMinimum},
         CqdDataKind::Integer,
         true,
         real(3e9),
         "Width must be an integer greater or equal to 1."},
        {"a text passes every check", {Rule::Above, 0}, CqdDataKind::Text, false, text("-1"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        refusals.messages.clear();
        const CqdDataControl control = Sent(7, c.value);
        // The same anyNumber goes to reading and to judging, because a text that is no number only
        // shows up as a refusal in the second step.
        const CqdDataValue value = CqdReadValue(c.kind, c.anyNumber, control);
        const bool accepted = CqdValueAccepted(c.check, value, c.anyNumber);
        EXPECT_EQ(accepted, c.refusal == nullptr);
        // The kind helps to choose the words: Within says "an integer between" for an integer and
        // just "between" for a real. A check can also name its words itself, so 3e9 is too large
        // for 1 to 2147483647 but is reported as a missed minimum.
        if (!accepted) CqdRefuseValue(c.check, c.kind, value, control, CqdString("Width"));
        // A silent refusal ends in the else branch like an accepted value. The check of accepted
        // above is what tells the two apart.
        if (c.refusal && *c.refusal)
            EXPECT_EQ(refusals.messages, std::vector<std::string>{c.refusal});
        else
            EXPECT_TRUE(refusals.messages.empty());
    }
}

// A small kernel state served by rows of every sort.
struct State {
    // Two cells, so that the control's parameter can select one and a parameter of 2 lies just
    // outside.
    double buffer[2] = {1.5, 2.5};
    int32_t count = 3;
    bool hasRatio = false;
    int32_t taken = 0;

    // Returns the state itself whatever record is asked for, which compiles only when R is State.
    template <class R>
    R& Record() {
        return *this;
    }
};

// The rows and the table are static, so they are built once and the array outlives each use of the
// table. The functions in the rows capture nothing and get the state as an argument, which lets
// tests with different states share one table.
const CqdDataTable<State>& Table() {
    // Between them the rows cover a cell chosen by parameter (10), a run of ids (11 to 13), a
    // value that may be absent (14), a setter without a getter (15), a fill function (16) and a
    // row with nothing but its id (17).
    static const CqdDataRow<State> rows[] = {
        {.id = 10,
         .kind = CqdDataKind::Real,
         .get = [](State& s, const CqdDataControl& c) -> CqdDataValue { return s.buffer[c.GetParam()]; },
         .set =
             [](State& s, const CqdDataValue& v, const CqdDataControl& c) {
                 // The parameter is used as a cell number without a test here. The indexCount of 2
                 // is what limits it to 0 and 1, so raising that count without enlarging the
                 // buffer would write past its end.
                 s.buffer[c.GetParam()] = std::get<double>(v);
                 return true;
             },
         .check = {.finite = true},
         .show = CqdDataShow::Disabled,
         .indexCount = 2},
        {.id = 11,
         .lastId = 13,
         .kind = CqdDataKind::Integer,
         .get = CqdField<&State::count>::Get,
         .set = CqdField<&State::count>::Set,
         .check = {Rule::Within, 1, 9},
         .show = CqdDataShow::Limits},
        {.id = 14,
         .kind = CqdDataKind::Real,
         .get = [](State& s, const CqdDataControl&) -> CqdDataValue {
             // An empty value means there is nothing to show: the control then holds no double,
             // and the enabled function below turns it off for the same reason.
             if (!s.hasRatio) return std::monostate();
             return 0.5;
         },
         .show = CqdDataShow::VisibleWithValue,
         .enabled = [](State& s, const CqdDataControl&) { return s.hasRatio; }},
        {.id = 15,
         .kind = CqdDataKind::Param,
         .set =
             [](State& s, const CqdDataValue& v, const CqdDataControl&) {
                 // Stored before it is judged, so a parameter of 0 is written as well. Returning
                 // false then reports the value as not taken, without a refusal message.
                 s.taken = std::get<int32_t>(v);
                 return s.taken != 0;
             }},
        {.id = 16, .fill = [](State&, CqdDataControl& c) { c.AddItem(4, CqdString("four")); }},
        {.id = 17},
    };
    static const CqdDataTable<State> table(rows);
    return table;
}

TEST_F(DataRowsTest, ATableFillsControlsFromItsRows) {
    State state;
    // Makes a new control for each request and refers to the state, so a later change of hasRatio
    // shows in the next call.
    const auto filled = [&](int32_t id, int32_t param = -1, uint32_t flags = kRefreshStandard) {
        CqdDataControl control;
        control.Prepare(id, -1, param);
        control.SetRequestFlags(flags);
        Table().Fill(state, control);
        return control;
    };
    const CqdDataControl second = filled(10, 1);
    EXPECT_EQ(second.GetDouble(), 2.5);
    // The row shows its value as disabled, although it has a setter and Take accepts new values
    // for it.
    EXPECT_FALSE(second.IsEnabled());
    EXPECT_TRUE(filled(10, 2).IsUnserved()) << "a parameter beyond the buffer is no value of the row";
    EXPECT_TRUE(filled(10, -1).IsUnserved());

    for (int32_t id : {11, 13}) EXPECT_EQ(filled(id).GetInt(), 3) << "every id of a run is served by its row";
    // Limits are sent only when the request flags ask for them. They come from the row's check, so
    // the 1 and 9 read below are the same bounds that a sent value must meet.
    EXPECT_FALSE(filled(11).HasLimits());
    int32_t low = 0, high = 0;
    EXPECT_TRUE(filled(11, -1, kRefreshStandard | kRefreshLimits).GetIntRange(low, high));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 9);

    const CqdDataControl none = filled(14);
    EXPECT_FALSE(none.HasDouble());
    EXPECT_FALSE(none.IsEnabled());
    // The same id is asked again after this change, so the differences come from the state and not
    // from the row.
    state.hasRatio = true;
    const CqdDataControl ratio = filled(14);
    EXPECT_EQ(ratio.GetDouble(), 0.5);
    EXPECT_TRUE(ratio.IsVisible());
    EXPECT_TRUE(ratio.IsEnabled());

    EXPECT_EQ(*filled(16).GetItemText(4), CqdString("four"));
    EXPECT_FALSE(filled(17).IsUnserved()) << "a row without a value still answers";
    EXPECT_TRUE(filled(18).IsUnserved());
}

TEST_F(DataRowsTest, ATableTakesCheckedValuesOnly) {
    State state;
    const struct {
        const char* label;
        CqdDataControl control;
        // The results differ in their cause: kRefused comes from the check, kNotTaken from a
        // missing setter or one that returns false, and kNoRow from an id or a cell number that
        // the table does not cover.
        CqdDataTaken taken;
        // This and the next two fields give the state expected after Take. Unless the value was
        // taken they keep their initial 2.5, 3 and 0.
        double buffer1;
        int32_t count;
        int32_t param;
    } cases[] = {
        {"a value for the second cell",
         Sent(
             10, [](CqdDataControl& c) { c.SetDouble(-4); }, 1),
         CqdDataTaken::kTaken, -4, 3, 0},
        {"a value that is no number",
         Sent(
             10, [](CqdDataControl& c) { c.SetDouble(NAN); }, 1),
         CqdDataTaken::kRefused, 2.5, 3, 0},
        {"a cell beyond the buffer",
         Sent(
             10, [](CqdDataControl& c) { c.SetDouble(1); }, 5),
         CqdDataTaken::kNoRow, 2.5, 3, 0},
        {"a count in the run", Sent(12, [](CqdDataControl& c) { c.SetInt(9); }), CqdDataTaken::kTaken, 2.5, 9, 0},
        {"a count out of range", Sent(12, [](CqdDataControl& c) { c.SetInt(10); }), CqdDataTaken::kRefused, 2.5, 3, 0},
        {"a row without a setter", Sent(14, [](CqdDataControl& c) { c.SetDouble(1); }), CqdDataTaken::kNotTaken, 2.5, 3,
         0},
        {"a parameter the setter takes",
         Sent(
             15, [](CqdDataControl&) {}, 2),
         CqdDataTaken::kTaken, 2.5, 3, 2},
        {"a parameter the setter keeps out",
         Sent(
             15, [](CqdDataControl&) {}, 0),
         CqdDataTaken::kNotTaken, 2.5, 3, 0},
        {"an id of no row", Sent(18, [](CqdDataControl& c) { c.SetInt(1); }), CqdDataTaken::kNoRow, 2.5, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case from the initial state. Otherwise the count of 9 taken in one case
        // would still be there in the next, which expects 3.
        state = State();
        refusals.messages.clear();
        EXPECT_EQ(Table().Take(state, c.control), c.taken);
        EXPECT_EQ(state.buffer[1], c.buffer1);
        EXPECT_EQ(state.count, c.count);
        EXPECT_EQ(state.taken, c.param);
        // Only a failed check tells the user something. A missing row or a setter that declines is
        // visible in the result alone.
        EXPECT_EQ(refusals.messages.size(), c.taken == CqdDataTaken::kRefused ? 1u : 0u);
    }
}

}  // namespace
