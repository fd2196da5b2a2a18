/*
 * Builds typed elements from start tags: FindTag picks the table row, CreateTyped makes the
 * element and places it under its parent or at the top, and CreateElement then hands it the
 * attributes one by one. A tag without a usable row goes to the generic factory of CxmlParser, as
 * does every tag when the document is not a CqdmlDocument.
 */
#include "qdml/CqdmlParser.h"

#include <string>
#include <string_view>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlProject.h"
#include "qdml/QdmlTagTable.h"

CqdmlParser::CqdmlParser() : CqdmlParser(QdmlTagTable()) {}

// Keeps views of the rows and of their tag texts, not copies, so the table must outlive the
// parser.
CqdmlParser::CqdmlParser(std::span<const QdmlTagRow> table) : m_table(table) {
    m_tags.reserve(table.size());
    for (const QdmlTagRow& row : table) m_tags.emplace_back(row.tag);
}

CqdmlParser::~CqdmlParser() = default;

const QdmlTagRow* CqdmlParser::FindTag(std::string_view tag) const {
    if (m_last < m_tags.size() && QdmlSameText(tag, m_tags[m_last])) return &m_table[m_last];
    for (std::size_t i = 0; i < m_tags.size(); ++i) {
        if (QdmlSameText(tag, m_tags[i])) {
            // Changed even in a const method, so one parser must not serve two threads at once.
            m_last = i;
            return &m_table[i];
        }
    }
    return nullptr;
}

CqdmlElement* CqdmlParser::CreateTyped(const QdmlTagRow& row, CxmlElement* parent, CqdmlDocument& document) {
    if (std::string_view(row.tag) == CqdmlProject::kTag) {
        // A "QDML" below the top is a project of its own, not the document's.
        if (parent) return static_cast<CqdmlElement*>(parent->AddChild(row.make()));
        return document.NewProject();
    }
    if (!parent) {
        // A second top-level element gets null, which CreateElement passes on to its caller.
        if (document.GetRootElement()) return nullptr;
        std::unique_ptr<CqdmlElement> made = row.make();
        CqdmlElement* kept = made.get();
        return document.SetRootElement(std::move(made)) ? kept : nullptr;
    }
    // An adopter that returns null does not end the search; if none accepts, the element is added
    // as a plain child.
    for (const QdmlAdopter& adopter : row.adopters) {
        if (adopter.parentTag && adopter.adopt && parent->GetName() == adopter.parentTag) {
            if (CqdmlElement* adopted = adopter.adopt(*parent)) return adopted;
        }
    }
    return static_cast<CqdmlElement*>(parent->AddChild(row.make()));
}

CxmlElement* CqdmlParser::CreateElement(std::unique_ptr<CxmlElement>& element, CxmlElement* parent) {
    auto* document = dynamic_cast<CqdmlDocument*>(GetDocument());
    const QdmlTagRow* row = FindTag(element->GetName());
    if (!document || !row || !row->make) return CxmlParser::CreateElement(element, parent);

    CqdmlElement* made = CreateTyped(*row, parent, *document);
    if (!made) return nullptr;
    for (std::size_t i = 0; i < element->GetAttributeCount(); ++i) {
        const CxmlAttribute& attribute = element->GetAttribute(i);
        bool malformed = false;
        if (!made->ReadAttribute(attribute.GetName(), attribute.GetValue(), &malformed)) {
            made->AddAttribute(attribute);
        } else if (malformed) {
            // Read without the list, the element would be written back without it by the next save.
            RefuseDocument("element " + made->GetName() + ": its \"" + std::string(attribute.GetName()) +
                           "\" list cannot be read: the document's lists ask for more than " +
                           std::to_string(CxmlTranscoder::kMaxDocumentRangeValues) + " values");
            return made;
        } else if (attribute.GetName() == "i" && row->registerId) {
            // Runs right after "i" is decoded, so the id is set, but attributes that follow "i"
            // still hold their defaults.
            row->registerId(*document, *made);
        }
    }
    return made;
}
