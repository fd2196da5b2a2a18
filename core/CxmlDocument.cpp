/*
 * Lets a document's root be set only once: while one stands, both setters refuse and leave the
 * tree unchanged.
 */
#include "core/CxmlDocument.h"

CxmlDocument::~CxmlDocument() = default;

bool CxmlDocument::SetRootElement(std::unique_ptr<CxmlElement>&& element) {
    if (m_root || !element) return false;
    m_root = std::move(element);
    return true;
}

CxmlElement* CxmlDocument::NewRootElement(std::string tag) {
    if (m_root) return nullptr;
    m_root = std::make_unique<CxmlElement>(std::move(tag));
    return m_root.get();
}
