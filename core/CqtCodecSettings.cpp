/*
 * Keeps a codec's settings bytes in a private buffer; construction from another value and
 * assignment both go through Set, so null data and length 0 always pair up.
 */
#include "core/CqtCodecSettings.h"

#include <algorithm>
#include <cstring>

CqtCodecSettings::CqtCodecSettings(const CqtCodecSettings& other) { Set(other.m_data.get(), other.m_length); }

CqtCodecSettings& CqtCodecSettings::operator=(const CqtCodecSettings& other) {
    if (this != &other) Set(other.m_data.get(), other.m_length);
    return *this;
}

CqtCodecSettings::~CqtCodecSettings() = default;

void CqtCodecSettings::Set(const void* data, int32_t length) {
    if (data == nullptr || length <= 0) {
        Clear();
        return;
    }
    // Copy before releasing the old buffer: the source may lie inside it.
    auto copy = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    std::memcpy(copy.get(), data, static_cast<size_t>(length));
    // Nothing has changed before this point, so a failed allocation above leaves the old bytes and
    // length intact.
    m_data = std::move(copy);
    m_length = length;
}

void CqtCodecSettings::Clear() {
    m_data.reset();
    m_length = 0;
}

bool CqtCodecSettings::operator==(const CqtCodecSettings& other) const {
    if (m_length != other.m_length) return false;
    // Equal lengths of 0 mean two null buffers, so no bytes are compared.
    return m_length == 0 || std::equal(m_data.get(), m_data.get() + m_length, other.m_data.get());
}
