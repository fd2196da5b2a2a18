// Indexed access to the integer lists that QDML elements keep for their list attributes ("sl",
// "ll", "v", "f" ...), with the same out-of-range error as the child lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/CxmlTranscoder.h"
#include "qdml/CqdmlElement.h"

inline std::int32_t QdmlIntListEntry(const CxmlIntList& list, std::size_t index) {
    if (index >= list.size()) QdmlThrowBadIndex();
    return list[index];
}
