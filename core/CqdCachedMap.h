// An id-keyed ordered map that remembers the entry found last, so that looking up the same
// element again (the one just iterated, added or found) costs one comparison instead of a
// tree search. The project database keeps one per element type (T is an element pointer,
// not owned by the map) and a camera is itself one, keyed by frame number.
// Header-only: the core's iterators walk it without linking the project library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

template <class T>
class CqdCachedMap {
public:
    using Map = std::map<int32_t, T>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    CqdCachedMap() : m_cache(m_map.end()) {}

    // A copy has its own entries, so the cache must point into the copy: it follows the key.
    CqdCachedMap(const CqdCachedMap& other) : m_map(other.m_map), m_cache(m_map.end()), m_serial(other.m_serial) {
        if (other.m_cache != other.m_map.end()) m_cache = m_map.find(other.m_cache->first);
    }
    CqdCachedMap& operator=(const CqdCachedMap& other) {
        if (this != &other) {
            m_map = other.m_map;
            m_serial = other.m_serial;
            m_cache = other.m_cache != other.m_map.end() ? m_map.find(other.m_cache->first) : m_map.end();
        }
        return *this;
    }
    virtual ~CqdCachedMap() { Clear(); }

    // Looks an id up; -1 stands for the smallest id. On success the cache holds the entry;
    // on failure the cache stays as it was.
    bool Find(int32_t id) {
        if (m_map.empty()) return false;
        if (id == -1) id = m_map.begin()->first;
        if (m_cache != m_map.end() && m_cache->first == id) return true;
        auto it = m_map.find(id);
        if (it == m_map.end()) return false;
        m_cache = it;
        return true;
    }

    // The value of an id (-1 the smallest), or null, leaving the cache alone: a lookup that other
    // threads may make while one thread finds entries, as long as no one adds or removes any.
    const T* Peek(int32_t id) const {
        if (m_map.empty()) return nullptr;
        auto it = id == -1 ? m_map.begin() : m_map.find(id);
        return it == m_map.end() ? nullptr : &it->second;
    }

    bool HasCached() const { return m_cache != m_map.end(); }
    // The cached entry, or end() when there is none.
    iterator GetCached() { return m_cache; }
    const_iterator GetCached() const { return m_cache; }
    // Points the cache at an entry of this map, or at end() for none.
    void SetCached(iterator it) { m_cache = it; }

    // Inserts the entry when the id is free; an existing entry stays as it is. Either way the
    // result is the entry of that id and whether it was inserted. The cache is not moved.
    std::pair<iterator, bool> Insert(int32_t id, const T& value) { return m_map.emplace(id, value); }

    // Insert-or-assign, then the lookup of the id (with -1 for the first entry), which moves the
    // cache to the entry written.
    void Set(int32_t id, const T& value) {
        m_map[id] = value;
        Find(id);
    }

    // Removes the entry of exactly that id; false when there is none. Removing the cached entry
    // leaves no cached entry.
    bool Erase(int32_t id) {
        auto it = m_map.find(id);
        if (it == m_map.end()) return false;
        if (it == m_cache) m_cache = m_map.end();
        m_map.erase(it);
        return true;
    }

    // Removes every entry (pointees are not deleted: the map owns none of them).
    void Clear() {
        m_map.clear();
        m_cache = m_map.end();
    }

    std::size_t GetCount() const { return m_map.size(); }
    bool IsEmpty() const { return m_map.empty(); }
    bool Contains(int32_t id) const { return m_map.find(id) != m_map.end(); }

    // Walking and exact lookup without touching the cache. Entries may be changed in place,
    // but adding or removing them goes through the operations above so the cache stays valid.
    iterator begin() { return m_map.begin(); }
    iterator end() { return m_map.end(); }
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }
    iterator FindEntry(int32_t id) { return m_map.find(id); }
    const_iterator FindEntry(int32_t id) const { return m_map.find(id); }

    // The serial counter of a registry: the serial most recently handed out or raised to.
    // Frame maps do not use it.
    int32_t GetSerial() const { return m_serial; }
    void SetSerial(int32_t serial) { m_serial = serial; }
    // Counts in unsigned arithmetic: a registry that hands out more than 2^31 serials wraps
    // instead of overflowing (ids only keep the low 24 bits anyway).
    int32_t NextSerial() { return m_serial = static_cast<int32_t>(static_cast<uint32_t>(m_serial) + 1u); }

private:
    Map m_map;
    iterator m_cache;
    int32_t m_serial = 0;
};
