// A vector of plain values (numbers, pointers) that keeps its first N elements inside itself and
// goes to separate storage only beyond them. For the short lists that records hold by the
// million (a mesh vertex's incoming half-edges, a parsed face's corner numbers): inside the
// record they cost no allocation of their own, and records that come from a pool take their
// lists' room from it too. It offers the part of std::vector's interface those lists use, with
// the same meaning; storage beyond N comes from CqdAllocateLarge.
//
//     CqdSmallVector<std::int32_t, 4> corners;  // up to four corners without an allocation
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "core/CqdLargeAllocator.h"

template <typename T, std::size_t N>
class CqdSmallVector {
    static_assert(std::is_trivially_copyable_v<T> && N > 0, "plain values only, and room for at least one");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    CqdSmallVector() = default;
    CqdSmallVector(const CqdSmallVector& other) { *this = other; }
    CqdSmallVector(CqdSmallVector&& other) noexcept { TakeFrom(other); }
    CqdSmallVector& operator=(const CqdSmallVector& other) {
        if (this == &other) return *this;
        if (other.m_size > m_capacity) Reallocate(other.m_size, 0);
        Copy(data(), other.data(), other.m_size);
        m_size = other.m_size;
        return *this;
    }
    CqdSmallVector& operator=(CqdSmallVector&& other) noexcept {
        if (this == &other) return *this;
        FreeStorage();
        TakeFrom(other);
        return *this;
    }
    ~CqdSmallVector() { FreeStorage(); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t capacity() const { return m_capacity; }
    T* data() { return IsInline() ? m_inline : m_heap; }
    const T* data() const { return IsInline() ? m_inline : m_heap; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    T& operator[](std::size_t index) { return data()[index]; }
    const T& operator[](std::size_t index) const { return data()[index]; }

    void reserve(std::size_t count) {
        if (count > m_capacity) Reallocate(count, m_size);
    }
    void push_back(const T& value) {
        const T copy = value;  // value may be an element, which a growth moves
        if (m_size == m_capacity) Reallocate(GrownCapacity(), m_size);
        data()[m_size++] = copy;
    }
    // New elements are value-initialised; a smaller size keeps the room.
    void resize(std::size_t count) {
        reserve(count);
        if (count > m_size) std::fill(data() + m_size, data() + count, T());
        m_size = static_cast<std::uint32_t>(count);
    }
    // Empties the vector and keeps the room for the next fill.
    void clear() { m_size = 0; }
    T* insert(const T* position, const T& value) {
        const auto index = static_cast<std::size_t>(position - data());
        const T copy = value;
        if (m_size == m_capacity) Reallocate(GrownCapacity(), m_size);
        T* at = data() + index;
        std::memmove(static_cast<void*>(at + 1), at, (m_size - index) * sizeof(T));
        *at = copy;
        ++m_size;
        return at;
    }
    T* erase(const T* position) {
        const auto index = static_cast<std::size_t>(position - data());
        T* at = data() + index;
        std::memmove(static_cast<void*>(at), at + 1, (m_size - index - 1) * sizeof(T));
        --m_size;
        return at;
    }

private:
    static constexpr std::size_t kMaxSize = 0x7fffffff;

    bool IsInline() const { return m_capacity == N; }
    std::size_t GrownCapacity() const {
        if (m_size >= kMaxSize) throw std::length_error("CqdSmallVector too long");
        return std::min<std::size_t>(2 * std::size_t{m_capacity}, kMaxSize);
    }
    static void Copy(T* to, const T* from, std::size_t count) {
        if (count) std::memcpy(static_cast<void*>(to), from, count * sizeof(T));
    }
    // Moves the first `keep` elements into fresh storage of `count` (> N) places.
    void Reallocate(std::size_t count, std::size_t keep) {
        if (count > kMaxSize) throw std::length_error("CqdSmallVector too long");
        T* fresh = static_cast<T*>(CqdAllocateLarge(count * sizeof(T)));
        Copy(fresh, data(), keep);
        FreeStorage();
        m_heap = fresh;
        m_capacity = static_cast<std::uint32_t>(count);
    }
    void FreeStorage() noexcept {
        if (!IsInline()) CqdReleaseLarge(m_heap, std::size_t{m_capacity} * sizeof(T));
        m_capacity = N;
    }
    // Leaves other empty with its inside room.
    void TakeFrom(CqdSmallVector& other) noexcept {
        if (other.IsInline()) {
            Copy(m_inline, other.m_inline, other.m_size);
        } else {
            m_heap = other.m_heap;
            m_capacity = other.m_capacity;
            other.m_capacity = N;
        }
        m_size = other.m_size;
        other.m_size = 0;
    }

    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = N;
    union {
        T m_inline[N];
        T* m_heap;
    };
};
