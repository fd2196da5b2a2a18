/*
 * Holds the fallbacks for classes without their own rules and the recursive test for leaving
 * elements out.
 */
#include "qdml/CqdmlElement.h"

bool CqdmlElement::ReadAttribute(std::string_view, std::string_view, bool*) { return false; }

bool CqdmlElement::IsDefaultValue() const { return false; }

bool CqdmlElement::IsDefault() const {
    // Asked first, so a class without a rule never has its children examined.
    if (!IsDefaultValue()) return false;
    if (GetAttributeCount() > 0 || !GetText().empty()) return false;
    for (std::size_t i = 0; i < GetChildCount(); ++i)
        if (!GetChild(i)->IsDefault()) return false;
    return true;
}

void QdmlThrowBadIndex() { throw std::out_of_range("invalid vector<T> subscript"); }
