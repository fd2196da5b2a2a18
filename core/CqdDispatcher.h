// The one process-wide notification dispatcher behind CqdPublisher and CqdSubscriber. It keeps the
// subscriptions by (type id, sub id) and delivers every publish synchronously: subscribers of the
// exact sub id before those of any sub id, within one key the oldest subscription first, each
// subscriber once per publish. One delivery queue is shared by nested publishes, so a notifier
// published inside OnNotify is delivered before the rest of the outer one. Not thread-safe:
// subscribe, unsubscribe and publish from one thread at a time.
#pragma once

#include <list>
#include <map>
#include <utility>

class CqdNotifier;
class CqdSubscriber;

class CqdDispatcher {
public:
    static CqdDispatcher& GetInstance();

    CqdDispatcher() = default;
    CqdDispatcher(const CqdDispatcher&) = delete;
    CqdDispatcher& operator=(const CqdDispatcher&) = delete;
    virtual ~CqdDispatcher() = default;

    bool Subscribe(CqdSubscriber* subscriber, int typeId, int subId);
    bool Unsubscribe(CqdSubscriber* subscriber, int typeId, int subId);
    bool UnsubscribeAll(CqdSubscriber* subscriber);
    bool IsSubscribed(const CqdSubscriber* subscriber, int typeId, int subId) const;
    bool Publish(CqdNotifier& notifier);

    // Called by a dying subscriber: ends its subscriptions and drops whatever is queued for it.
    void Forget(CqdSubscriber* subscriber);

private:
    void CancelDeliveries(const CqdSubscriber* subscriber);

    // Newest subscription at the front of each list; emptied lists stay.
    std::map<std::pair<int, int>, std::list<CqdSubscriber*>> m_subscriptions;
    std::list<std::pair<CqdSubscriber*, CqdNotifier*>> m_queue;
};
