#include "platform/PoolArena.h"

#include <limits>
#include <new>

PoolArena::PoolArena(std::byte* base, std::uint64_t limit) : m_base(base), m_limit(limit) {}

std::byte* PoolArena::Extend(std::uint64_t n) {
    const std::uint64_t room = (m_limit != 0 ? m_limit : std::numeric_limits<std::uint64_t>::max()) - m_used;
    if (n > room) throw std::bad_alloc();
    std::byte* position = m_base + m_used;
    m_used += n;
    if (m_used > m_highWater) m_highWater = m_used;
    return position;
}

// Every block starts with this header; the caller's bytes follow it, so they keep the 16-byte alignment.
struct PoolBlockAllocator::Header {
    std::uint64_t size;   // whole span, header included
    std::uint64_t magic;  // tells our own live blocks from anything else handed to Free
};

namespace {
constexpr std::uint64_t kLiveMagic = 0x506f6f6c426c6b31ull;
constexpr std::uint64_t kFreeMagic = 0x506f6f6c46726565ull;
}  // namespace

PoolBlockAllocator::PoolBlockAllocator(PoolArena* arena) : m_arena(arena) {}

void PoolBlockAllocator::InsertFree(std::byte* start, std::uint64_t size) {
    m_freeByAddress.emplace(start, size);
    m_freeBySize.emplace(size, start);
}

void PoolBlockAllocator::EraseFree(std::map<std::byte*, std::uint64_t>::iterator it) {
    auto [first, last] = m_freeBySize.equal_range(it->second);
    for (auto pos = first; pos != last; ++pos) {
        if (pos->second == it->first) {
            m_freeBySize.erase(pos);
            break;
        }
    }
    m_freeByAddress.erase(it);
}

void* PoolBlockAllocator::Allocate(std::size_t size) {
    static_assert(sizeof(Header) == kAlignment);
    if (m_arena == nullptr) return nullptr;
    if (size > std::numeric_limits<std::uint64_t>::max() / 2) return nullptr;
    const std::uint64_t span =
        (static_cast<std::uint64_t>(size) + kAlignment - 1) / kAlignment * kAlignment + sizeof(Header);

    std::byte* start = nullptr;
    std::uint64_t taken = span;
    if (auto best = m_freeBySize.lower_bound(span); best != m_freeBySize.end()) {
        start = best->second;
        taken = best->first;
        EraseFree(m_freeByAddress.find(start));
        // Split off the rest when it can hold a block of its own.
        if (taken - span >= sizeof(Header) + kAlignment) {
            InsertFree(start + span, taken - span);
            taken = span;
        }
    } else {
        try {
            start = m_arena->Extend(span);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    auto* header = reinterpret_cast<Header*>(start);
    header->size = taken;
    header->magic = kLiveMagic;
    m_inUse += taken;
    return start + sizeof(Header);
}

void PoolBlockAllocator::Free(void* block) {
    if (block == nullptr || m_arena == nullptr) return;
    auto* start = static_cast<std::byte*>(block) - sizeof(Header);
    if (start < m_arena->GetBase() || start >= m_arena->GetBase() + m_arena->GetSize()) return;
    auto* header = reinterpret_cast<Header*>(start);
    if (header->magic != kLiveMagic) return;  // not ours, or freed twice
    header->magic = kFreeMagic;
    std::uint64_t size = header->size;
    m_inUse -= size;

    // Merge with the free neighbours on both sides so that freed space can serve large blocks again.
    auto next = m_freeByAddress.find(start + size);
    if (next != m_freeByAddress.end()) {
        size += next->second;
        EraseFree(next);
    }
    auto prev = m_freeByAddress.lower_bound(start);
    if (prev != m_freeByAddress.begin()) {
        --prev;
        if (prev->first + prev->second == start) {
            start = prev->first;
            size += prev->second;
            EraseFree(prev);
        }
    }
    InsertFree(start, size);
}
