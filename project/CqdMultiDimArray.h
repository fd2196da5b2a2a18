// A store of values under N integer keys, kept sorted in N orders at once so that, for any N - 1
// fixed keys, the values carrying them can be walked in the order of the remaining key. Order d
// sorts by the key tuple (k[d+1], ..., k[d+N-1], k[d]) (indices mod N), compared as signed 32-bit
// integers; the values array follows order 0. Each order keeps, per position, the value's key d
// and a link to the same value's position in order d + 1, so one value's N keys are read by
// following the links round.
//
// Add appends in O(1) without sorting (a file reader adds everything, then sorts once); every
// keyed operation sorts first when needed, then searches by bisection. Values with equal keys
// (only Add can make them) keep the order in which they were added in every order, and keyed
// operations find the first of them. Storage grows by a step of 200 values (by half its size when
// that is more) and shrinks in steps of 200, so that single inserts and removals rarely
// reallocate and bulk adds stay linear. No lock of its own.
//
//     CqdMultiDimArray<CqdMarker> a;   const int32_t k[4] = {4, 0, shot, id};
//     a.Add(marker, k);   a.Sort();   for (auto c = a.GetCursorFree(3, k); c.IsValid(); c.Next()) ...
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

template <typename T>
class CqdMultiDimArray;

// A walk over the values that share every key but one (the free key), in ascending order of the
// free key from the one it was opened with. It reads the array it was opened on, which must not
// change while the cursor is used.
template <typename T>
class CqdMultiDimCursor {
public:
    // False once the walk has passed the last value with the fixed keys.
    bool IsValid() const;
    // The current value; a default value once the walk is over or when it found nothing.
    const T& GetValue() const {
        static const T kNone{};
        return IsValid() ? *m_value : kNone;
    }
    // Key d of the current value; 0 for d outside 0 .. N - 1 and once the walk is over.
    int32_t GetKey(int d) const;
    void Next();
    // Recomputes the positions in the other orders from the free order's position.
    void Sync();

private:
    friend class CqdMultiDimArray<T>;

    const CqdMultiDimArray<T>* m_array = nullptr;
    const T* m_value = nullptr;
    std::vector<int32_t> m_fixed;
    std::vector<int32_t> m_positions;
    int m_n = 0;
    int m_free = 0;
    bool m_valid = false;
};

template <typename T>
class CqdMultiDimArray {
public:
    static constexpr int kMaxDimensions = 4;
    static constexpr int32_t kInitialCapacity = 300;
    static constexpr int32_t kGrowthStep = 200;

    // Empty, with room for kInitialCapacity values; throws std::bad_alloc when that cannot be had.
    // 1 to kMaxDimensions keys.
    explicit CqdMultiDimArray(int dimensions = 4);
    // Deep copies of storage, keys, links, the sorted flag and the growth step.
    CqdMultiDimArray(const CqdMultiDimArray&) = default;
    CqdMultiDimArray& operator=(const CqdMultiDimArray&) = default;
    CqdMultiDimArray(CqdMultiDimArray&&) noexcept = default;
    CqdMultiDimArray& operator=(CqdMultiDimArray&&) noexcept = default;
    virtual ~CqdMultiDimArray() = default;

    // Keys are always N values k0 ... k(N-1).

    // Removes the value stored under exactly these keys; false when there is none.
    virtual bool Remove(const int32_t* keys);
    // Removes every value whose keys other than f equal the given ones and whose key f is at
    // least keys[f]; the count removed.
    virtual int32_t RemoveAll(int f, const int32_t* keys);
    // The same, with key f also at most upper.
    virtual int32_t RemoveRange(int f, const int32_t* keys, int32_t upper);
    // No values; storage and capacity stay.
    virtual void Clear();
    // Overwrites the value of these keys, or inserts it at its sorted places. Always true; throws
    // std::bad_alloc when the storage cannot grow.
    virtual bool Set(const T& value, const int32_t* keys);
    // Inserts at the sorted places and answers true, or answers false and changes nothing when
    // the keys are stored. Throws std::bad_alloc when the storage cannot grow.
    virtual bool Insert(const T& value, const int32_t* keys);
    // Appends without sorting; false, with nothing stored, when the storage could not grow.
    virtual bool Add(const T& value, const int32_t* keys);

