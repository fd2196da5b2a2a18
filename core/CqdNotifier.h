// Base of every notifier: the message object a publisher builds, usually on its own stack, and
// hands to CqdPublisher::Publish. It carries a type id and a sub id by which subscribers choose
// what they receive; subscribers may write answers into it, which the publisher reads afterwards.
#pragma once

class CqdNotifier {
public:
    // Type id -1 is "no type": such a notifier reaches nobody.
    static constexpr int NoType = -1;
    // Sub id -1 is "no particular sub id"; subscribing with it means "any sub id".
    static constexpr int AnySubId = -1;

    CqdNotifier() = default;
    CqdNotifier(int typeId, int subId) : m_typeId(typeId), m_subId(subId) {}
    virtual ~CqdNotifier() = default;

    int GetTypeId() const { return m_typeId; }
    int GetSubId() const { return m_subId; }
    void SetTypeId(int typeId) { m_typeId = typeId; }
    void SetSubId(int subId) { m_subId = subId; }

private:
    int m_typeId = NoType;
    int m_subId = AnySubId;
};
