// A growable array with an iteration cursor: the list type of the scene and mesh classes (a
// mesh's vertices, a vertex's incoming half-edges, a face's material ids) and of the shot lists
// that scene textures keep. It never owns what pointer elements point to: destroying or clearing
// a collection frees only its own storage. The cursor is part of the value (copies copy it), and
// a scan moves it:
//
//     for (list.First(); list.IsValid(); list.Next()) Use(list.Current());
//
// Storage is the array under it; lists that are short and held by the million (a vertex's
// incoming half-edges) use one with room inside (CqdSmallVector) and save an allocation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/CqdLargeAllocator.h"

template <typename T, typename Storage = std::vector<T, CqdLargeAllocator<T>>>
class CqdCollection {
public:
    CqdCollection() = default;
    CqdCollection(const CqdCollection&) = default;
    CqdCollection(CqdCollection&&) noexcept = default;
    CqdCollection& operator=(const CqdCollection&) = default;
    CqdCollection& operator=(CqdCollection&&) noexcept = default;
    virtual ~CqdCollection() = default;

    // Cursor movement. Next stops at the count and Prev at -1, so a scan past either end stays
    // invalid instead of wrapping.
    void First() { m_cursor = 0; }
    void Next() {
        if (m_cursor != Count()) ++m_cursor;
    }
    void Prev() {
        if (m_cursor >= 0) --m_cursor;
    }
    void Last() { m_cursor = Count() - 1; }
    bool IsValid() const { return m_cursor >= 0 && m_cursor < Count(); }
    // The element at the cursor; only while IsValid.
    const T& Current() const { return m_items[static_cast<std::size_t>(m_cursor)]; }
    T& Current() { return m_items[static_cast<std::size_t>(m_cursor)]; }
    std::int32_t GetCursor() const { return m_cursor; }
    void SetCursor(std::int32_t cursor) { m_cursor = cursor; }

    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // No elements and the cursor at 0; the storage is kept for the next fill.
    void Clear() {
        m_items.clear();
        m_cursor = 0;
    }
    void Append(const T& item) { m_items.push_back(item); }
    void Append(T&& item) { m_items.push_back(std::move(item)); }
    void Reserve(std::int32_t count) {
        if (count > 0) m_items.reserve(static_cast<std::size_t>(count));
    }

    // Direct access by position (0 <= index < Count), without touching the cursor.
    const T& GetAt(std::int32_t index) const { return m_items[static_cast<std::size_t>(index)]; }
    T& GetAt(std::int32_t index) { return m_items[static_cast<std::size_t>(index)]; }
    // Puts item at index (0 <= index <= Count); later elements move down one place.
    void InsertAt(std::int32_t index, const T& item) { m_items.insert(m_items.begin() + index, item); }
    // Removes the element at index; later elements move up one place.
    void RemoveAt(std::int32_t index) { m_items.erase(m_items.begin() + index); }
    // Position of the first element equal to item, or -1; the cursor is not moved.
    std::int32_t Find(const T& item) const {
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == item) return static_cast<std::int32_t>(i);
        return -1;
    }
    bool Contains(const T& item) const { return Find(item) >= 0; }

    // Range access for code that does not need the cursor semantics.
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }

private:
    // A mesh's lists run to millions of entries.
    Storage m_items;
    std::int32_t m_cursor = 0;
};
