/*
 * Exercises a widget that follows pairs of a data id and a value, and the updates it gets when
 * data changes. UpdateData on the data server makes the recording handler answer for each followed
 * pair, and the answer then reaches the widget through OnDataValue. Handler and widget write to
 * the same log, so the tests check the order of queries and deliveries as well as their content.
 */
#include "core/CqdMultidataWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/CqdDataServer.h"
#include "core/tests/TestWidgets.h"

namespace {

using MultidataWidgetLog = std::vector<std::string>;

constexpr int32_t kWidth = 5000010;
constexpr int32_t kHeight = 5000011;

// A dialog part that follows pairs given per test and logs every value it is handed.
class FollowingWidget : public CqdMultidataWidget {
public:
    FollowingWidget(std::vector<std::pair<int32_t, int32_t>> pairs, MultidataWidgetLog& log)
        : m_pairs(std::move(pairs)), m_log(log) {}

    void BindDataValues() override {
        for (const auto& [id, value] : m_pairs) AddDataValue(id, value);
    }
    // The update control holds the handler's answer for the pair being delivered, so an entry such
    // as "value 5000010/2=21" shows both the pair and what was fetched for it.
    void OnDataValue(int32_t dataId, int32_t value) override {
        m_log.push_back("value " + std::to_string(dataId) + "/" + std::to_string(value) + "=" +
                        std::to_string(GetUpdateControl().GetInt()));
    }

private:
    std::vector<std::pair<int32_t, int32_t>> m_pairs;
    // Held by reference, so the log must outlive the widget.
    MultidataWidgetLog& m_log;
};

class MultidataTest : public ::testing::Test {
protected:
    MultidataTest() {
        handler.dataIds = {kWidth, kHeight};
        // With this base the answers come out as 1 + 10 * value: 0 gives 1, 2 gives 21, 5 gives 51
        // and -1 gives -9. The number logged therefore tells which value was asked for.
        handler.valueBase = 1;
        handler.onGetData = [this](CqdDataControl& c) {
            log.push_back("get " + std::to_string(c.GetDataId()) + "/" + std::to_string(c.GetParam()));
        };
        dataServer.AttachHandler(&handler);
        widgets.SetDataServer(&dataServer);
    }

    // The server receives a raw pointer and the caller keeps ownership, so a test can end the
    // widget early by resetting the result.
    std::unique_ptr<FollowingWidget> Follow(std::vector<std::pair<int32_t, int32_t>> pairs) {
        auto widget = std::make_unique<FollowingWidget>(std::move(pairs), log);
        widgets.AdoptWidget(widget.get());
        widget->BindDataValues();
        return widget;
    }

    // Members are destroyed in reverse order: the widget server goes before the data server it
    // points to, and the log that the handler writes to goes last.
    MultidataWidgetLog log;
    RecordingHandler handler;
    CqdDataServer dataServer;
    CqdWidgetServer widgets;
};

TEST_F(MultidataTest, SeveralValuesOfOneIdGetOneUpdateEachInOrder) {
    // Bound as 5, 0, 2 but delivered as 0, 2, 5: updates follow the value, not the order of
    // binding.
    auto widget = Follow({{kWidth, 5}, {kWidth, 0}, {kWidth, 2}});
    EXPECT_TRUE(widget->HasSeveralValues(kWidth));
    dataServer.UpdateData(kWidth, 31);
    EXPECT_EQ(log, (MultidataWidgetLog{"get 5000010/0", "value 5000010/0=1", "get 5000010/2", "value 5000010/2=21",
                                       "get 5000010/5", "value 5000010/5=51"}));
    // The next change starts again from the first value.
    log.clear();
    widget->RefreshId(kWidth);
    // Three pairs with a query and a delivery each make six entries.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log.front(), "get 5000010/0");
}

TEST_F(MultidataTest, SameValueTwiceIsFollowedOnce) {
    // The repeated pair collapses into one, so the id does not count as having several values and
    // one change causes one query.
    auto widget = Follow({{kWidth, -1}, {kWidth, -1}});
    EXPECT_FALSE(widget->HasSeveralValues(kWidth));
    dataServer.UpdateData(kWidth, 31);
    EXPECT_EQ(log, (MultidataWidgetLog{"get 5000010/-1", "value 5000010/-1=-9"}));
}

TEST_F(MultidataTest, ChangeOfOneIdRefreshesOnlyItsPairs) {
    auto widget = Follow({{kWidth, -1}, {kHeight, 1}, {kHeight, 3}});
    dataServer.UpdateData(kHeight, 31);
    EXPECT_EQ(log, (MultidataWidgetLog{"get 5000011/1", "value 5000011/1=11", "get 5000011/3", "value 5000011/3=31"}));
    log.clear();
    dataServer.UpdateData(kWidth, 31);
    EXPECT_EQ(log, (MultidataWidgetLog{"get 5000010/-1", "value 5000010/-1=-9"}));
    log.clear();
    widget->RefreshAll();
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(MultidataTest, ForgottenIdsNoLongerReachTheWidget) {
    auto widget = Follow({{kWidth, -1}, {kHeight, -1}});
    widget->RemoveDataId(kWidth);
    EXPECT_FALSE(widget->HasDataId(kWidth));
    dataServer.UpdateData(kWidth, 31);
    EXPECT_TRUE(log.empty());

    widget.reset();
    dataServer.UpdateData(kHeight, 31);  // the destroyed widget must not be asked
    EXPECT_TRUE(log.empty());
    // Either no list or an empty one is accepted for an id that nobody follows any more.
    const auto* followers = widgets.GetWidgets(kHeight);
    EXPECT_TRUE(followers == nullptr || followers->empty());
}

TEST_F(MultidataTest, WidgetInAPassWithOtherFollowersGetsEachOfItsValuesOnce) {
    auto both = Follow({{kWidth, 0}, {kWidth, 5}});
    // A log of its own separates this widget's deliveries from those of the other; the handler's
    // queries still go to the fixture's log.
    MultidataWidgetLog otherLog;
    FollowingWidget other({{kWidth, 5}}, otherLog);
    widgets.AdoptWidget(&other);
    other.BindDataValues();
    dataServer.UpdateData(kWidth, 31);
    EXPECT_EQ(std::count(log.begin(), log.end(), "value 5000010/5=51"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "value 5000010/0=1"), 1);
    EXPECT_EQ(otherLog, MultidataWidgetLog{"value 5000010/5=51"});
    // Three deliveries but two queries: the answer for value 5 is fetched once and handed to both
    // widgets.
    EXPECT_EQ(handler.Count("get"), 2);
    widgets.UnbindWidget(&other);
}

}  // namespace
