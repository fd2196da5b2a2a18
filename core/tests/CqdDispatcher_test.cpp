/*
 * Pins down which subscribers a published notifier reaches and in what order. Subscriptions are
 * keyed by type id and sub id, where a subscribed sub id of -1 means any. Recorders append their
 * deliveries to a shared log that the tests compare with the expected sequence. The Reentrance
 * fixture publishes, unsubscribes and destroys subscribers from inside OnNotify to show which
 * pending deliveries survive. The last test sends a message prompt along the same route and reads
 * the answer a subscriber wrote into it.
 */
#include "core/CqdDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdNotifier.h"
#include "core/CqdSubscriber.h"

namespace {

constexpr int T = 7100;  // type ids of these tests; nothing else in the process uses them
constexpr int U = 7200;

// Records every delivery as "name:type/sub" in a log shared by the subscribers of one test.
class Recorder : public CqdSubscriber {
public:
    // The log is held by reference and must outlive the recorder.
    Recorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void OnNotify(CqdNotifier& n) override {
        m_log.push_back(m_name + ":" + std::to_string(n.GetTypeId()) + "/" + std::to_string(n.GetSubId()));
        // The entry is logged first, so deliveries that the hook starts appear after it. The hook
        // may destroy this recorder, so no member may be used once it has run.
        if (onNotify) onNotify(n);
    }
    std::function<void(CqdNotifier&)> onNotify;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

std::string Joined(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
}

TEST(CqdDispatcher, TypeMinusOneReachesNobody) {
    std::vector<std::string> log;
    Recorder a("A", log);
    a.SubscribeType(-1);
    a.Subscribe(-1, -1);
    CqdNotifier none;
    // Publish refuses a default notifier, but returns true for a valid type that nobody listens
    // to, so its result does not tell whether anyone received the notifier.
    EXPECT_FALSE(CqdPublisher::Publish(none));
    CqdNotifier unheard(T + 99, 0);
    EXPECT_TRUE(CqdPublisher::Publish(unheard));
    EXPECT_TRUE(log.empty());
}

TEST(CqdDispatcher, RoutesByTypeAndSubIdOncePerPublish) {
    struct Sub {
        int type, sub;
    };
    struct Case {
        const char* name;
        std::vector<Sub> subscriptions;
        int publishedSub;
        size_t received;
    };
    // The wildcard works on the subscribing side alone: publishing 6 reaches (T, -1), while
    // publishing -1 does not reach (T, 5). Matching through two keys, or twice through one, still
    // gives a single delivery.
    const Case cases[] = {
        {"any and 5 get 5 once", {{T, -1}, {T, 5}}, 5, 1},
        {"any and 5 get 6 once", {{T, -1}, {T, 5}}, 6, 1},
        {"any and 5 get any once", {{T, -1}, {T, 5}}, -1, 1},
        {"only 5 does not get 6", {{T, 5}}, 6, 0},
        {"only 5 does not get any", {{T, 5}}, -1, 0},
        {"twice on one key gets it once", {{T, 5}, {T, 5}}, 5, 1},
        {"other type", {{U, -1}}, 5, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        // Log and recorder are new for each row, so no subscription carries over to the next one.
        Recorder a("A", log);
        for (const Sub& s : c.subscriptions) EXPECT_TRUE(a.Subscribe(s.type, s.sub));
        CqdNotifier n(T, c.publishedSub);
        EXPECT_TRUE(CqdPublisher::Publish(n)) << c.name;
        EXPECT_EQ(log.size(), c.received) << c.name;
    }
}

TEST(CqdDispatcher, DeliveryOrder) {
    struct Sub {
        int recorder;  // index into A, B, C
        int sub;
    };
    struct Case {
        const char* name;
        std::vector<Sub> subscriptions;  // in the order they are made
        int publishedSub;
        const char* order;
    };
    // Subscribers of the exact key come first, oldest subscription first, then those of any sub id
    // that are not yet listed. In the fourth row the exact pass gives A and B, and the second pass
    // adds just C, since A has its place. In the last row B took key 5 before A did, so B leads
    // although A's subscription to any sub id is older than its exact one.
    const Case cases[] = {
        {"same key: oldest first", {{0, 5}, {1, 5}, {2, 5}}, 5, "A B C"},
        {"exact sub id before any sub id", {{0, -1}, {1, 5}}, 5, "B A"},
        {"any sub id only", {{0, -1}, {1, -1}}, 5, "A B"},
        {"found in both passes takes its exact-key place", {{0, -1}, {0, 5}, {1, 5}, {2, -1}}, 5, "A B C"},
        {"newer exact subscriber, older on both", {{1, 5}, {0, -1}, {0, 5}}, 5, "B A"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Recorder r[3] = {{"A", log}, {"B", log}, {"C", log}};
        for (const Sub& s : c.subscriptions) r[s.recorder].Subscribe(T, s.sub);
        CqdNotifier n(T, c.publishedSub);
        CqdPublisher::Publish(n);
        std::string names;
        // Keeps the first letter of each entry, which is enough because the recorders have
        // one-letter names: "B:7100/5" becomes "B".
        for (const auto& e : log) names += (names.empty() ? "" : " ") + e.substr(0, 1);
        EXPECT_EQ(names, c.order) << c.name;
    }
}

// Three subscribers A, B, C on (T, any), delivered in that order.
class Reentrance : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& r : rec) r->SubscribeType(T);
    }
    void PublishT() {
        CqdNotifier n(T, 0);
        CqdPublisher::Publish(n);
    }
    // Declared before the recorders so that it is built before them and destroyed after them; they
    // hold a reference to it.
    std::vector<std::string> log;
    // Held by pointer so that a test can destroy one recorder in the middle of a delivery. After
    // such a reset the matching accessor below must not be called, since it dereferences the
    // pointer.
    std::unique_ptr<Recorder> rec[3] = {std::make_unique<Recorder>("A", log), std::make_unique<Recorder>("B", log),
                                        std::make_unique<Recorder>("C", log)};
    Recorder& A() { return *rec[0]; }
    Recorder& B() { return *rec[1]; }
    Recorder& C() { return *rec[2]; }
};

TEST_F(Reentrance, NestedPublishIsDeliveredBeforeRestOfOuter) {
    B().SubscribeType(U);
    C().SubscribeType(U);
    A().onNotify = [](CqdNotifier& n) {
        if (n.GetTypeId() != T) return;
        CqdNotifier inner(U, 1);
        EXPECT_TRUE(CqdPublisher::Publish(inner));
    };
    PublishT();
    // A logs T and its hook publishes U, which B and C receive before that inner Publish returns;
    // then the outer delivery goes on to B and C.
    EXPECT_EQ(Joined(log), "A:7100/0 B:7200/1 C:7200/1 B:7100/0 C:7100/0");
}

TEST_F(Reentrance, UnsubscribingOtherCancelsItsPendingDelivery) {
    // A is served first, while C is still waiting, so the unsubscription has to act on a delivery
    // already in progress.
    A().onNotify = [this](CqdNotifier&) { EXPECT_TRUE(C().UnsubscribeType(T)); };
    PublishT();
    EXPECT_EQ(Joined(log), "A:7100/0 B:7100/0");
}

TEST_F(Reentrance, UnsubscribingInsideNestedDeliveryCancelsOuterDelivery) {
    B().SubscribeType(U);
    A().onNotify = [](CqdNotifier& n) {
        if (n.GetTypeId() != T) return;
        CqdNotifier inner(U, 0);
        CqdPublisher::Publish(inner);
    };
    B().onNotify = [this](CqdNotifier& n) {
        if (n.GetTypeId() == U) {
            // Giving up U also drops the T delivery queued for B: cancelling goes by subscriber,
            // not by key.
            EXPECT_TRUE(B().UnsubscribeType(U));
        }
    };
    PublishT();
    // B still subscribes to T, but its queued delivery of the outer notifier was cancelled.
    EXPECT_EQ(Joined(log), "A:7100/0 B:7200/0 C:7100/0");
    EXPECT_TRUE(B().IsSubscribedType(T));
}

TEST_F(Reentrance, SubscriberDestroyedDuringDeliveryReceivesNothingMore) {
    // B is next in line when A's hook deletes it, so the dispatcher must have let go of its
    // pointer by the time A returns.
    A().onNotify = [this](CqdNotifier&) { rec[1].reset(); };
    PublishT();
    EXPECT_EQ(Joined(log), "A:7100/0 C:7100/0");
}

TEST_F(Reentrance, SubscriberDestroyingItselfDuringDelivery) {
    B().SubscribeType(U);
    // B goes away while its own OnNotify is on the stack. Neither the inner publish nor the outer
    // one, where B is still queued, may touch it afterwards.
    B().onNotify = [this](CqdNotifier& n) {
        if (n.GetTypeId() == U) rec[1].reset();
    };
    A().onNotify = [](CqdNotifier& n) {
        CqdNotifier inner(U, 0);
        if (n.GetTypeId() == T) CqdPublisher::Publish(inner);
    };
    PublishT();
    EXPECT_EQ(Joined(log), "A:7100/0 B:7200/0 C:7100/0");
}

TEST_F(Reentrance, SubscribingDuringDeliveryOnlyAffectsLaterPublishes) {
    Recorder late("D", log);
    // The receivers are settled before the first delivery, so D, added by the first of them, has
    // to wait for the next publish.
    A().onNotify = [&late](CqdNotifier&) { late.SubscribeType(T); };
    PublishT();
    EXPECT_EQ(Joined(log), "A:7100/0 B:7100/0 C:7100/0");
    log.clear();
    // Left in place, the hook would subscribe D again during the second publish.
    A().onNotify = nullptr;
    PublishT();
    EXPECT_EQ(Joined(log), "A:7100/0 B:7100/0 C:7100/0 D:7100/0");
}

TEST_F(Reentrance, FailedUnsubscribeLeavesPendingDeliveriesAlone) {
    A().onNotify = [this](CqdNotifier&) {
        // Pending deliveries are cancelled by an unsubscribe that removed something. These two
        // return false and so must leave C in the queue.
        EXPECT_FALSE(C().Unsubscribe(T, 12345));  // key never subscribed
        EXPECT_FALSE(C().Unsubscribe(U, -1));     // key may exist, C is not in it
    };
    PublishT();
    EXPECT_EQ(Joined(log), "A:7100/0 B:7100/0 C:7100/0");
}

TEST(CqdDispatcher, SubscriptionBookkeeping) {
    std::vector<std::string> log;
    Recorder a("A", log);
    EXPECT_FALSE(a.IsSubscribed(T, 3));
    // The result tells whether there was anything to remove, so it is false for a recorder without
    // subscriptions.
    EXPECT_FALSE(a.UnsubscribeAll());
    a.Subscribe(T, 3);
    a.Subscribe(T, 3);
    a.SubscribeType(U);
    EXPECT_TRUE(a.IsSubscribed(T, 3));
    // IsSubscribedType asks about the key (T, -1) alone; a subscription to (T, 3) does not count.
    EXPECT_FALSE(a.IsSubscribedType(T));
    EXPECT_TRUE(a.Unsubscribe(T, 3));  // removes one of the two
    EXPECT_TRUE(a.IsSubscribed(T, 3));
    // Repeated subscriptions are counted, so one (T, 3) is still left here; this call removes it
    // together with the one on U.
    EXPECT_TRUE(a.UnsubscribeAll());
    EXPECT_FALSE(a.IsSubscribed(T, 3));
    EXPECT_FALSE(a.IsSubscribedType(U));
    EXPECT_FALSE(a.UnsubscribeType(U));

    Recorder copy(a);  // a copy holds no subscription of its original
    a.SubscribeType(T);
    EXPECT_FALSE(copy.IsSubscribedType(T));
}

class Presenter : public CqdSubscriber {
public:
    explicit Presenter(int answer) : m_answer(answer) { SubscribeType(CqdMessagePromptNotifier::TypeId); }
    void OnNotify(CqdNotifier& n) override {
        // The cast relies on the constructor subscribing to this one type id. A Presenter
        // subscribed to another type would cast a notifier of the wrong class.
        auto& prompt = static_cast<CqdMessagePromptNotifier&>(n);
        shown = prompt.GetText();
        prompt.SetAnswer(m_answer);
    }
    CqdString shown;

private:
    int m_answer;
};

TEST(CqdMessagePromptNotifier, AnswerIsPresetOrWrittenByPresenter) {
    CqdMessagePromptNotifier unanswered;
    // Literal numbers, here and for the answer 4 below, make the test fail if the value behind a
    // name changes.
    EXPECT_EQ(unanswered.GetTypeId(), 1000003);
    EXPECT_EQ(unanswered.GetSubId(), 0);
    EXPECT_EQ(unanswered.GetIcon(), CqdMessagePromptNotifier::IconInformation);
    EXPECT_EQ(unanswered.GetButtons(), CqdMessagePromptNotifier::ButtonsOk);
    EXPECT_TRUE(CqdPublisher::Publish(unanswered));
    EXPECT_EQ(unanswered.GetAnswer(), CqdMessagePromptNotifier::AnswerOk);

    // Created after the first publish, so that prompt had no presenter and kept its preset answer.
    Presenter presenter(CqdMessagePromptNotifier::AnswerNo);
    CqdMessagePromptNotifier question;
    question.SetText("Overwrite?");
    question.SetIcon(CqdMessagePromptNotifier::IconQuestion);
    question.SetButtons(CqdMessagePromptNotifier::ButtonsYesNo);
    CqdPublisher::Publish(question);
    // Delivery happens inside Publish, so the answer can be read as soon as it returns.
    EXPECT_EQ(question.GetAnswer(), 4);
    EXPECT_EQ(presenter.shown, "Overwrite?");
}

}  // namespace
