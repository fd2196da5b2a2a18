// The 49 tags of the QDML format and, per tag, the element class that the factory creates and the
// parents whose typed creator adopts it (putting it in the parent's typed list or slot). Under any
// other parent the element is created and appended to the parent's generic children. A tag whose
// class has not been added yet has no make function and stays a generic CxmlElement.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlElement.h"

struct QdmlAdopter {
    const char* parentTag;
    // Creates the child through the parent's typed creator; null when the parent is not of the
    // expected class (the child is then appended as a generic child).
    CqdmlElement* (*adopt)(CxmlElement& parent);
};

struct QdmlTagRow {
    const char* tag;
    // A new element of the tag's class with its defaults; null while the tag has no class.
    std::unique_ptr<CqdmlElement> (*make)();
    std::array<QdmlAdopter, 2> adopters;
    // For the tags whose "i" is registered in the document: registers the element under its id.
    void (*registerId)(CqdmlDocument& document, CqdmlElement& element);
};

std::span<const QdmlTagRow> QdmlTagTable();
// The row of a tag (exact, case-sensitive), or null for a tag the format does not know.
const QdmlTagRow* QdmlFindTag(std::string_view tag);

// Helpers for writing rows.
template <class T>
std::unique_ptr<CqdmlElement> QdmlMake() {
    return std::make_unique<T>();
}

template <class Parent, class Child, Child* (Parent::*Creator)()>
CqdmlElement* QdmlAdopt(CxmlElement& parent) {
    auto* typed = dynamic_cast<Parent*>(&parent);
    return typed ? (typed->*Creator)() : nullptr;
}

template <class T, void (CqdmlDocument::*Register)(std::int32_t, T*)>
void QdmlRegisterId(CqdmlDocument& document, CqdmlElement& element) {
    T& typed = static_cast<T&>(element);
    (document.*Register)(static_cast<std::int32_t>(typed.GetId()), &typed);
}
