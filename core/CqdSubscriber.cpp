/*
 * Passes every subscription call to the one dispatcher, which is given this object's address as
 * the subscriber.
 */
#include "core/CqdSubscriber.h"

#include "core/CqdDispatcher.h"

// The dispatcher must drop the address before the object is gone.
CqdSubscriber::~CqdSubscriber() { CqdDispatcher::GetInstance().Forget(this); }

bool CqdSubscriber::Subscribe(int typeId, int subId) {
    return CqdDispatcher::GetInstance().Subscribe(this, typeId, subId);
}

bool CqdSubscriber::IsSubscribed(int typeId, int subId) const {
    return CqdDispatcher::GetInstance().IsSubscribed(this, typeId, subId);
}

bool CqdSubscriber::Unsubscribe(int typeId, int subId) {
    return CqdDispatcher::GetInstance().Unsubscribe(this, typeId, subId);
}

bool CqdSubscriber::UnsubscribeAll() { return CqdDispatcher::GetInstance().UnsubscribeAll(this); }
