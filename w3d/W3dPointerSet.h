// A small unordered set of object pointers with room for N of them inside the set itself, as the
// progressive-mesh generator keeps them around every vertex, pair and face: most sets stay small,
// so most of them never allocate. Its orders are part of what the generator computes, so they are
// fixed: Insert appends a pointer that is not yet there, Remove moves the last pointer into the
// removed one's place, iteration runs in storage order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

template <class T, uint32_t N>
class W3dPointerSet {
public:
    W3dPointerSet() = default;
    W3dPointerSet(const W3dPointerSet& other) { CopyFrom(other); }
    W3dPointerSet& operator=(const W3dPointerSet& other) {
        if (this != &other) {
            m_size = 0;
            CopyFrom(other);
        }
        return *this;
    }
    ~W3dPointerSet() {
        if (m_data != m_inline) delete[] m_data;
    }

    uint32_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    T* operator[](uint32_t i) const { return m_data[i]; }
    T* const* begin() const { return m_data; }
    T* const* end() const { return m_data + m_size; }

    bool Contains(const T* p) const { return std::find(begin(), end(), p) != end(); }
    void Insert(T* p) {
        if (Contains(p)) return;
        Append(p);
    }
    // For callers that know the pointer is absent.
    void Append(T* p) {
        if (m_size == m_capacity) Grow();
        m_data[m_size++] = p;
    }
    void Remove(const T* p) {
        for (uint32_t i = 0; i < m_size; ++i)
            if (m_data[i] == p) {
                m_data[i] = m_data[--m_size];
                return;
            }
    }
    void Clear() { m_size = 0; }
    // Removes every element of b.
    template <uint32_t M>
    void Subtract(const W3dPointerSet<T, M>& b) {
        for (T* p : b) Remove(p);
    }
    // Inserts every element of b, in b's order.
    template <uint32_t M>
    void Unite(const W3dPointerSet<T, M>& b) {
        for (T* p : b) Insert(p);
    }

private:
    void CopyFrom(const W3dPointerSet& other) {
        while (m_capacity < other.m_size) Grow();
        std::copy(other.begin(), other.end(), m_data);
        m_size = other.m_size;
    }
    // The inline room moves to a heap block of twice its size, which doubles when full.
    void Grow() {
        const uint32_t capacity = m_capacity * 2;
        T** data = new T*[capacity];
        std::copy(m_data, m_data + m_size, data);
        if (m_data != m_inline) delete[] m_data;
        m_data = data;
        m_capacity = capacity;
    }

    T* m_inline[N];
    T** m_data = m_inline;
    uint32_t m_size = 0;
    uint32_t m_capacity = N;
};
