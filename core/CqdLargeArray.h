// A list of plain values (numbers, pointers) that may grow to millions by appending, such as an
// element's children while a file is read. A std::vector grows by copying into a new block, which
// faults in fresh memory for everything it already holds; from a couple of megabytes on this list
// lives in a mapped block instead, and grows by moving the block's pages, already faulted in, to
// the front of a larger one: no copy, and only pages the list reaches are ever faulted in. It
// offers the part of std::vector's interface those lists use, with the same meaning.
//
//     CqdLargeArray<CxmlElement*> children;
//     children.push_back(child);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/MvLargeBlock.h"

template <typename T>
class CqdLargeArray {
    static_assert(std::is_trivially_copyable_v<T>, "plain values only: they move with their pages");
    static_assert(kMvHugePageBytes % sizeof(T) == 0, "a mapped block holds whole values");

public:
    using value_type = T;

    CqdLargeArray() = default;
    CqdLargeArray(const CqdLargeArray&) = delete;
    CqdLargeArray& operator=(const CqdLargeArray&) = delete;
    CqdLargeArray(CqdLargeArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)),
          m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}
    CqdLargeArray& operator=(CqdLargeArray&& other) noexcept {
        if (this != &other) {
            Free(m_data, m_capacity);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    ~CqdLargeArray() { Free(m_data, m_capacity); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t capacity() const { return m_capacity; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }
    T& back() { return m_data[m_size - 1]; }

    // Throws std::bad_alloc when the list cannot grow; it is unchanged then.
    void push_back(const T& value) {
        const T copy = value;  // value may be an element, which a growth moves
        if (m_size == m_capacity) Grow();
        m_data[m_size++] = copy;
    }
    // Empties the list and keeps the room for the next fill.
    void clear() { m_size = 0; }

private:
    static constexpr std::size_t kFirstCapacity = 16;

    // Bytes from which the storage is a mapped block (its size a multiple of that, too).
    static bool IsMapped(std::size_t capacity) { return capacity * sizeof(T) >= kMvHugePageBytes; }

    static void Free(T* data, std::size_t capacity) noexcept {
        if (!data) return;
        if (IsMapped(capacity))
            MvUnmapBlock(data, capacity * sizeof(T));
        else
            ::operator delete(data);
    }

    void Grow() {
        if (m_capacity > kMaxBytes / sizeof(T) / 2) throw std::bad_alloc();
        std::size_t capacity = m_capacity ? 2 * m_capacity : kFirstCapacity;
        T* grown;
        if (!IsMapped(capacity)) {
            grown = static_cast<T*>(::operator new(capacity * sizeof(T)));
            if (m_size) std::memcpy(static_cast<void*>(grown), m_data, m_size * sizeof(T));
            Free(m_data, m_capacity);
        } else {
            const std::size_t bytes =
                (capacity * sizeof(T) + kMvHugePageBytes - 1) / kMvHugePageBytes * kMvHugePageBytes;
            capacity = bytes / sizeof(T);
            if (IsMapped(m_capacity)) {
                grown = static_cast<T*>(MvMoveBlock(m_data, m_capacity * sizeof(T), bytes));
                if (!grown) throw std::bad_alloc();
            } else {
                grown = static_cast<T*>(MvMapBlock(bytes));
                if (!grown) throw std::bad_alloc();
                if (m_size) std::memcpy(static_cast<void*>(grown), m_data, m_size * sizeof(T));
                Free(m_data, m_capacity);
            }
        }
        m_data = grown;
        m_capacity = capacity;
    }

    // Far beyond any list, far below where a size computation could overflow.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 46;

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
