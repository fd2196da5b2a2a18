// The 128-bit identifiers that name the writer's component classes and interfaces: a 32-bit word,
// two 16-bit words and eight bytes, each word little-endian in the 16-byte form. Identifiers are
// written in code in their usual text form and parsed at compile time, so a typing error in a
// digit fails the build instead of naming another class.
#pragma once

#include <cstdint>

struct IFXGUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    // The four 32-bit words of the 16-byte little-endian form, as the component index hashes them.
    constexpr uint32_t Word(int i) const {
        switch (i) {
            case 0:
                return data1;
            case 1:
                return static_cast<uint32_t>(data2) | (static_cast<uint32_t>(data3) << 16);
            default: {
                const int b = (i - 2) * 4;
                return static_cast<uint32_t>(data4[b]) | (static_cast<uint32_t>(data4[b + 1]) << 8) |
                       (static_cast<uint32_t>(data4[b + 2]) << 16) | (static_cast<uint32_t>(data4[b + 3]) << 24);
            }
        }
    }
};

constexpr bool operator==(const IFXGUID& a, const IFXGUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

namespace ifx_detail {
consteval uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    throw "not a hexadecimal digit";
}
consteval uint32_t Hex(const char* s, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = (v << 4) | HexDigit(s[i]);
    return v;
}
}  // namespace ifx_detail

// "AE842700-A9E5-11D3-98A8-00A0C9902D25" (no braces).
consteval IFXGUID IFXMakeGUID(const char (&text)[37]) {
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "malformed identifier";
    IFXGUID id;
    id.data1 = ifx_detail::Hex(text, 8);
    id.data2 = static_cast<uint16_t>(ifx_detail::Hex(text + 9, 4));
    id.data3 = static_cast<uint16_t>(ifx_detail::Hex(text + 14, 4));
    id.data4[0] = static_cast<uint8_t>(ifx_detail::Hex(text + 19, 2));
    id.data4[1] = static_cast<uint8_t>(ifx_detail::Hex(text + 21, 2));
    for (int i = 0; i < 6; ++i) id.data4[2 + i] = static_cast<uint8_t>(ifx_detail::Hex(text + 24 + 2 * i, 2));
    return id;
}

// A stable identifier derived from a class name, for the table entries of components that this
// writer never builds and whose identifier it does not otherwise know: each entry stays
// addressable and distinct. The version nibble is 8 (a custom identifier), which none of the
// identifiers written out in the code has.
consteval IFXGUID IFXNameGUID(const char* name) {
    uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull ^ 0x5bd1e995ull;
    for (const char* p = name; *p; ++p) {
        h1 = (h1 ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
        h2 = (h2 ^ static_cast<uint8_t>(*p)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    IFXGUID id;
    id.data1 = static_cast<uint32_t>(h1 >> 32);
    id.data2 = static_cast<uint16_t>(h1 >> 16);
    id.data3 = static_cast<uint16_t>((h1 & 0x0FFF) | 0x8000);
    for (int i = 0; i < 8; ++i) id.data4[i] = static_cast<uint8_t>(h2 >> (8 * i));
    return id;
}
