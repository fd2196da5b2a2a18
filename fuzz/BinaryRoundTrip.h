// Binary record forms read from a FILE*: a reader must reject what does not fit and leave the
// object unchanged, and what it accepts must write back to bytes that read as the same thing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"

// The bytes Write gives for the object.
template <class T, class... Extra>
std::string WrittenBytes(const T& object, Extra... extra) {
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&bytes, &length);
    if (!out) std::abort();
    const bool written = object.Write(out, extra...);
    std::fclose(out);
    std::string result(bytes, length);
    std::free(bytes);
    if (!written) std::abort();
    return result;
}

template <class T>
void BinaryRoundTrip(const uint8_t* data, size_t size) {
    FuzzStream in(data, size);
    T object;
    if (!in || !object.Read(in.Get())) return;
    const std::string first = WrittenBytes(object);
    FuzzStream again(reinterpret_cast<const uint8_t*>(first.data()), first.size());
    T copy;
    if (!again || !copy.Read(again.Get()) || WrittenBytes(copy) != first) {
        std::fprintf(stderr, "a record read back from its own bytes writes other bytes\n");
        std::abort();
    }
}
