// Base of everything that receives notifiers. A subscriber subscribes to a (type id, sub id) key,
// or to a type with any sub id, and receives matching notifiers through OnNotify, synchronously in
// the publishing thread. Destroying a subscriber, even inside a delivery, ends its subscriptions
// and cancels every delivery still pending to it.
#pragma once

#include "core/CqdPublisher.h"

class CqdNotifier;

class CqdSubscriber : public CqdPublisher {
public:
    CqdSubscriber() = default;
    // Subscriptions belong to an address: a copy starts without any.
    CqdSubscriber(const CqdSubscriber&) {}
    CqdSubscriber& operator=(const CqdSubscriber&) { return *this; }
    ~CqdSubscriber() override;

    virtual void OnNotify(CqdNotifier& notifier) = 0;

    // Always true; subscribing twice to one key is allowed and is still delivered once.
    bool Subscribe(int typeId, int subId);
    bool SubscribeType(int typeId) { return Subscribe(typeId, -1); }
    bool IsSubscribed(int typeId, int subId) const;
    bool IsSubscribedType(int typeId) const { return IsSubscribed(typeId, -1); }
    // Removes one subscription; on success every pending delivery to this subscriber is cancelled.
    bool Unsubscribe(int typeId, int subId);
    bool UnsubscribeType(int typeId) { return Unsubscribe(typeId, -1); }
    bool UnsubscribeAll();
};
