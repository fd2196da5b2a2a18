// The opaque settings block of a movie codec as the preferences keep it: an owned byte buffer and
// its length. Copies never share a buffer, so a record and its working copy can be changed and
// destroyed independently.
#pragma once

#include <cstdint>
#include <memory>

class CqtCodecSettings {
public:
    CqtCodecSettings() = default;
    CqtCodecSettings(const CqtCodecSettings& other);
    CqtCodecSettings& operator=(const CqtCodecSettings& other);
    virtual ~CqtCodecSettings();

    // Replaces the bytes by a copy of length bytes at data; a length of 0 or less empties the
    // value. data may point into this value's own buffer.
    void Set(const void* data, int32_t length);
    void Clear();

    // Null when empty.
    const uint8_t* GetData() const { return m_data.get(); }
    int32_t GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }

    bool operator==(const CqtCodecSettings& other) const;

private:
    std::unique_ptr<uint8_t[]> m_data;
    int32_t m_length = 0;
};
