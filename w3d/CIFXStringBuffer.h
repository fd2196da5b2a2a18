// The text of the Shockwave 3D writer: palette entry names, node and resource names written into
// the file, user property texts. Narrow UTF-8 text in a heap buffer with a 16-bit size that counts
// the terminating 0 (so at most 65534 characters; longer texts are refused rather than wrapped).
// Conversions to and from wide (UTF-16) text serve callers that hold wide names.
//
// Operations answer IFXResultCode like the components; Compare answers 1 (equal) or 0.
#pragma once

#include <cstdint>
#include <string>

#include "w3d/IFXResult.h"

class CIFXStringBuffer {
public:
    // The longest text the 16-bit size can describe.
    static constexpr uint32_t kMaxLength = 0xFFFE;

    CIFXStringBuffer();                           // empty text: a buffer holding only the terminator
    explicit CIFXStringBuffer(const char* text);  // null, or a text too long: no buffer
    CIFXStringBuffer(const CIFXStringBuffer& other);
    CIFXStringBuffer(CIFXStringBuffer&& other) noexcept;
    CIFXStringBuffer& operator=(const CIFXStringBuffer& other);
    CIFXStringBuffer& operator=(CIFXStringBuffer&& other) noexcept;
    ~CIFXStringBuffer() { Free(); }

    IFXResultCode Assign(const char* text);
    IFXResultCode Assign(const CIFXStringBuffer* other);
    // Assigns, then hands a copy of the result to out.
    IFXResultCode AssignCopy(const CIFXStringBuffer* other, CIFXStringBuffer* out);
    IFXResultCode AssignWide(const char16_t* text);  // IFX_E_CANNOT_CHANGE for an unpaired surrogate
    void Free();
    IFXResultCode Clear();
    IFXResultCode SetInteger(int32_t value, int radix);

    // IFX_E_NOT_INITIALIZED (length 0) when there is no buffer.
    IFXResultCode GetLength(uint32_t* length) const;
    // Copies at most capacity bytes and always ends them with a 0 (a longer text is cut at a
    // character boundary).
    IFXResultCode GetBuffer(char* out, uint32_t capacity) const;
    // Copies exactly count bytes of the text (the caller's buffer holds count bytes).
    IFXResultCode CopyTo(char* out, uint32_t count) const;
    // The text as UTF-16 into a buffer of capacity units, always 0-terminated.
    IFXResultCode GetWideBuffer(char16_t* out, uint32_t capacity) const;
    bool IsEmpty() const { return m_size == 0 || (m_size == 1 && m_buffer[0] == 0); }

    IFXResultCode Append(const char* text);
    IFXResultCode Append(const CIFXStringBuffer* other);
    // ASCII and the Latin, Greek and Cyrillic letters of UTF-8 text, independently of the locale.
    IFXResultCode ToLower();
    // 1 when both texts are equal byte for byte (case kept), else 0.
    int32_t Compare(const CIFXStringBuffer* other) const;
    // The first position at or after *position where pattern starts.
    IFXResultCode Find(const CIFXStringBuffer* pattern, uint32_t* position) const;
    IFXResultCode Substring(CIFXStringBuffer* out, uint32_t start, uint32_t count) const;

    // The bytes with their terminator, or null without a buffer.
    const char* GetChars() const { return m_buffer; }
    // The size with the terminator (0 without a buffer).
    uint32_t GetSize() const { return m_size; }
    // The text, empty without a buffer.
    std::string ToString() const { return m_buffer ? std::string(m_buffer) : std::string(); }

private:
    IFXResultCode CopyBytes(const char* text, size_t length);

    char* m_buffer = nullptr;
    uint16_t m_size = 0;
};
