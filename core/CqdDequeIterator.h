// Walks a double-ended queue of ids, front to back: how the project database hands out the
// ids of a selection. The queue must outlive the iterator and stay unchanged while it is used.
#pragma once

#include <deque>

template <class T>
class CqdDequeIterator {
public:
    using Queue = std::deque<T>;

    explicit CqdDequeIterator(const Queue& queue) : m_queue(&queue), m_position(queue.begin()) {}
    CqdDequeIterator(const CqdDequeIterator&) = default;
    CqdDequeIterator& operator=(const CqdDequeIterator&) = default;
    virtual ~CqdDequeIterator() = default;

    void First() { m_position = m_queue->begin(); }
    void Next() { ++m_position; }
    bool IsDone() const { return m_position == m_queue->end(); }
    int GetCount() const { return static_cast<int>(m_queue->size()); }
    // The element stood on; only while not IsDone.
    const T& GetValue() const { return *m_position; }
    const T& operator*() const { return *m_position; }

    // Moves to the first element equal to the value; stays put when there is none.
    bool Find(const T& value) {
        for (auto it = m_queue->begin(); it != m_queue->end(); ++it) {
            if (*it == value) {
                m_position = it;
                return true;
            }
        }
        return false;
    }

private:
    const Queue* m_queue;
    typename Queue::const_iterator m_position;
};
