#include "core/CxmlElement.h"

#include <stdexcept>

#include "core/CxmlFormatter.h"

namespace {

// Column at which the next blank run becomes a line break instead of a space.
constexpr std::size_t kFoldWidth = 80;

[[noreturn]] void ThrowBadIndex() { throw std::out_of_range("invalid vector<T> subscript"); }

}  // namespace

const std::string& CxmlEmptyString() {
    static const std::string empty;
    return empty;
}

CxmlElement::CxmlElement(std::string name) : m_name(std::move(name)) {}

CxmlElement::~CxmlElement() = default;

void CxmlElement::Reset(std::string_view name) {
    m_name.assign(name);
    m_attributes.clear();
    m_children.clear();
    m_text.clear();
    m_foldColumn = 0;
    m_foldInBlankRun = true;
}

const CxmlAttribute& CxmlElement::GetAttribute(std::size_t index) const {
    if (index >= m_attributes.size()) ThrowBadIndex();
    return m_attributes[index];
}

CxmlAttribute& CxmlElement::AddAttribute(std::string_view name, std::string_view value) {
    return m_attributes.emplace_back(name, value);
}

CxmlAttribute& CxmlElement::AddAttribute(const CxmlAttribute& attribute) {
    return m_attributes.emplace_back(attribute);
}

CxmlElement* CxmlElement::GetChild(std::size_t index) {
    if (index >= m_children.size()) ThrowBadIndex();
    return m_children[index].get();
}

const CxmlElement* CxmlElement::GetChild(std::size_t index) const {
    if (index >= m_children.size()) ThrowBadIndex();
    return m_children[index].get();
}

CxmlElement* CxmlElement::AddChild(std::unique_ptr<CxmlElement> child) {
    if (!child) return nullptr;
    return m_children.emplace_back(std::move(child)).get();
}

CxmlElement* CxmlElement::NewChild(std::string tag) { return AddChild(std::make_unique<CxmlElement>(std::move(tag))); }

void CxmlElement::SetText(std::string text) {
    m_text = std::move(text);
    // Later pieces fold on from where this text leaves off.
    const std::size_t lineStart = m_text.rfind('\n');
    m_foldColumn = lineStart == std::string::npos ? m_text.size() : m_text.size() - lineStart - 1;
    m_foldInBlankRun = m_text.empty() || m_text.back() == ' ' || m_text.back() == '\t' || m_text.back() == '\n';
}

bool CxmlElement::IsDefault() const { return false; }

void CxmlElement::WriteAttributes(CxmlFormatter&) const {}

bool CxmlElement::HasText() const { return !m_text.empty(); }

void CxmlElement::WriteText(CxmlFormatter& formatter) const { formatter.WriteEscapedText(m_text); }

void CxmlElement::AddText(std::string_view piece) {
    for (char c : piece) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (m_foldInBlankRun) continue;
            m_foldInBlankRun = true;
            if (m_foldColumn >= kFoldWidth) {
                m_text += '\n';
                m_foldColumn = 0;
            } else {
                m_text += ' ';
                ++m_foldColumn;
            }
        } else {
            m_text += c;
            ++m_foldColumn;
            m_foldInBlankRun = false;
        }
    }
}
