// An XML document: the root element with its tree, and the name of the document type (empty for
// every file the system writes, which are then declared standalone). The document owns the tree;
// it is filled by CxmlParser::Parse or by code and written by CxmlFormatter.
#pragma once

#include <memory>
#include <string>

#include "core/CxmlElement.h"

class CxmlDocument {
public:
    CxmlDocument() = default;
    explicit CxmlDocument(std::string dtdName) : m_dtdName(std::move(dtdName)) {}
    virtual ~CxmlDocument();

    CxmlDocument(const CxmlDocument&) = delete;
    CxmlDocument& operator=(const CxmlDocument&) = delete;

    const std::string& GetDtdName() const { return m_dtdName; }
    void SetDtdName(std::string name) { m_dtdName = std::move(name); }

    CxmlElement* GetRootElement() { return m_root.get(); }
    const CxmlElement* GetRootElement() const { return m_root.get(); }
    // Takes the element as root and returns true; with a root already set returns false and
    // leaves element with the caller, untouched.
    bool SetRootElement(std::unique_ptr<CxmlElement>&& element);
    // Creates a plain root element with this tag; null when a root is already set.
    CxmlElement* NewRootElement(std::string tag);

private:
    std::string m_dtdName;
    std::unique_ptr<CxmlElement> m_root;
};
