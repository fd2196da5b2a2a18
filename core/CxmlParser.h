// Reads an XML file into a CxmlDocument. For every start tag the reader builds a plain
// CxmlElement (tag and attributes in file order) and asks the factory operation CreateElement
// what the tree keeps; a derived parser replaces only that step to turn generic elements into
// typed ones. Character data goes to the kept element's AddText.
//
//     CxmlDocument document;
//     CxmlParser parser;
//     if (!parser.Parse(path, document)) show(parser.GetErrorMessage());
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/CxmlTranscoder.h"

class CxmlDocument;
class CxmlElement;

class CxmlParser : public CxmlTranscoder {
public:
    // Deepest element nesting a file may have; deeper files fail to read (the tree and its writer
    // are recursive).
    static constexpr std::size_t kMaxDepth = 2000;

    CxmlParser() = default;
    ~CxmlParser() override;

    // Fills document (which must have no root yet) from the file at path. True when the file was
    // read with no error; otherwise false, GetErrorMessage tells why, and the elements read before
    // the failure stay in the document.
    bool Parse(const std::string& path, CxmlDocument& document);

    // The first error of the last Parse, with its line number when known; empty after success.
    const std::string& GetErrorMessage() const { return m_errorMessage; }

    // Decides what the tree keeps for one start tag. element is the generic element (tag and
    // attributes, no children or text yet); parent is what was kept for the enclosing element
    // (null at the top and inside a dropped element). Return the element the tree keeps, attached
    // to parent or made the root: either element itself (moved into the tree) or one of your own
    // making; return null to drop the element with everything inside it. Whatever is left in
    // element afterwards stays the reader's, which destroys it or reuses it for the next start
    // tag (so keep no pointer to an element you did not take). The base attaches element to
    // parent, or makes it the root when there is no parent and the document has none yet.
    virtual CxmlElement* CreateElement(std::unique_ptr<CxmlElement>& element, CxmlElement* parent);

    // Messages of the parser; the base does nothing with them.
    virtual void OnWarning(std::uint64_t line, const std::string& message);
    virtual void OnError(std::uint64_t line, const std::string& message);
    virtual void OnFatalError(std::uint64_t line, const std::string& message);
    virtual void OnException(const std::string& message);

protected:
    CxmlDocument* GetDocument() { return m_document; }
    // Called from CreateElement for content the document must not be read with (a value that
    // cannot be read): the read stops after this start tag and fails with the message, the
    // document keeping what was read before.
    void RefuseDocument(const std::string& message);

private:
    friend class CxrsParser;

    CxmlDocument* m_document = nullptr;
    std::string m_errorMessage;
    std::string m_refusal;  // set by RefuseDocument, taken by the reader after the start tag
};
