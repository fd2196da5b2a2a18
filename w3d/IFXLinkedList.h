// The kit's doubly linked list of pointers, whose iterators stay usable when the element they
// stand on is removed: a removed node that an iterator still holds keeps a counted link to the
// node that followed it (or preceded it, when it was the last), and the iterator moves on along
// those links to the first node still in the list.
#pragma once

#include <cstdint>

class IFXLinkedList {
public:
    struct Node;

    class Iterator {
    public:
        Iterator() = default;
        Iterator(const Iterator& other);
        Iterator& operator=(const Iterator& other);
        ~Iterator();

        // The pointer of the node the iterator stands on, after moving past removed nodes; null
        // when it stands on none.
        void* Current();
        // Step along the list; false (and no node) past either end.
        bool Next();
        bool Previous();
        bool IsAtEnd() const { return m_atEnd; }

    private:
        friend class IFXLinkedList;
        void StandOn(Node* node);

        Node* m_node = nullptr;
        bool m_atEnd = false;
    };

    IFXLinkedList() = default;
    IFXLinkedList(const IFXLinkedList&) = delete;
    IFXLinkedList& operator=(const IFXLinkedList&) = delete;
    ~IFXLinkedList() { RemoveAll(); }

    // Places the iterator on the first or the last node (at the end when the list is empty).
    void ToHead(Iterator& it) const;
    void ToTail(Iterator& it) const;

    // Stores the pointer in a new node before or after the iterator's node; with no node under
    // the iterator, at the end when the iterator is at the end, else at the front. Returns the
    // node, or null when memory is exhausted.
    Node* Insert(bool before, Iterator& at, void* pointer);
    bool Remove(Node* node);
    // Removes the first node holding the pointer.
    bool Remove(void* pointer);
    void RemoveAll();
    // The pointer at a position from the front; null past the end.
    void* Get(uint32_t index) const;
    uint32_t GetCount() const { return m_count; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    uint32_t m_count = 0;
};
