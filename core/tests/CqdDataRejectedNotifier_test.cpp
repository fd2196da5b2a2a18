/*
 * Checks how a refused value is reported: the notifier fills a text from the message server with
 * the value's name and bounds, and subscribers receive it. In the full path a control goes through
 * SendData to the kernel's SetData, which publishes the refusal instead of storing the value, and
 * the listener reads the message and the origin of the value. The last test covers the status
 * notifier, whose lines are marked one by one. The message server is shared by the whole process,
 * so its texts are registered again around the tests that use them.
 */
#include "core/CqdDataRejectedNotifier.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/CmvDefaultMessages.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessageServer.h"
#include "core/CqdStatusNotifier.h"
#include "core/CqdSubKernel.h"
#include "core/CqdSubscriber.h"

namespace {

// Subscribes to one pair of type and sub id on construction and keeps what the last refusal said.
class Listener : public CqdSubscriber {
public:
    Listener(int typeId, int subId) { Subscribe(typeId, subId); }
    void OnNotify(CqdNotifier& notifier) override {
        // Counted before the cast, so notifiers of other classes count too. The status test relies
        // on that.
        ++received;
        if (auto* rejected = dynamic_cast<CqdDataRejectedNotifier*>(&notifier)) {
            message = rejected->GetMessage();
            dataId = rejected->GetDataId();
            index = rejected->GetIndex();
            param = rejected->GetParam();
            rejected->SetHandled(true);
        }
    }
    int received = 0;
    CqdString message;
    int32_t dataId = 0, index = 0, param = 0;
};

class CqdDataRejectedNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { CmvRegisterDefaultMessages(); }
    // One test overwrites text 1000004 in the shared message server. Registering the defaults
    // again keeps that change from reaching later tests in the same process.
    void TearDown() override { CmvRegisterDefaultMessages(); }
};