    // Brings every order into sorted order after Add. When the memory for the work cannot be had
    // the array stays unsorted (and keyed operations try again).
    void Sort();
    // Reallocates to the given capacity, count unchanged; false (nothing changed) when that is
    // below the count or the memory cannot be had.
    bool Resize(int32_t capacity);

    // The slot of the keys, inserted at their sorted places first when they are absent (the
    // caller then fills it). The pointer is good until the array next changes. Throws
    // std::bad_alloc when the storage cannot grow.
    T* Locate(const int32_t* keys);
    // The value stored under the keys, or null when there is none.
    T* FindValue(const int32_t* keys);
    bool ContainsKeys(const int32_t* keys);
    // A walk with key f free, starting at the first value whose order-f tuple is not below the
    // keys: the given key f is the lowest it returns.
    CqdMultiDimCursor<T> GetCursorFree(int f, const int32_t* keys);

    int GetDimensionCount() const { return m_n; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetGrowthStep() const { return m_growth; }
    bool IsSorted() const { return m_sorted; }
    // The value at position p of order 0 (0 <= p < count), and its N keys.
    const T& GetValueAt(int32_t p) const { return m_values[size_t(p)]; }
    void GetKeysAt(int32_t p, int32_t* keys) const;

protected:
    friend class CqdMultiDimCursor<T>;

    // -1, 0 or 1 as the query tuple is below, equal to or above the value at position p of
    // order d, both read in order d's key sequence.
    int Compare(int d, const int32_t* query, int32_t p) const;
    // The first position of order d whose tuple is not below the query (count when none).
    int32_t LowerBound(int d, const int32_t* query) const;
    bool Found(int d, const int32_t* query, int32_t p) const { return p < m_count && Compare(d, query, p) == 0; }
    // The value at position p of order d, seen in every order; count stays count.
    void FollowLinks(int d, int32_t p, int32_t* positions) const;
    // Whether the value at position p of order f has the query's keys in every dimension but f.
    bool OtherKeysEqual(int f, int32_t p, const int32_t* query) const;
    void EnsureSorted() {
        if (!m_sorted) Sort();
    }
    // Whether every value sits at the same position in every order and every order is in key
    // order there: values added in key order to an empty array, as a project file's usually come.
    bool IsInPlace() const;
    // Inserts the keys with a value at their sorted places; the position in order 0.
    int32_t InsertSorted(const T& value, const int32_t* keys);
    void RemoveAt(const int32_t* positions);
    int32_t RemoveMatching(int f, const int32_t* keys, bool bounded, int32_t upper);
    void Shrink();
    // The next capacity when the storage is full: one growth step, or half the capacity when that
    // is more, so that adding a million markers one by one copies the storage a few dozen times
    // rather than thousands. The same as the capacity when it cannot grow.
    int32_t GrownCapacity() const {
        const int64_t grown = int64_t{m_capacity} + std::max<int64_t>(m_growth, m_capacity / 2);
        return static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
    }
    // Throws std::bad_alloc; nothing changes then.
    void Reallocate(int32_t capacity);
    static int Next(int d, int n) { return d + 1 == n ? 0 : d + 1; }

    bool m_sorted = true;
    int m_n;
    std::vector<T> m_values;
    std::vector<std::vector<int32_t>> m_keys;
    std::vector<std::vector<int32_t>> m_links;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_growth = kGrowthStep;
};

// ---- cursor ----

template <typename T>
bool CqdMultiDimCursor<T>::IsValid() const {
    if (!m_valid) return false;
    for (int k = 0; k < m_n; ++k)
        if (k != m_free && m_array->m_keys[size_t(k)][size_t(m_positions[size_t(k)])] != m_fixed[size_t(k)])
            return false;
    return true;
}

template <typename T>
int32_t CqdMultiDimCursor<T>::GetKey(int d) const {
    if (d < 0 || d >= m_n || !IsValid()) return 0;
    return m_array->m_keys[size_t(d)][size_t(m_positions[size_t(d)])];
}

template <typename T>
void CqdMultiDimCursor<T>::Next() {
    if (!m_valid) return;
    if (m_positions[size_t(m_free)] + 1 >= m_array->m_count) {
        m_valid = false;
        return;
    }
    ++m_positions[size_t(m_free)];
    Sync();
}

template <typename T>
void CqdMultiDimCursor<T>::Sync() {
    m_array->FollowLinks(m_free, m_positions[size_t(m_free)], m_positions.data());
    m_value = &m_array->m_values[size_t(m_positions[0])];
}

// ---- array ----

template <typename T>
CqdMultiDimArray<T>::CqdMultiDimArray(int dimensions) : m_n(std::clamp(dimensions, 1, kMaxDimensions)) {
    m_keys.resize(size_t(m_n));
    m_links.resize(size_t(m_n));
    Reallocate(kInitialCapacity);
}

template <typename T>
void CqdMultiDimArray<T>::Reallocate(int32_t capacity) {
    // Everything is built aside first, so a failure leaves the array as it was.
    std::vector<T> values(static_cast<size_t>(capacity));
    std::vector<std::vector<int32_t>> keys(static_cast<size_t>(m_n)), links(static_cast<size_t>(m_n));
    const size_t kept = size_t(std::min(m_count, capacity));
    for (int d = 0; d < m_n; ++d) {
        keys[size_t(d)].assign(size_t(capacity), 0);
        links[size_t(d)].assign(size_t(capacity), 0);
        if (kept) {
            std::memcpy(keys[size_t(d)].data(), m_keys[size_t(d)].data(), kept * sizeof(int32_t));
            std::memcpy(links[size_t(d)].data(), m_links[size_t(d)].data(), kept * sizeof(int32_t));
        }
    }
    std::copy_n(m_values.begin(), kept, values.begin());
    m_values.swap(values);
    m_keys.swap(keys);
    m_links.swap(links);
    m_capacity = capacity;
}

template <typename T>
bool CqdMultiDimArray<T>::Resize(int32_t capacity) {
    if (capacity < m_count || capacity < 0) return false;
    try {
        Reallocate(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <typename T>
void CqdMultiDimArray<T>::GetKeysAt(int32_t p, int32_t* keys) const {
    std::vector<int32_t> positions(static_cast<size_t>(m_n));
    FollowLinks(0, p, positions.data());
    for (int d = 0; d < m_n; ++d) keys[d] = m_keys[size_t(d)][size_t(positions[size_t(d)])];
}

template <typename T>
int CqdMultiDimArray<T>::Compare(int d, const int32_t* query, int32_t p) const {
    int32_t position = p;
    int order = d;
    for (int i = 1; i < m_n; ++i) {
        position = m_links[size_t(order)][size_t(position)];
        order = Next(order, m_n);
        const int32_t key = m_keys[size_t(order)][size_t(position)];
        if (query[order] != key) return query[order] < key ? -1 : 1;
    }
    const int32_t key = m_keys[size_t(d)][size_t(p)];
    if (query[d] != key) return query[d] < key ? -1 : 1;
    return 0;
}

template <typename T>
int32_t CqdMultiDimArray<T>::LowerBound(int d, const int32_t* query) const {
    // The first of equal tuples, so that values added twice under the same keys are always found
    // in the order they were added.
    int32_t lo = 0, hi = m_count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (Compare(d, query, mid) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

template <typename T>
void CqdMultiDimArray<T>::FollowLinks(int d, int32_t p, int32_t* positions) const {
    positions[d] = p;
    int order = d;
    for (int i = 1; i < m_n; ++i) {
        const int next = Next(order, m_n);
        positions[next] = p >= m_count ? p : m_links[size_t(order)][size_t(positions[order])];
        order = next;
    }
}

template <typename T>
bool CqdMultiDimArray<T>::OtherKeysEqual(int f, int32_t p, const int32_t* query) const {
    int32_t position = p;
    int order = f;
    for (int i = 1; i < m_n; ++i) {
        position = m_links[size_t(order)][size_t(position)];
        order = Next(order, m_n);
        if (m_keys[size_t(order)][size_t(position)] != query[order]) return false;
    }
    return true;
}

template <typename T>
int32_t CqdMultiDimArray<T>::InsertSorted(const T& value, const int32_t* keys) {
    std::vector<int32_t> at(static_cast<size_t>(m_n));
    for (int d = 0; d < m_n; ++d) at[size_t(d)] = LowerBound(d, keys);
    if (m_count == m_capacity) {
        const int32_t capacity = GrownCapacity();
        if (capacity == m_capacity) throw std::bad_alloc();
        Reallocate(capacity);
    }

    const size_t count = size_t(m_count);
    for (int d = 0; d < m_n; ++d) {
        const size_t p = size_t(at[size_t(d)]);
        int32_t* k = m_keys[size_t(d)].data();
        int32_t* l = m_links[size_t(d)].data();
        std::memmove(k + p + 1, k + p, (count - p) * sizeof(int32_t));
        std::memmove(l + p + 1, l + p, (count - p) * sizeof(int32_t));
        k[p] = keys[d];
        if (d == 0)
            std::move_backward(m_values.begin() + static_cast<std::ptrdiff_t>(p),
                               m_values.begin() + static_cast<std::ptrdiff_t>(count),
                               m_values.begin() + static_cast<std::ptrdiff_t>(count + 1));
    }
    for (int d = 0; d < m_n; ++d) {
        const size_t p = size_t(at[size_t(d)]);
        const int32_t target = at[size_t(Next(d, m_n))];
        int32_t* l = m_links[size_t(d)].data();
        for (size_t q = 0; q <= count; ++q)
            if (q != p && l[q] >= target) ++l[q];
        l[p] = target;
    }
    ++m_count;
    m_values[size_t(at[0])] = value;
    return at[0];
}

template <typename T>
void CqdMultiDimArray<T>::RemoveAt(const int32_t* positions) {
    const size_t count = size_t(--m_count);
    for (int d = 0; d < m_n; ++d) {
        const size_t p = size_t(positions[d]);
        int32_t* k = m_keys[size_t(d)].data();
        int32_t* l = m_links[size_t(d)].data();
        std::memmove(k + p, k + p + 1, (count - p) * sizeof(int32_t));
        std::memmove(l + p, l + p + 1, (count - p) * sizeof(int32_t));
        k[count] = 0;
        l[count] = 0;
        if (d == 0) {
            std::move(m_values.begin() + static_cast<std::ptrdiff_t>(p + 1),
                      m_values.begin() + static_cast<std::ptrdiff_t>(count + 1),
                      m_values.begin() + static_cast<std::ptrdiff_t>(p));
            m_values[count] = T{};
        }
    }
    for (int d = 0; d < m_n; ++d) {
        const int32_t removed = positions[Next(d, m_n)];
        int32_t* l = m_links[size_t(d)].data();
        for (size_t q = 0; q < count; ++q)
            if (l[q] > removed) --l[q];
    }
}

template <typename T>
void CqdMultiDimArray<T>::Shrink() {
    if (2 * int64_t{m_count} >= m_capacity) return;
    const int32_t capacity = m_capacity - m_growth * ((m_capacity - std::max<int32_t>(m_count, 1)) / m_growth);
    // A failed shrink only keeps memory that is not needed.
    if (capacity != m_capacity) Resize(capacity);
}

template <typename T>
bool CqdMultiDimArray<T>::Remove(const int32_t* keys) {
    EnsureSorted();
    const int32_t p = LowerBound(0, keys);
    if (!Found(0, keys, p)) return false;
    std::vector<int32_t> positions(static_cast<size_t>(m_n));
    FollowLinks(0, p, positions.data());
    RemoveAt(positions.data());
    Shrink();
    return true;
}

template <typename T>
int32_t CqdMultiDimArray<T>::RemoveMatching(int f, const int32_t* keys, bool bounded, int32_t upper) {
    if (f < 0 || f >= m_n) return 0;
    EnsureSorted();
    int32_t removed = 0;
    const int32_t p = LowerBound(f, keys);
    std::vector<int32_t> positions(static_cast<size_t>(m_n));
    // Each removal brings the next candidate to the same position.
    while (p < m_count && OtherKeysEqual(f, p, keys) && (!bounded || m_keys[size_t(f)][size_t(p)] <= upper)) {
        FollowLinks(f, p, positions.data());
        RemoveAt(positions.data());
        ++removed;
    }
    Shrink();
    return removed;
}

template <typename T>
int32_t CqdMultiDimArray<T>::RemoveAll(int f, const int32_t* keys) {
    return RemoveMatching(f, keys, false, 0);
}

template <typename T>
int32_t CqdMultiDimArray<T>::RemoveRange(int f, const int32_t* keys, int32_t upper) {
    return RemoveMatching(f, keys, true, upper);
}

template <typename T>
void CqdMultiDimArray<T>::Clear() {
    m_count = 0;
    m_sorted = true;
}

template <typename T>
bool CqdMultiDimArray<T>::Set(const T& value, const int32_t* keys) {
    EnsureSorted();
    const int32_t p = LowerBound(0, keys);
    if (Found(0, keys, p))
        m_values[size_t(p)] = value;
    else
        InsertSorted(value, keys);
    return true;
}

template <typename T>
bool CqdMultiDimArray<T>::Insert(const T& value, const int32_t* keys) {
    EnsureSorted();
    if (Found(0, keys, LowerBound(0, keys))) return false;
    InsertSorted(value, keys);
    return true;
}

template <typename T>
bool CqdMultiDimArray<T>::Add(const T& value, const int32_t* keys) {
    if (m_count == m_capacity) {
        const int32_t capacity = GrownCapacity();
        if (capacity == m_capacity || !Resize(capacity)) return false;
    }
    const size_t p = size_t(m_count);
    for (int d = 0; d < m_n; ++d) {
        m_keys[size_t(d)][p] = keys[d];
        m_links[size_t(d)][p] = m_count;
    }
    m_values[p] = value;
    ++m_count;
    m_sorted = false;
    return true;
}

template <typename T>
bool CqdMultiDimArray<T>::IsInPlace() const {
    for (int d = 0; d < m_n; ++d) {
        const std::vector<int32_t>& links = m_links[size_t(d)];
        for (int32_t p = 0; p < m_count; ++p)
            if (links[size_t(p)] != p) return false;
    }
    int32_t previous[kMaxDimensions];
    for (int32_t p = 1; p < m_count; ++p) {
        for (int d = 0; d < m_n; ++d) previous[d] = m_keys[size_t(d)][size_t(p - 1)];
        for (int d = 0; d < m_n; ++d)
            if (Compare(d, previous, p) > 0) return false;
    }
    return true;
}

template <typename T>
void CqdMultiDimArray<T>::Sort() {
    const size_t count = size_t(m_count);
    const int n = m_n;
    // Nothing to move: no work and none of the working memory below, which for a large array
    // costs more than the sorting itself.
    if (count == 0 || IsInPlace()) {
        m_sorted = true;
        return;
    }
    // Every value's keys and current positions are gathered once (by its order-0 position); then
    // each order is ranked on records that hold the value's tuple for that order, packed into two
    // unsigned words (sign bits flipped, so unsigned order is signed order), and its current
    // position there, which keeps equal tuples in their order; the arrays are rebuilt at the end.
    struct Record {
        uint64_t high;
        uint64_t low;
        int32_t position;
        int32_t value;
        bool operator<(const Record& o) const {
            if (high != o.high) return high < o.high;
            if (low != o.low) return low < o.low;
            return position < o.position;
        }
    };
    try {
        std::vector<int32_t> keys(count * size_t(n)), current(count * size_t(n)), ranked(count * size_t(n));
        std::vector<int32_t> positions(static_cast<size_t>(n));
        for (size_t v = 0; v < count; ++v) {
            FollowLinks(0, int32_t(v), positions.data());
            for (int d = 0; d < n; ++d) {
                current[size_t(d) * count + v] = positions[size_t(d)];
                keys[v * size_t(n) + size_t(d)] = m_keys[size_t(d)][size_t(positions[size_t(d)])];
            }
        }
        std::vector<Record> records(count);
        for (int d = 0; d < n; ++d) {
            for (size_t v = 0; v < count; ++v) {
                uint64_t word[kMaxDimensions] = {};
                for (int i = 0; i < n; ++i)
                    word[i] = uint64_t(uint32_t(keys[v * size_t(n) + size_t((d + 1 + i) % n)]) ^ 0x80000000u);
                Record& r = records[v];
                r.high = word[0] << 32 | word[1];
                r.low = word[2] << 32 | word[3];
                r.position = current[size_t(d) * count + v];
                r.value = int32_t(v);
            }
            // Values added in order (a file written in key order) need no sorting in this order.
            if (!std::is_sorted(records.begin(), records.end())) std::sort(records.begin(), records.end());
            for (size_t rank = 0; rank < count; ++rank)
                ranked[size_t(d) * count + size_t(records[rank].value)] = int32_t(rank);
        }
        std::vector<T> values(count);
        for (size_t v = 0; v < count; ++v) values[size_t(ranked[v])] = std::move(m_values[v]);
        // Nothing can fail from here on: the arrays are rewritten in place.
        std::move(values.begin(), values.end(), m_values.begin());
        for (int d = 0; d < n; ++d) {
            const int32_t* rank = &ranked[size_t(d) * count];
            const int32_t* next = &ranked[size_t(Next(d, n)) * count];
            for (size_t v = 0; v < count; ++v) {
                m_keys[size_t(d)][size_t(rank[v])] = keys[v * size_t(n) + size_t(d)];
                m_links[size_t(d)][size_t(rank[v])] = next[v];
            }
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    m_sorted = true;
}

template <typename T>
T* CqdMultiDimArray<T>::Locate(const int32_t* keys) {
    EnsureSorted();
    const int32_t p = LowerBound(0, keys);
    if (Found(0, keys, p)) return &m_values[size_t(p)];
    return &m_values[size_t(InsertSorted(T{}, keys))];
}

template <typename T>
T* CqdMultiDimArray<T>::FindValue(const int32_t* keys) {
    EnsureSorted();
    const int32_t p = LowerBound(0, keys);
    return Found(0, keys, p) ? &m_values[size_t(p)] : nullptr;
}

template <typename T>
bool CqdMultiDimArray<T>::ContainsKeys(const int32_t* keys) {
    return FindValue(keys) != nullptr;
}

template <typename T>
CqdMultiDimCursor<T> CqdMultiDimArray<T>::GetCursorFree(int f, const int32_t* keys) {
    CqdMultiDimCursor<T> cursor;
    cursor.m_array = this;
    cursor.m_n = m_n;
    cursor.m_free = f;
    if (f < 0 || f >= m_n) return cursor;
    cursor.m_fixed.assign(keys, keys + m_n);
    cursor.m_positions.assign(size_t(m_n), 0);
    EnsureSorted();
    const int32_t p = LowerBound(f, keys);
    if (p < m_count) {
        cursor.m_positions[size_t(f)] = p;
        cursor.Sync();
        cursor.m_valid = true;
    }
    return cursor;
}
