// The one converter between the program's 16-bit text (the string class, the XML parser's
// characters) and UTF-8, the narrow text of file names, message files and the console. Decoding
// is strict. Encoding differs only in what becomes of a surrogate without its partner, which has
// no UTF-8 form: a file name or a message must not silently become another one, so the string
// class refuses the whole text, while the XML reader keeps the rest of a document's text and
// shows the damage as U+FFFD.
#pragma once

#include <cstddef>
#include <string>

enum class MvLoneSurrogate {
    kFail,     // the conversion fails and its output is empty
    kReplace,  // U+FFFD takes the unit's place
};

// Encodes `length` units (a 0 unit is encoded like any other). False only with kFail and a lone
// surrogate.
bool MvUtf16ToUtf8(const char16_t* text, std::size_t length, std::string& out, MvLoneSurrogate lone);
// The same with U+FFFD for lone surrogates, as the XML reader uses it.
std::string MvUtf16ToUtf8(const char16_t* text, std::size_t length);
// The same, appended to out (which keeps what it held), so that a caller converting many short
// texts can reuse one buffer.
void MvAppendUtf16AsUtf8(const char16_t* text, std::size_t length, std::string& out);

// Decodes up to the first 0 byte or `size` bytes. Overlong forms, encoded surrogates, code points
// above U+10FFFF and cut sequences make the whole text invalid: false, with `out` empty.
bool MvUtf8ToUtf16(const char* bytes, std::size_t size, std::u16string& out);
