/*
 * Keeps a text as a heap block of bytes, with m_size counting the terminating zero. A null
 * m_buffer with m_size 0 means unset, which differs from an empty text with its one-byte block and
 * m_size 1. Setters build the new block, mostly in CopyBytes, before they free the old one, so a
 * failed allocation leaves the old text in place. Wide text and the lowering of non-ASCII letters
 * go through CqdString.
 */
#include "w3d/CIFXStringBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/CqdString.h"
#include "w3d/IFXMemory.h"

namespace {

// Lower case of the letters of the Latin-1, Latin Extended-A, Greek and Cyrillic blocks. Palette
// names are matched without regard to case, and this must not depend on the process locale.
char16_t LowerUnit(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // 0xD7 is the multiplication sign, not a letter.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    // Here capitals are even and the small letter follows: 0x100 becomes 0x101, and 0x101 stays.
    // 0x130, the dotted capital I, is left out because 0x131 is a different letter.
    if (c >= 0x100 && c <= 0x137 && c != 0x130) return static_cast<char16_t>(c | 1);
    // The parity is reversed in this range: 0x139 becomes 0x13A, and even codes are already small.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c | 1);
    // The small form of this letter lies back in the Latin-1 block.
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    // 0x3A2 is an unassigned gap among the Greek capitals.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    return c;
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, 0x80 to 0xBF.
bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Starts as an empty text rather than unset, so that GetLength succeeds with 0.
CIFXStringBuffer::CIFXStringBuffer() { CopyBytes("", 0); }

CIFXStringBuffer::CIFXStringBuffer(const char* text) {
    if (text) CopyBytes(text, std::strlen(text));
}

CIFXStringBuffer::CIFXStringBuffer(const CIFXStringBuffer& other) {
    if (other.m_buffer && !other.IsEmpty()) CopyBytes(other.m_buffer, other.m_size - 1u);
}

CIFXStringBuffer::CIFXStringBuffer(CIFXStringBuffer&& other) noexcept : m_buffer(other.m_buffer), m_size(other.m_size) {
    // The source becomes unset, so the block keeps a single owner.
    other.m_buffer = nullptr;
    other.m_size = 0;
}

CIFXStringBuffer& CIFXStringBuffer::operator=(const CIFXStringBuffer& other) {
    if (this != &other) Assign(&other);
    return *this;
}

CIFXStringBuffer& CIFXStringBuffer::operator=(CIFXStringBuffer&& other) noexcept {
    // Without this test, moving a text onto itself would free its block and lose the content.
    if (this != &other) {
        Free();
        m_buffer = other.m_buffer;
        m_size = other.m_size;
        other.m_buffer = nullptr;
        other.m_size = 0;
    }
    return *this;
}

IFXResultCode CIFXStringBuffer::CopyBytes(const char* text, size_t length) {
    // The cast to uint16_t below needs length + 1 to fit in 65535, so kMaxLength may not exceed
    // 65534.
    if (length > kMaxLength) return IFX_E_INVALID_RANGE;
    char* copy = static_cast<char*>(IFXAllocate(length + 1));
    if (!copy) return IFX_E_OUT_OF_MEMORY;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    // Freed only after the copy, since text may point into the old block.
    Free();
    m_buffer = copy;
    m_size = static_cast<uint16_t>(length + 1);
    return IFX_OK;
}

IFXResultCode CIFXStringBuffer::Assign(const char* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    return CopyBytes(text, std::strlen(text));
}

IFXResultCode CIFXStringBuffer::Assign(const CIFXStringBuffer* other) {
    if (!other) return IFX_E_INVALID_POINTER;
    if (other == this) return IFX_OK;
    // The unset state is copied as such and is not an error.
    if (!other->m_buffer) {
        Free();
        return IFX_OK;
    }
    return CopyBytes(other->m_buffer, std::strlen(other->m_buffer));
}

IFXResultCode CIFXStringBuffer::AssignCopy(const CIFXStringBuffer* other, CIFXStringBuffer* out) {
    IFXResultCode rc = Assign(other);
    // If this second copy fails, the present text has already changed.
    if (IFXSUCCESS(rc) && out) rc = out->Assign(this);
    return rc;
}

IFXResultCode CIFXStringBuffer::AssignWide(const char16_t* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    // Handled first, because an empty result of the conversion below is taken as a failure.
    if (text[0] == 0) return CopyBytes("", 0);
    const CqdString wide(text);
    const char* narrow = wide.GetMultiByte();
    // An unpaired surrogate has no UTF-8 form; the converter then gives an empty text.
    if (narrow[0] == 0) return IFX_E_CANNOT_CHANGE;
    return CopyBytes(narrow, std::strlen(narrow));
}

void CIFXStringBuffer::Free() {
    IFXDeallocate(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
}

IFXResultCode CIFXStringBuffer::Clear() {
    Free();
    return IFX_OK;
}

IFXResultCode CIFXStringBuffer::SetInteger(int32_t value, int radix) {
    if (radix < 2 || radix > 36) return IFX_E_INVALID_RANGE;
    char digits[35];
    int n = 0;
    // Only radix 10 shows a sign; other radixes show the 32 bits as unsigned, so -1 in radix 16
    // gives "ffffffff".
    const bool negative = value < 0 && radix == 10;
    // Negating in unsigned arithmetic also works for the lowest value, giving 2147483648 without
    // signed overflow.
    uint32_t v = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Runs at least once, so 0 gives "0". Digits come lowest first and are reversed below: 26 in
    // radix 16 yields 'a', then '1', and becomes "1a".
    do {
        const uint32_t d = v % static_cast<uint32_t>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= static_cast<uint32_t>(radix);
    } while (v != 0);
    char text[35];
    int k = 0;
    if (negative) text[k++] = '-';
    while (n > 0) text[k++] = digits[--n];
    return CopyBytes(text, static_cast<size_t>(k));
}

IFXResultCode CIFXStringBuffer::GetLength(uint32_t* length) const {
    if (!length) return IFX_E_INVALID_POINTER;
    // The error code tells an unset text from an empty one, although both report length 0.
    if (!m_buffer) {
        *length = 0;
        return IFX_E_NOT_INITIALIZED;
    }
    *length = m_size - 1u;
    return IFX_OK;
}

IFXResultCode CIFXStringBuffer::GetBuffer(char* out, uint32_t capacity) const {
    if (!out) return IFX_E_INVALID_POINTER;
    if (capacity == 0) return IFX_OK;
    if (!m_buffer) {
        out[0] = 0;
        return IFX_OK;
    }
    uint32_t n = m_size - 1u;
    // With capacity 3 and the bytes 61 C3 A9, n starts at 2, on the continuation byte A9, and
    // drops to 1, so only the first letter is copied.
    if (n + 1 > capacity) {
        n = capacity - 1;
        // Never leave half a character at the end.
        while (n > 0 && IsUtf8Continuation(static_cast<unsigned char>(m_buffer[n]))) --n;
    }
    std::memcpy(out, m_buffer, n);
    out[n] = 0;
    return IFX_OK;
}

// Fills exactly count bytes when a text is set, unlike GetBuffer. "abc" with count 2 gives two
// letters and no terminator; with count 6 it gives the letters and three zeros.
IFXResultCode CIFXStringBuffer::CopyTo(char* out, uint32_t count) const {
    if (!out) return IFX_E_INVALID_POINTER;
    if (count == 0) return IFX_OK;
    if (!m_buffer) {
        out[0] = 0;
        return IFX_OK;
    }
    const uint32_t available = m_size;
    std::memcpy(out, m_buffer, count < available ? count : available);
    if (count > available) std::memset(out + available, 0, count - available);
    return IFX_OK;
}

IFXResultCode CIFXStringBuffer::GetWideBuffer(char16_t* out, uint32_t capacity) const {
    if (!out) return IFX_E_INVALID_POINTER;
    if (capacity == 0) return IFX_OK;
    const CqdString wide(m_buffer ? m_buffer : "");
    // An empty conversion of a non-empty text means that its bytes could not be converted.
    if (wide.IsEmpty() && m_buffer && m_buffer[0] != 0) {
        out[0] = 0;
        return IFX_E_CANNOT_CHANGE;
    }
    uint32_t n = static_cast<uint32_t>(wide.GetLength());
    if (n + 1 > capacity) {
        n = capacity - 1;
        // A high surrogate at the cut has lost its second half, so it is dropped too.
        if (n > 0 && wide[static_cast<int>(n) - 1] >= 0xD800 && wide[static_cast<int>(n) - 1] <= 0xDBFF) --n;
    }
    std::memcpy(out, wide.GetWideChars(), n * sizeof(char16_t));
    out[n] = 0;
    return IFX_OK;
}

IFXResultCode CIFXStringBuffer::Append(const char* text) {
    if (!text) return IFX_E_INVALID_POINTER;
    if (!m_buffer) return Assign(text);
    const size_t have = m_size - 1u;
    const size_t add = std::strlen(text);
    if (have + add > kMaxLength) return IFX_E_INVALID_RANGE;
    char* joined = static_cast<char*>(IFXAllocate(have + add + 1));
    if (!joined) return IFX_E_OUT_OF_MEMORY;
    std::memcpy(joined, m_buffer, have);
    // The extra byte brings the terminator along. The old block is still alive here, so text may
    // lie inside it.
    std::memcpy(joined + have, text, add + 1);
    Free();
    m_buffer = joined;
    m_size = static_cast<uint16_t>(have + add + 1);
    return IFX_OK;
}

IFXResultCode CIFXStringBuffer::Append(const CIFXStringBuffer* other) {
    if (!other) return IFX_E_INVALID_POINTER;
    if (!other->m_buffer) return IFX_OK;
    const CIFXStringBuffer copy(*other);  // other may be this text
    return Append(copy.m_buffer ? copy.m_buffer : "");
}

IFXResultCode CIFXStringBuffer::ToLower() {
    if (!m_buffer) return IFX_OK;
    bool ascii = true;
    for (uint32_t i = 0; i + 1 < m_size; ++i)
        if (static_cast<unsigned char>(m_buffer[i]) >= 0x80) ascii = false;
    if (!ascii) {
        CqdString wide(m_buffer);
        if (!wide.IsEmpty()) {
            // Each unit maps to one unit, so the length holds during the loop, and surrogates pass
            // unchanged.
            for (int i = 0; i < wide.GetLength(); ++i) wide[i] = LowerUnit(wide[i]);
            const char* lowered = wide.GetMultiByte();
            return CopyBytes(lowered, std::strlen(lowered));
        }
        // Not UTF-8: lower the ASCII letters only.
    }
    for (uint32_t i = 0; i + 1 < m_size; ++i) {
        const char c = m_buffer[i];
        if (c >= 'A' && c <= 'Z') m_buffer[i] = static_cast<char>(c + 32);
    }
    return IFX_OK;
}

// Gives 1 for equal and 0 for different, the reverse of strcmp. Error codes share the return
// value, so test for 1.
int32_t CIFXStringBuffer::Compare(const CIFXStringBuffer* other) const {
    if (!m_buffer) return IFX_E_NOT_INITIALIZED;
    if (!other) return IFX_E_INVALID_POINTER;
    if (!other->m_buffer) return 0;
    return std::strcmp(m_buffer, other->m_buffer) == 0 ? 1 : 0;
}

// *position is both the starting point and the result, and keeps its value when nothing is found.
// Searching "abcabc" for "bc" from 2 gives 4; an empty pattern matches at the start.
IFXResultCode CIFXStringBuffer::Find(const CIFXStringBuffer* pattern, uint32_t* position) const {
    if (!m_buffer) return IFX_E_NOT_INITIALIZED;
    if (!pattern || !position || !pattern->m_buffer) return IFX_E_INVALID_POINTER;
    if (*position > m_size) return IFX_E_INVALID_RANGE;
    const uint32_t length = m_size - 1u;
    const uint32_t patternLength = pattern->m_size - 1u;
    for (uint32_t at = *position; at + patternLength <= length; ++at) {
        if (std::memcmp(m_buffer + at, pattern->m_buffer, patternLength) == 0) {
            *position = at;
            return IFX_OK;
        }
    }
    return IFX_E_NOT_FOUND;
}

IFXResultCode CIFXStringBuffer::Substring(CIFXStringBuffer* out, uint32_t start, uint32_t count) const {
    if (!m_buffer) return IFX_E_NOT_INITIALIZED;
    if (!out) return IFX_E_INVALID_POINTER;
    // Reading past the text would copy foreign memory.
    const uint32_t length = m_size - 1u;
    // Comparing count with the remaining length avoids a sum that could wrap: with length 5, start
    // 2 and count 0xFFFFFFFF, start + count would be 1 and seem to fit.
    if (start > length || count > length - start) return IFX_E_INVALID_RANGE;
    if (out == this) {
        const CIFXStringBuffer copy(*this);
        return copy.Substring(out, start, count);
    }
    return out->CopyBytes(m_buffer + start, count);
}
