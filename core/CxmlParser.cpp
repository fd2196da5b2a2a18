#include "core/CxmlParser.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/CxmlDocument.h"
#include "core/CxmlElement.h"
#include "platform/MvSaxReader.h"

namespace {

// The parser library prefixes some messages with the exception's type ("... Message: text");
// only the text after the first "Message:" is of use.
std::string CleanMessage(const std::string& message) {
    const std::string marker = "Message:";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) return message;
    std::string rest = message.substr(at + marker.size());
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    return rest;
}

}  // namespace

// Builds the element tree from the reader's events through the factory, keeping the stack of
// open elements (an entry is null for an element the factory dropped).
class CxrsParser : public MvSaxHandler {
public:
    explicit CxrsParser(CxmlParser& factory) : m_factory(factory) {}

    int GetErrorCount() const { return m_errorCount; }

    bool StartElement(std::string_view name, std::span<const MvSaxAttribute> attributes) override {
        if (m_stack.size() >= CxmlParser::kMaxDepth) {
            FatalError(0, "elements are nested more than " + std::to_string(CxmlParser::kMaxDepth) + " deep");
            return false;
        }
        // One generic element serves every start tag that the factory does not keep as it is
        // (typed elements are made anew), so such a tag costs no allocation of its own.
        if (m_generic)
            m_generic->Reset(name);
        else
            m_generic = std::make_unique<CxmlElement>(std::string(name));
        for (const MvSaxAttribute& attribute : attributes) m_generic->AddAttribute(attribute.name, attribute.value);
        const CxmlElement* generic = m_generic.get();
        CxmlElement* parent = m_stack.empty() ? nullptr : m_stack.back();
        m_stack.push_back(m_factory.CreateElement(m_generic, parent));
        // Taken into the tree (null now), or replaced by the factory: then it is not ours to reuse.
        if (m_generic.get() != generic) m_generic.reset();
        if (!m_factory.m_refusal.empty()) {
            FatalError(0, m_factory.m_refusal);
            return false;
        }
        return true;
    }

    void EndElement() override {
        if (!m_stack.empty()) m_stack.pop_back();
    }

    void Characters(std::string_view text) override {
        if (!m_stack.empty() && m_stack.back()) m_stack.back()->AddText(text);
    }

    void Warning(std::uint64_t line, const std::string& message) override {
        m_factory.OnWarning(line, CleanMessage(message));
    }
    void Error(std::uint64_t line, const std::string& message) override {
        const std::string text = CleanMessage(message);
        Count(text, line);
        m_factory.OnError(line, text);
    }
    void FatalError(std::uint64_t line, const std::string& message) override {
        const std::string text = CleanMessage(message);
        Count(text, line);
        m_factory.OnFatalError(line, text);
    }
    void Exception(const std::string& message) override {
        const std::string text = CleanMessage(message);
        Count(text, 0);
        m_factory.OnException(text);
    }

private:
    void Count(const std::string& message, std::uint64_t line) {
        if (m_errorCount++ == 0)
            m_factory.m_errorMessage = line ? "line " + std::to_string(line) + ": " + message : message;
    }

    CxmlParser& m_factory;
    std::unique_ptr<CxmlElement> m_generic;
    std::vector<CxmlElement*> m_stack;
    int m_errorCount = 0;
};

CxmlParser::~CxmlParser() = default;

bool CxmlParser::Parse(const std::string& path, CxmlDocument& document) {
    m_document = &document;
    m_errorMessage.clear();
    m_refusal.clear();
    CxrsParser handler(*this);
    // The typed elements of a document expand their lists while it is read.
    CxmlRangeBudget budget;
    MvReadXmlFile(path, handler);
    return handler.GetErrorCount() == 0;
}

CxmlElement* CxmlParser::CreateElement(std::unique_ptr<CxmlElement>& element, CxmlElement* parent) {
    if (parent) return parent->AddChild(std::move(element));
    if (!m_document || m_document->GetRootElement()) return nullptr;
    CxmlElement* kept = element.get();
    return m_document->SetRootElement(std::move(element)) ? kept : nullptr;
}

void CxmlParser::RefuseDocument(const std::string& message) {
    if (m_refusal.empty()) m_refusal = message;
}

void CxmlParser::OnWarning(std::uint64_t, const std::string&) {}
void CxmlParser::OnError(std::uint64_t, const std::string&) {}
void CxmlParser::OnFatalError(std::uint64_t, const std::string&) {}
void CxmlParser::OnException(const std::string&) {}
