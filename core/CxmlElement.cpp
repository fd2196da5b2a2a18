/*
 * Stores an element's attributes, children and text in a block that Contents creates on the first
 * write, while reads of an element without one see zero counts and an empty text. Children are raw
 * pointers in the list but owned by it, so they are deleted with the block or on Reset. Parsed
 * character data arrives through AddText, whose folding state lives in the same block and carries
 * over from piece to piece.
 */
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

CxmlElement::Content::~Content() { ClearChildren(); }

// Deleting a child destroys its own block first, so the whole subtree goes, one level of recursion
// per level of depth.
void CxmlElement::Content::ClearChildren() {
    for (CxmlElement* child : children) delete child;
    children.clear();
}

CxmlElement::Content& CxmlElement::Contents() {
    if (!m_content) m_content = std::make_unique<Content>();
    return *m_content;
}

void CxmlElement::Reset(std::string_view name) {
    m_name.assign(name);
    if (!m_content) return;
    // Cleared rather than dropped: the reader resets one element for every start tag and keeps
    // the room its attributes took.
    m_content->attributes.clear();
    m_content->ClearChildren();
    m_content->text.clear();
    m_content->foldColumn = 0;
    m_content->foldInBlankRun = true;
}

const CxmlAttribute& CxmlElement::GetAttribute(std::size_t index) const {
    // The count is 0 while no block exists, so this check also guards the dereference below.
    if (index >= GetAttributeCount()) ThrowBadIndex();
    return m_content->attributes[index];
}

CxmlAttribute& CxmlElement::AddAttribute(std::string_view name, std::string_view value) {
    return Contents().attributes.emplace_back(name, value);
}

CxmlAttribute& CxmlElement::AddAttribute(const CxmlAttribute& attribute) {
    return Contents().attributes.emplace_back(attribute);
}

CxmlElement* CxmlElement::GetChild(std::size_t index) {
    if (index >= GetChildCount()) ThrowBadIndex();
    return m_content->children[index];
}

const CxmlElement* CxmlElement::GetChild(std::size_t index) const {
    if (index >= GetChildCount()) ThrowBadIndex();
    return m_content->children[index];
}

CxmlElement* CxmlElement::AddChild(std::unique_ptr<CxmlElement> child) {
    if (!child) return nullptr;
    // The list takes the pointer before release gives up ownership: if growing the list throws,
    // the unique_ptr still deletes the child.
    Contents().children.push_back(child.get());
    return child.release();
}

CxmlElement* CxmlElement::NewChild(std::string tag) { return AddChild(std::make_unique<CxmlElement>(std::move(tag))); }

void CxmlElement::SetText(std::string text) {
    Content& content = Contents();
    content.text = std::move(text);
    // Later pieces fold on from where this text leaves off.
    const std::string& set = content.text;
    const std::size_t lineStart = set.rfind('\n');
    // Counts the bytes after the last line feed: "ab\ncde" has size 6 and its feed at 2, giving 3.
    content.foldColumn = lineStart == std::string::npos ? set.size() : set.size() - lineStart - 1;
    content.foldInBlankRun = set.empty() || set.back() == ' ' || set.back() == '\t' || set.back() == '\n';
}

bool CxmlElement::IsDefault() const { return false; }

// CxmlFormatter writes the listed attributes itself, so writing them here too would output them
// twice.
void CxmlElement::WriteAttributes(CxmlFormatter&) const {}

bool CxmlElement::HasText() const { return !GetText().empty(); }

void CxmlElement::WriteText(CxmlFormatter& formatter) const { formatter.WriteEscapedText(GetText()); }

void CxmlElement::AddText(std::string_view piece) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // Blanks before the first other character vanish, so blanks between child elements make no
    // content of their own.
    if (!m_content) {
        while (!piece.empty() && blank(piece.front())) piece.remove_prefix(1);
        // A piece of blanks alone returns before Contents, so no block is allocated for it.
        if (piece.empty()) return;
    }
    Content& content = Contents();
    for (char c : piece) {
        if (blank(c)) {
            // The flag starts true, which drops leading blanks, and it outlives the call: "a "
            // followed by " b" gives "a b", just as "a  b" does.
            if (content.foldInBlankRun) continue;
            content.foldInBlankRun = true;
            // Lines break only at blanks, so a longer word stays whole; the column counts bytes,
            // so a two-byte UTF-8 character adds 2.
            if (content.foldColumn >= kFoldWidth) {
                content.text += '\n';
                content.foldColumn = 0;
            } else {
                content.text += ' ';
                ++content.foldColumn;
            }
        } else {
            content.text += c;
            ++content.foldColumn;
            content.foldInBlankRun = false;
        }
    }
}
