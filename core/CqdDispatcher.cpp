#include "core/CqdDispatcher.h"

#include <algorithm>
#include <set>

#include "core/CqdNotifier.h"
#include "core/CqdSubscriber.h"

CqdDispatcher& CqdDispatcher::GetInstance() {
    // Never destroyed: subscribers with static storage may unsubscribe during process exit,
    // after any static dispatcher would already be gone.
    static CqdDispatcher* instance = new CqdDispatcher;
    return *instance;
}

bool CqdDispatcher::Subscribe(CqdSubscriber* subscriber, int typeId, int subId) {
    m_subscriptions[{typeId, subId}].push_front(subscriber);
    return true;
}

bool CqdDispatcher::Unsubscribe(CqdSubscriber* subscriber, int typeId, int subId) {
    const auto key = m_subscriptions.find({typeId, subId});
    if (key == m_subscriptions.end()) return false;
    auto& list = key->second;
    const auto it = std::find(list.begin(), list.end(), subscriber);
    if (it == list.end()) return false;
    list.erase(it);
    CancelDeliveries(subscriber);
    return true;
}

bool CqdDispatcher::UnsubscribeAll(CqdSubscriber* subscriber) {
    size_t removed = 0;
    for (auto& [key, list] : m_subscriptions) removed += list.remove(subscriber);
    if (removed == 0) return false;
    CancelDeliveries(subscriber);
    return true;
}

bool CqdDispatcher::IsSubscribed(const CqdSubscriber* subscriber, int typeId, int subId) const {
    const auto key = m_subscriptions.find({typeId, subId});
    if (key == m_subscriptions.end()) return false;
    return std::find(key->second.begin(), key->second.end(), subscriber) != key->second.end();
}

void CqdDispatcher::Forget(CqdSubscriber* subscriber) {
    UnsubscribeAll(subscriber);
    CancelDeliveries(subscriber);
}

void CqdDispatcher::CancelDeliveries(const CqdSubscriber* subscriber) {
    m_queue.remove_if([subscriber](const auto& pair) { return pair.first == subscriber; });
}

bool CqdDispatcher::Publish(CqdNotifier& notifier) {
    const int typeId = notifier.GetTypeId();
    if (typeId == CqdNotifier::NoType) return false;

    // Collect the any-sub-id key first and the exact key second, each pair going to the queue's
    // front: delivery then runs exact key before any key, and oldest subscription first within a
    // key. A subscriber met again moves to its later place, so it is delivered once.
    std::set<CqdSubscriber*> collected;
    for (const int subId : {CqdNotifier::AnySubId, notifier.GetSubId()}) {
        const auto key = m_subscriptions.find({typeId, subId});
        if (key == m_subscriptions.end()) continue;
        for (CqdSubscriber* subscriber : key->second) {
            if (collected.count(subscriber)) {
                const auto old = std::find(m_queue.begin(), m_queue.end(), std::make_pair(subscriber, &notifier));
                if (old != m_queue.end()) m_queue.erase(old);
            }
            m_queue.emplace_front(subscriber, &notifier);
            collected.insert(subscriber);
        }
    }
    // The queue is shared with publishes further up the stack: whoever runs drains it all, so
    // every queued notifier is delivered while its publisher is still waiting.
    while (!m_queue.empty()) {
        const auto [subscriber, target] = m_queue.front();
        m_queue.pop_front();
        subscriber->OnNotify(*target);
    }
    return true;
}
