/*
 * Converts text between UTF-16 and UTF-8 in both directions, one code point at a time. The
 * encoding functions share one loop, which joins surrogate pairs and passes each code point on to
 * be written as one to four bytes; they differ in whether the output is cleared first and in how a
 * lone surrogate ends. Decoding checks each sequence completely before storing its units, and
 * empties the output on the first bad one.
 */
#include "platform/MvUtf8.h"

#include <cstdint>

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Relies on the caller for a code point that is no surrogate and at most U+10FFFF, since nothing
// is checked here. U+20AC takes the three-byte branch and becomes E2 82 AC.
void Append(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends the encoding of text to out; false (out as far as it got) only with kFail and a lone
// surrogate.
bool Encode(const char16_t* text, std::size_t length, std::string& out, MvLoneSurrogate lone) {
    // ASCII, the usual text, goes out in pieces narrowed on the stack: one append per piece.
    std::size_t ascii = 0;
    char piece[64];
    // Covers only the leading ASCII run; from the first other unit on, the loop below takes
    // everything, later ASCII included.
    while (ascii < length && text[ascii] < 0x80) {
        std::size_t n = 0;
        while (n < sizeof piece && ascii < length && text[ascii] < 0x80) piece[n++] = static_cast<char>(text[ascii++]);
        out.append(piece, n);
    }
    for (std::size_t i = ascii; i < length; ++i) {
        char32_t c = text[i];
        // A high surrogate as the last unit has no partner to read, so it falls through to the
        // lone case.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (lone == MvLoneSurrogate::kFail) return false;
            c = 0xFFFD;
        }
        Append(c, out);
    }
    return true;
}

}  // namespace

bool MvUtf16ToUtf8(const char16_t* text, std::size_t length, std::string& out, MvLoneSurrogate lone) {
    out.clear();
    out.reserve(length);
    if (Encode(text, length, out, lone)) return true;
    out.clear();
    return false;
}

std::string MvUtf16ToUtf8(const char16_t* text, std::size_t length) {
    std::string out;
    MvUtf16ToUtf8(text, length, out, MvLoneSurrogate::kReplace);
    return out;
}

void MvAppendUtf16AsUtf8(const char16_t* text, std::size_t length, std::string& out) {
    Encode(text, length, out, MvLoneSurrogate::kReplace);
}

bool MvUtf8ToUtf16(const char* bytes, std::size_t size, std::u16string& out) {
    out.clear();
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(size);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < size && s[i] != 0) {
        const unsigned char c = s[i];
        std::uint32_t cp;
        std::size_t extra;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // Reached by a stray continuation byte, by C0 and C1, which could only start overlong
            // forms, and by F5 and above.
            out.clear();
            return false;
        }
        // The lead byte counts too, so a three-byte form needs more than 2 bytes left. When cut
        // short, the loop reads nothing past the end.
        bool valid = size - i > extra;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            valid = IsContinuation(s[i + k]);
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // E0 80 AF has well-formed bytes but decodes to 0x2F, below 0x800, and is refused as
        // overlong. Two-byte forms need no such test because C2 already starts at 0x80.
        valid = valid && !(extra == 2 && cp < 0x800) && !(extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) &&
                !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            out.clear();
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return true;
}