TEST_F(CqdDataRejectedNotifierTest, MessagesAreTheBoundTextsFilledIn) {
    using Set = std::function<void(CqdDataRejectedNotifier&)>;
    struct Row {
        const char* name;
        Set set;
        const char* message;
    };
    // Numbers appear in short form, 0.5 and -180 without trailing zeros. The integer and the
    // double variants use different wording, so a mix-up of the two would show in the text.
    const Row rows[] = {
        {"integer minimum", [](auto& n) { n.SetIntMinimumMessage(CqdString("Width"), 1); },
         "Width must be an integer greater or equal to 1."},
        {"double minimum", [](auto& n) { n.SetDoubleMinimumMessage(CqdString("Focal"), 0.5); },
         "Focal must be greater than 0.5."},
        {"integer maximum", [](auto& n) { n.SetIntMaximumMessage(CqdString("Quality"), 100); },
         "Quality cannot be greater than 100."},
        {"double maximum", [](auto& n) { n.SetDoubleMaximumMessage(CqdString("Gamma"), 2.5); },
         "Gamma must be less than 2.5."},
        {"integer range", [](auto& n) { n.SetIntRangeMessage(CqdString("Level"), 1, 10); },
         "Level must be an integer between 1 and 10."},
        {"double range", [](auto& n) { n.SetDoubleRangeMessage(CqdString("Pan"), -180, 180); },
         "Pan must be between -180 and 180."},
        {"boolean", [](auto& n) { n.SetBooleanMessage(CqdString("Grid")); },
         "Grid is a boolean value: must be 0 or 1."},
        {"not lower", [](auto& n) { n.SetNotLowerThanMessage(CqdString("Max"), CqdString("Min")); },
         "Max cannot be lower than Min"},
        {"not greater", [](auto& n) { n.SetNotGreaterThanMessage(CqdString("Min"), CqdString("Max")); },
         "Min cannot be greater than Max"},
        {"not a number", [](auto& n) { n.SetNotANumberMessage(CqdString("Distortion")); },
         "Distortion must be a number."},
        {"own text", [](auto& n) { n.SetMessage(CqdString("No.")); }, "No."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CqdDataRejectedNotifier notifier;
        row.set(notifier);
        EXPECT_EQ(notifier.GetMessage(), row.message);
    }
}

TEST_F(CqdDataRejectedNotifierTest, ATextThatWouldReadOtherArgumentsIsNotUsedAsFormat) {
    // Filling this text would read the two integers as string pointers, which is undefined
    // behaviour. The notifier falls back to the bare name, so the user still learns which value
    // was refused.
    CqdMessageServer::GetInstance().SetMessage(1000004, CqdString("%s: %s to %s"));
    CqdDataRejectedNotifier notifier;
    notifier.SetIntRangeMessage(CqdString("Level"), 1, 10);
    EXPECT_EQ(notifier.GetMessage(), "Level");

    // The placeholders have the same kinds in the same order, so this text is accepted and filled
    // in.
    CqdMessageServer::GetInstance().SetMessage(1000004, CqdString("%s doit etre entre %d et %d."));
    notifier.SetIntRangeMessage(CqdString("Level"), 1, 10);
    EXPECT_EQ(notifier.GetMessage(), "Level doit etre entre 1 et 10.") << "a translation with the same placeholders";
}

// A kernel that rejects negative values of its one data id.
class CheckingKernel : public CqdSubKernel {
public:
    void RegisterIds() override { RegisterIdRanges(0, 1, 7000000, 7000002, 0, 1); }
    void SetData(CqdDataControl& control) override {
        if (control.GetInt() < 0) {
            // Built from the control, the notifier takes over its data id, index and parameter,
            // which tell the dialog which field was refused.
            CqdDataRejectedNotifier rejected(control);
            rejected.SetIntRangeMessage(CqdString("Count"), 0, 9);
            Publish(rejected);
            // Leaves before the assignment, so the earlier value survives a refusal.
            return;
        }
        value = control.GetInt();
    }
    int value = 5;
};

TEST_F(CqdDataRejectedNotifierTest, ARejectedValueComesBackToTheDialogWithItsControl) {
    CqdDataServer server;
    CheckingKernel kernel;
    kernel.Attach(&kernel, &server, nullptr);
    Listener dialog(CqdDataRejectedNotifier::kTypeId, CqdDataRejectedNotifier::kSubId);

    CqdDataControl sent;
    // The index 1042 and the parameter 3 play no part in the kernel's check. They are there to
    // show that they come back unchanged in the notifier.
    sent.Prepare(7000001, 1042, 3);
    sent.SetInt(-4);
    server.SendData(sent);
    EXPECT_EQ(kernel.value, 5) << "a rejected value is not stored";
    EXPECT_EQ(dialog.received, 1);
    EXPECT_EQ(dialog.message, "Count must be an integer between 0 and 9.");
    EXPECT_EQ(dialog.dataId, 7000001);
    EXPECT_EQ(dialog.index, 1042);
    EXPECT_EQ(dialog.param, 3);

    sent.Prepare(7000001, 1042, 3);
    sent.SetInt(4);
    server.SendData(sent);
    EXPECT_EQ(kernel.value, 4);
    // Still 1 after the accepted 4, so storing a value publishes nothing to this dialog.
    EXPECT_EQ(dialog.received, 1);
}

TEST(CqdStatusNotifierTest, OnlyTheLinesSetAreMarked) {
    CqdStatusNotifier status;
    EXPECT_EQ(status.GetTypeId(), 1000005);
    EXPECT_EQ(status.GetSubId(), 1);
    for (int line = 1; line <= 3; ++line) EXPECT_FALSE(status.HasStatus(line));
    EXPECT_FALSE(status.IsCancelDisabled());

    status.SetStatus2(CqdString("Rendering shot 3"));
    status.ClearStatus3();
    EXPECT_FALSE(status.HasStatus(1));
    EXPECT_TRUE(status.HasStatus(2));
    EXPECT_EQ(status.GetStatus(2), "Rendering shot 3");
    EXPECT_TRUE(status.HasStatus(3));
    EXPECT_TRUE(status.GetStatus(3).IsEmpty());
    EXPECT_TRUE(status.SetCancelDisabled(true));

    Listener progressDialog(1000005, 1);
    // Same type but another sub id. Delivery needs both to match, so this listener receives
    // nothing.
    Listener cancelListener(1000005, 0);
    EXPECT_TRUE(CqdPublisher::Publish(status));
    EXPECT_EQ(progressDialog.received, 1);
    EXPECT_EQ(cancelListener.received, 0) << "the progress notifier's subscribers are not disturbed";
}

}  // namespace
