// Base of everything that publishes notifiers. Publishing needs no state, so Publish is static
// and may be called without an instance; delivery is synchronous and complete on return.
#pragma once

class CqdNotifier;

class CqdPublisher {
public:
    virtual ~CqdPublisher() = default;

    // False, with no delivery, when the notifier's type id is -1; otherwise true once every
    // subscriber of its type has received it, also when there was none.
    static bool Publish(CqdNotifier& notifier);
};
