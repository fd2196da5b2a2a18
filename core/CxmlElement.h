// The generic XML element tree that every XML file of the system is held in: an element is a tag,
// an ordered list of name/value attributes, an ordered list of owned children and a text. Typed
// element classes derive from CxmlElement and override its virtual operations; elements and
// attributes that no class claims stay plain CxmlElement/CxmlAttribute and travel unchanged
// through a read and a write. All texts are UTF-8; the writer turns them into the file's form.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/CqdLargeArray.h"

class CxmlFormatter;

// One name/value attribute, owned by its element.
class CxmlAttribute {
public:
    CxmlAttribute(std::string_view name, std::string_view value) : m_name(name), m_value(value) {}

    const std::string& GetName() const { return m_name; }
    const std::string& GetValue() const { return m_value; }

private:
    std::string m_name;
    std::string m_value;
};

// The shared empty text that element classes hand out as a default value.
const std::string& CxmlEmptyString();

class CxmlElement {
public:
    explicit CxmlElement(std::string name);
    virtual ~CxmlElement();

    CxmlElement(const CxmlElement&) = delete;
    CxmlElement& operator=(const CxmlElement&) = delete;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // Makes this a new element of the tag: no attributes, children or text. (The reader builds
    // every start tag in one such element.)
    void Reset(std::string_view name);

    // Attributes in the order they were added (for a parsed element: file order). An index at or
    // past the count throws std::out_of_range. A reference stays valid until the next AddAttribute.
    std::size_t GetAttributeCount() const { return m_content ? m_content->attributes.size() : 0; }
    const CxmlAttribute& GetAttribute(std::size_t index) const;
    CxmlAttribute& AddAttribute(std::string_view name, std::string_view value);
    CxmlAttribute& AddAttribute(const CxmlAttribute& attribute);

    // Children in the order they were added; the element owns them.
    std::size_t GetChildCount() const { return m_content ? m_content->children.size() : 0; }
    CxmlElement* GetChild(std::size_t index);
    const CxmlElement* GetChild(std::size_t index) const;
    // Appends child as the last child and returns it; a null child is ignored (returns null).
    CxmlElement* AddChild(std::unique_ptr<CxmlElement> child);
    // Appends a plain element with this tag and returns it.
    CxmlElement* NewChild(std::string tag);

    const std::string& GetText() const { return m_content ? m_content->text : CxmlEmptyString(); }
    void SetText(std::string text);
    // Appends without folding blanks.
    void AppendText(std::string_view text) { Contents().text.append(text); }

    // True tells the writer to leave this element and its whole subtree out.
    virtual bool IsDefault() const;
    // Writes the typed attributes of a derived class through the formatter's attribute writers.
    virtual void WriteAttributes(CxmlFormatter& formatter) const;
    virtual bool HasText() const;
    // Writes the text as character data (markup characters escaped).
    virtual void WriteText(CxmlFormatter& formatter) const;
    // Takes one piece of character data from the reader. The base folds blanks (space, tab, line
    // feed): blanks before the first other character vanish, every later run becomes one space, or
    // one line feed once 80 or more characters stand on the current line. The folding carries on
    // across pieces, so text the parser splits reads as if it had come in one piece. Classes whose
    // text has a format of its own override this.
    virtual void AddText(std::string_view piece);

private:
    // Everything but the tag, made when the first of it arrives: a file may hold millions of
    // leaf elements whose attributes all went into typed fields, and each of those then costs
    // only its tag and one pointer.
    struct Content {
        std::vector<CxmlAttribute> attributes;
        Content() = default;
        Content(const Content&) = delete;
        Content& operator=(const Content&) = delete;
        ~Content();
        // Deletes the children and keeps the room.
        void ClearChildren();

        // Owned: an element may have millions of children, and this list grows without copying.
        CqdLargeArray<CxmlElement*> children;
        std::string text;
        // Folding state of AddText, kept between pieces.
        std::size_t foldColumn = 0;
        bool foldInBlankRun = true;
    };

    Content& Contents();

    std::string m_name;
    std::unique_ptr<Content> m_content;
};
