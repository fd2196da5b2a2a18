/*
 * Publishes rejected values and checks what the user gets to see: a warning box with the message,
 * then the edit widget focused, put back on the old value and selected. A scripted box stands in
 * for the real one, and it writes to the same log as the widget, so the order of the steps can be
 * compared. Validaters hear of a rejection through the publisher while they live; the tests never
 * call them directly.
 */
#include "toolkit/CqdDataValidater.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdDataServer.h"
#include "core/tests/TestWidgets.h"
#include "toolkit/tests/ScriptedBox.h"

namespace {

constexpr int32_t kFocalId = 6000010;

// An edit-like widget that logs focus, refreshes and selection.
class Edit : public TestWidget {
public:
    explicit Edit(std::vector<std::string>& log) : m_log(log) {}
    bool SetFocus() override {
        m_log.push_back("focus");
        return true;
    }
    void OnValueUpdate() override {
        TestWidget::OnValueUpdate();
        // Read after the base class has taken over the new value; before that call it would log
        // the old one.
        m_log.push_back("shows " + std::to_string(shownValue));
    }
    bool SelectContents() override {
        m_log.push_back("select");
        return true;
    }

private:
    std::vector<std::string>& m_log;
};

// A dialog's validater: it owns the widgets of its map.
class Validater : public CqdDataValidater {
public:
    // Null means that the control belongs to someone else, and the validater then stays silent.
    CqdWidget* FindWidget(int32_t controlId) override {
        auto it = widgets.find(controlId);
        return it == widgets.end() ? nullptr : it->second;
    }
    // Plain pointers to widgets of the fixture; nothing is deleted through them.
    std::map<int32_t, CqdWidget*> widgets;
};

class DataValidaterTest : public ::testing::Test {
protected:
    // Wires the way the old value takes back to the screen: the handler supplies 35 for kFocalId,
    // the data server asks the handler, and the widget server binds the edit to that id as control
    // 1001.
    DataValidaterTest() : edit(log) {
        handler.dataIds = {kFocalId};
        handler.valueBase = 35;  // the kernel's value is 35 (parameter 0)
        dataServer.AttachHandler(&handler);
        widgets.SetDataServer(&dataServer);
        widgets.BindWidget(&edit, 1001, kFocalId, -1, -1, 0);
    }

    void Reject(int32_t controlId, const char* message) {
        CqdDataControl control;
        control.Prepare(kFocalId, controlId, 0);
        CqdDataRejectedNotifier notifier(control);
        notifier.SetMessage(CqdString(message));
        CqdPublisher::Publish(notifier);
        // Publishing runs the subscribers before it returns, so the flag already tells whether one
        // of them dealt with the rejection.
        handled = notifier.IsHandled();
    }

    // Declared before edit, which keeps a reference to it.
    std::vector<std::string> log;
    CqdDataServer dataServer;
    RecordingHandler handler;
    CqdWidgetServer widgets;
    Edit edit;
    scripted::Box box;
    bool handled = false;
};

TEST_F(DataValidaterTest, ShowsTheKernelsTextThenPutsTheUserBackOnTheOldValue) {
    Validater validater;
    validater.widgets = {{1001, &edit}};
    box.onShow = [this] { log.push_back("box"); };
    Reject(1001, "Focal length must be greater than 0.");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()), "Focal length must be greater than 0.");
    EXPECT_EQ(box.shown[0].style, (CqxBoxStyle{CqxBoxIcon::Warning, CqxBoxButtons::Ok, 0}));
    EXPECT_EQ(box.shown[0].helpId, -1);
    // The box comes before the focus moves, and the refresh before the selection, so that the
    // selected text is the restored 35 and not the rejected entry.
    EXPECT_EQ(log, (std::vector<std::string>{"box", "focus", "shows 35", "select"}));
    EXPECT_TRUE(handled);
}

TEST_F(DataValidaterTest, ARejectionIsShownOnceWhateverTheNumberOfOwners) {
    Validater first;
    Validater second;
    // Both validaters find control 1001, so the lookup alone would give two boxes.
    first.widgets = second.widgets = {{1001, &edit}};
    Reject(1001, "once");
    EXPECT_EQ(box.shown.size(), 1u);
}

TEST_F(DataValidaterTest, AControlItDoesNotOwnShowsNothing) {
    Validater validater;
    validater.widgets = {{1001, &edit}};
    Reject(1002, "not ours");
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(handled);
}

TEST_F(DataValidaterTest, OtherNotifiersOfTheTypeAreIgnored) {
    Validater validater;
    // The plain notifier has the type id of a rejection but not its class, so it carries no
    // control or message. Id 0 is in the map so that a failed lookup cannot be what keeps the box
    // away.
    validater.widgets = {{0, &edit}};
    CqdNotifier plain(CqdDataRejectedNotifier::kTypeId, 0);
    CqdPublisher::Publish(plain);
    EXPECT_TRUE(box.shown.empty());
}

}  // namespace
