/*
 * Hands the notifier to the dispatcher instance and returns its result.
 */
#include "core/CqdPublisher.h"

#include "core/CqdDispatcher.h"

bool CqdPublisher::Publish(CqdNotifier& notifier) { return CqdDispatcher::GetInstance().Publish(notifier); }
