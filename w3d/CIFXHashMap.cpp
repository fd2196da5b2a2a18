/*
 * Maps texts to ids with an array of buckets, each a linked list of nodes that own a copy of their
 * key. Initialize has to succeed first; it also fixes the bucket count and drops earlier entries.
 * Add puts a node at the head of its list, and Find and Delete walk from the head, so they meet
 * the newest entry of a key first.
 */
#include "w3d/CIFXHashMap.h"

#include <cstring>
#include <new>

#include "w3d/IFXMemory.h"

namespace {

bool SameKey(const CIFXStringBuffer& a, const CIFXStringBuffer& b) {
    // A text without characters counts as empty, since strcmp must not be given null.
    const char* x = a.GetChars() ? a.GetChars() : "";
    const char* y = b.GetChars() ? b.GetChars() : "";
    return std::strcmp(x, y) == 0;
}

}  // namespace

CIFXHashMap::~CIFXHashMap() { FreeTable(); }

IFXResultCode CIFXHashMap::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXHashMap>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

void CIFXHashMap::FreeTable() {
    for (uint32_t b = 0; b < m_count && m_buckets; ++b) {
        for (Node* n = m_buckets[b]; n;) {
            // Read before the node is deleted.
            Node* next = n->next;
            delete n;
            n = next;
        }
    }
    IFXDeallocate(m_buckets);
    m_buckets = nullptr;
    m_count = 0;
}

uint32_t CIFXHashMap::Bucket(const CIFXStringBuffer& key, uint32_t count) {
    // Also keeps the modulus count - 1 below from being zero.
    if (count <= 1) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.GetChars());
    const uint32_t size = key.GetSize();
    uint32_t h = 0;
    uint32_t a = 31415;
    for (uint32_t i = 0; i < size; ++i) {
        // With 10 buckets, "a" and its terminator (97, 0) give h = 97 % 10 = 7, then a = 853953945
        // % 9 = 6, then h = 42 % 10 = 2.
        h = (bytes[i] + a * h) % count;
        a = (a * 27183u) % (count - 1);
    }
    return h;
}

IFXResultCode CIFXHashMap::Initialize(uint32_t count) {
    if (count == 0) return IFX_E_INVALID_RANGE;
    // The old table goes first, so a failed allocation leaves the map uninitialized.
    FreeTable();
    m_buckets = static_cast<Node**>(IFXAllocate(sizeof(Node*) * static_cast<size_t>(count)));
    if (!m_buckets) return IFX_E_OUT_OF_MEMORY;
    for (uint32_t b = 0; b < count; ++b) m_buckets[b] = nullptr;
    m_count = count;
    return IFX_OK;
}

IFXResultCode CIFXHashMap::Add(const CIFXStringBuffer* key, uint32_t id) {
    if (!key) return IFX_E_INVALID_POINTER;
    if (!m_buckets) return IFX_E_NOT_INITIALIZED;
    Node* node = new (std::nothrow) Node;
    if (!node) return IFX_E_OUT_OF_MEMORY;
    if (IFXFAILURE(node->key.Assign(key))) {
        delete node;
        return IFX_E_INVALID_POINTER;
    }
    node->id = id;
    Node*& head = m_buckets[Bucket(node->key, m_count)];
    node->next = head;
    head = node;
    return IFX_OK;
}

IFXResultCode CIFXHashMap::Delete(const CIFXStringBuffer* key) {
    if (!m_buckets) return IFX_E_NOT_INITIALIZED;
    if (!key) return IFX_E_INVALID_POINTER;
    // Follows the pointer that leads to each node, so the first node is unlinked like one further
    // down.
    for (Node** link = &m_buckets[Bucket(*key, m_count)]; *link; link = &(*link)->next) {
        if (SameKey((*link)->key, *key)) {
            Node* gone = *link;
            *link = gone->next;
            delete gone;
            return IFX_OK;
        }
    }
    return IFX_E_NOT_FOUND;
}

IFXResultCode CIFXHashMap::Find(const CIFXStringBuffer* key, uint32_t* id) {
    if (!m_buckets) return IFX_E_NOT_INITIALIZED;
    if (!key || !id) return IFX_E_INVALID_POINTER;
    for (Node* n = m_buckets[Bucket(*key, m_count)]; n; n = n->next) {
        if (SameKey(n->key, *key)) {
            *id = n->id;
            return IFX_OK;
        }
    }
    *id = 0;
    return IFX_E_NOT_FOUND;
}
