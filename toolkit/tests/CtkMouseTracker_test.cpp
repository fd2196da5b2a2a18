#include "toolkit/CtkMouseTracker.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/CqdDragManager.h"
#include "core/tests/ToolTestPanes.h"

namespace {

// Views that log their pointer steps into one shared log.
class View : public tooltest::FakeView {
public:
    View(std::string name, std::vector<std::string>& log)
        : tooltest::FakeView(0, 0, 100, 100), m_name(std::move(name)), m_log(log) {}
    void OnPointerEnter() override { m_log.push_back("enter " + m_name); }
    void OnPointerStay() override { m_log.push_back("stay " + m_name); }
    void OnPointerLeave() override { m_log.push_back("leave " + m_name); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Windows are plain numbers; some of them hold views.
class Windows : public CtkPointerWindows {
public:
    Handle GetCapture() override { return Id(capture); }
    Handle GetWindowUnderPointer() override { return Id(under); }
    CqdPane* GetView(Handle window) override {
        auto it = views.find(Number(window));
        return it == views.end() ? nullptr : it->second;
    }
    bool IsWindow(Handle window) override { return window != nullptr && !destroyed.count(Number(window)); }

    int capture = 0;
    int under = 0;
    std::map<int, CqdPane*> views;
    std::set<int> destroyed;

private:
    static Handle Id(int number) { return number ? reinterpret_cast<Handle>(static_cast<intptr_t>(number)) : nullptr; }
    static int Number(Handle handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
};

class MouseTrackerTest : public ::testing::Test {
protected:
    MouseTrackerTest() : a("a", log), b("b", log) { windows.views = {{1, &a}, {2, &b}}; }
    std::vector<std::string> Pass(int under, int capture = 0) {
        log.clear();
        windows.under = under;
        windows.capture = capture;
        tracker.Track(windows);
        return log;
    }

    std::vector<std::string> log;
    View a;
    View b;
    Windows windows;
    CtkMouseTracker tracker;
};

using Log = std::vector<std::string>;

TEST_F(MouseTrackerTest, OldViewLeavesBeforeTheNewOneEnters) {
    EXPECT_EQ(Pass(1), (Log{"enter a"}));
    EXPECT_TRUE(a.IsPointerInside());
    EXPECT_EQ(Pass(1), (Log{"stay a"}));
    EXPECT_EQ(Pass(2), (Log{"leave a", "enter b"}));
    EXPECT_FALSE(a.IsPointerInside());
    EXPECT_TRUE(b.IsPointerInside());
    // A window without a view, then none at all.
    EXPECT_EQ(Pass(3), (Log{"leave b"}));
    EXPECT_EQ(Pass(0), Log{});
    EXPECT_EQ(tracker.GetView(), nullptr);
}

TEST_F(MouseTrackerTest, WhileAWindowHoldsTheCaptureOnlyItsViewIsTold) {
    Pass(1);
    // A drag in a: the pointer moves over b, which hears nothing; a hears that it was left.
    EXPECT_EQ(Pass(2, 1), (Log{"leave a"}));
    EXPECT_EQ(Pass(2, 1), Log{});
    // The drag in a goes on over a.
    EXPECT_EQ(Pass(1, 1), (Log{"enter a"}));
    EXPECT_EQ(Pass(1, 1), (Log{"stay a"}));
    // A capture held by some other window silences both.
    EXPECT_EQ(Pass(2, 7), Log{});
    EXPECT_EQ(Pass(2), (Log{"stay b"}));
}

TEST_F(MouseTrackerTest, AClosedWindowsViewIsNotToldToLeave) {
    Pass(1);
    windows.destroyed.insert(1);
    EXPECT_EQ(Pass(2), (Log{"enter b"}));
}

TEST_F(MouseTrackerTest, NothingIsTrackedWhileAnObjectIsDragged) {
    Pass(1);
    CqdDragManager::GetInstance().BeginDrag(std::make_unique<CqdDragObject>());
    EXPECT_EQ(Pass(2), Log{});
    CqdDragManager::GetInstance().EndDrag();
    EXPECT_EQ(Pass(2), (Log{"leave a", "enter b"}));
}

}  // namespace
