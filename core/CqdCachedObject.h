// Base of every object the process-wide cache manager can own, chiefly decoded image frames.
// A class derives from it and reports how many bytes it keeps in memory; the cache manager adds that figure
// to its total on registration and deletes the object through the virtual destructor when it evicts it.
#pragma once

#include <cstdint>

class CqdCachedObject {
public:
    virtual ~CqdCachedObject();

    // Bytes this object holds in memory, asked once when the object is registered; the same figure leaves
    // the total when the object leaves the cache.
    virtual std::int64_t GetMemorySize() const = 0;

protected:
    CqdCachedObject() = default;
    CqdCachedObject(const CqdCachedObject&) = default;
    CqdCachedObject& operator=(const CqdCachedObject&) = default;
};
