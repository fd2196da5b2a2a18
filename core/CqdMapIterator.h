// Walks an id-keyed map of elements in ascending id order: a registry of the project database
// (CqdCachedMap), whose lookup cache it keeps on the entry it stands on so that looking up the
// current element right after a step costs no search, or a plain map such as a stitch's shots.
// The map must outlive the iterator and must not gain or lose entries while it is walked.
#pragma once

#include <cstdint>
#include <map>

#include "core/CqdCachedMap.h"

template <class T>
class CqdMapIterator {
public:
    using CachedMap = CqdCachedMap<T>;
    using PlainMap = std::map<int32_t, T>;

    // An empty iterator: done at once, 0 entries.
    CqdMapIterator() = default;
    explicit CqdMapIterator(CachedMap* map) : m_cached(map) { First(); }
    explicit CqdMapIterator(PlainMap* map) : m_plain(map) { First(); }
    CqdMapIterator(const CqdMapIterator&) = default;
    CqdMapIterator& operator=(const CqdMapIterator&) = default;
    virtual ~CqdMapIterator() = default;

    void First() {
        if (m_cached) {
            m_current = m_cached->begin();
            RefreshCache();
        } else if (m_plain) {
            m_current = m_plain->begin();
        }
    }
    // Not to be called once IsDone.
    void Next() {
        ++m_current;
        RefreshCache();
    }
    bool IsDone() const {
        if (m_cached) return m_current == m_cached->end();
        if (m_plain) return m_current == m_plain->end();
        return true;
    }
    int GetCount() const {
        if (m_cached) return static_cast<int>(m_cached->GetCount());
        if (m_plain) return static_cast<int>(m_plain->size());
        return 0;
    }
    // Only while not IsDone.
    int32_t GetKey() const { return m_current->first; }
    T& GetValue() const { return m_current->second; }

    // Moves to the entry of exactly that id, or to the end when there is none.
    bool Find(int32_t id) {
        if (m_cached) {
            m_current = m_cached->FindEntry(id);
            RefreshCache();
            return m_current != m_cached->end();
        }
        if (m_plain) {
            m_current = m_plain->find(id);
            return m_current != m_plain->end();
        }
        return false;
    }

    // Moves to the first entry holding exactly this element; stays put when there is none.
    bool FindValue(const T& value) {
        if (m_cached == nullptr && m_plain == nullptr) return false;
        const Iterator end = m_cached ? m_cached->end() : m_plain->end();
        for (Iterator it = m_cached ? m_cached->begin() : m_plain->begin(); it != end; ++it) {
            if (m_cached) m_cached->Find(it->first);
            if (it->second == value) {
                m_current = it;
                return true;
            }
        }
        return false;
    }

private:
    using Iterator = typename PlainMap::iterator;

    void RefreshCache() {
        if (m_cached && m_current != m_cached->end()) m_cached->Find(m_current->first);
    }

    CachedMap* m_cached = nullptr;
    PlainMap* m_plain = nullptr;
    Iterator m_current{};
};
