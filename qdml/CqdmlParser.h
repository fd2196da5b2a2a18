// The element factory of QDML files: for every start tag it creates the element of the tag's class
// (QdmlTagTable), lets the expected parent adopt it through its typed creator, decodes the
// attributes the class knows, keeps every other attribute and unknown element in place, and
// registers the elements that carry an id.
//
//     CqdmlDocument document;
//     CqdmlParser parser;
//     if (!parser.Parse(path, document) || !document.GetProject()) fail(parser.GetErrorMessage());
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/CxmlParser.h"

class CqdmlDocument;
class CqdmlElement;
struct QdmlTagRow;

class CqdmlParser : public CxmlParser {
public:
    CqdmlParser();
    // A factory over another tag table (for tests of the factory's rules).
    explicit CqdmlParser(std::span<const QdmlTagRow> table);
    ~CqdmlParser() override;

    // The document given to Parse must be a CqdmlDocument; any other document is filled with
    // generic elements only.
    CxmlElement* CreateElement(std::unique_ptr<CxmlElement>& element, CxmlElement* parent) override;

private:
    const QdmlTagRow* FindTag(std::string_view tag) const;
    CqdmlElement* CreateTyped(const QdmlTagRow& row, CxmlElement* parent, CqdmlDocument& document);

    std::span<const QdmlTagRow> m_table;
    std::vector<std::string_view> m_tags;  // the rows' tags, in the table's order
    // The index of the row found last, tried first: elements of one kind mostly follow each other.
    mutable std::size_t m_last = 0;
};
