/*
 * Keeps a doubly linked list whose nodes are reference counted, so a node outlives its removal for
 * as long as an iterator or another removed node holds it. Removing a held node unlinks it and
 * leaves a forwarding link, which Current follows before an iterator steps or serves as an
 * insertion point. The stored pointers are never freed here.
 */
#include "w3d/IFXLinkedList.h"

#include <new>

struct IFXLinkedList::Node {
    uint32_t refs = 1;  // the list's own
    bool valid = true;
    void* pointer = nullptr;
    Node* previous = nullptr;
    Node* next = nullptr;
    Node* successor = nullptr;  // counted; set when removed while held elsewhere

    static void AddRef(Node* n) {
        if (n) ++n->refs;
    }
    // Deleting a node gives up its hold on its successor, so the loop goes on along the chain
    // instead of recursing.
    static void Release(Node* n) {
        while (n && --n->refs == 0) {
            Node* successor = n->successor;
            delete n;
            n = successor;
        }
    }
};

IFXLinkedList::Iterator::Iterator(const Iterator& other) : m_node(other.m_node), m_atEnd(other.m_atEnd) {
    Node::AddRef(m_node);
}

IFXLinkedList::Iterator& IFXLinkedList::Iterator::operator=(const Iterator& other) {
    if (this != &other) {
        StandOn(other.m_node);
        m_atEnd = other.m_atEnd;
    }
    return *this;
}

IFXLinkedList::Iterator::~Iterator() { Node::Release(m_node); }

void IFXLinkedList::Iterator::StandOn(Node* node) {
    Node::AddRef(node);
    Node::Release(m_node);
    m_node = node;
}

void* IFXLinkedList::Iterator::Current() {
    if (m_node && !m_node->valid) {
        // With A, B, C and an iterator on B, removing B forwards it to C; removing C, by then the
        // last, forwards that to A, so the iterator ends on A.
        Node* n = m_node;
        while (n && !n->valid) n = n->successor;
        StandOn(n);
        m_atEnd = false;
    }
    return m_node ? m_node->pointer : nullptr;
}

bool IFXLinkedList::Iterator::Next() {
    // After a removal the step starts from the replacement node, so read Current before Next, or
    // the follower is passed over unseen.
    Current();
    if (!m_node) return false;
    StandOn(m_node->next);
    m_atEnd = m_node == nullptr;
    return m_node != nullptr;
}

bool IFXLinkedList::Iterator::Previous() {
    Current();
    if (!m_node) return false;
    StandOn(m_node->previous);
    // Off the front the flag stays false and Insert puts a new node first; running off the back
    // sets it and Insert appends.
    m_atEnd = false;
    return m_node != nullptr;
}

void IFXLinkedList::ToHead(Iterator& it) const {
    it.StandOn(m_first);
    it.m_atEnd = m_first == nullptr;
}

void IFXLinkedList::ToTail(Iterator& it) const {
    it.StandOn(m_last);
    it.m_atEnd = m_last == nullptr;
}

IFXLinkedList::Node* IFXLinkedList::Insert(bool before, Iterator& at, void* pointer) {
    Node* node = new (std::nothrow) Node;
    if (!node) return nullptr;
    node->pointer = pointer;
    at.Current();
    Node* anchor = at.m_node;
    if (!m_first) {
        m_first = m_last = node;
    } else if (!anchor) {
        if (at.m_atEnd) {
            node->previous = m_last;
            m_last->next = node;
            m_last = node;
        } else {
            node->next = m_first;
            m_first->previous = node;
            m_first = node;
        }
    } else if (before) {
        node->previous = anchor->previous;
        node->next = anchor;
        if (anchor->previous)
            anchor->previous->next = node;
        else
            m_first = node;
        anchor->previous = node;
    } else {
        node->next = anchor->next;
        node->previous = anchor;
        if (anchor->next)
            anchor->next->previous = node;
        else
            m_last = node;
        anchor->next = node;
    }
    ++m_count;
    return node;
}

bool IFXLinkedList::Remove(Node* node) {
    if (!node || !node->valid) return false;
    Node* previous = node->previous;
    Node* next = node->next;
    if (previous)
        previous->next = next;
    else
        m_first = next;
    if (next)
        next->previous = previous;
    else
        m_last = previous;
    --m_count;
    node->valid = false;
    node->previous = node->next = nullptr;
    if (node->refs > 1) {
        // The successor is still in the list at this moment, so forwarding links lead only to
        // nodes removed later and cannot form a cycle.
        node->successor = next ? next : previous;
        Node::AddRef(node->successor);
    }
    Node::Release(node);
    return true;
}

bool IFXLinkedList::Remove(void* pointer) {
    // The search has to stop at the match, since n may already be deleted when Remove returns.
    for (Node* n = m_first; n; n = n->next)
        if (n->pointer == pointer) return Remove(n);
    return false;
}

void IFXLinkedList::RemoveAll() {
    while (m_first) Remove(m_first);
}

void* IFXLinkedList::Get(uint32_t index) const {
    Node* n = m_first;
    for (uint32_t i = 0; n && i < index; ++i) n = n->next;
    return n ? n->pointer : nullptr;
}
