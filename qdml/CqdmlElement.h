// The base of every QDML element class. A class derives from CqdmlElementT<itself>, lists its
// typed attributes once in a static QdmlAttribute table, and keeps its children in QdmlChildList
// (kinds that repeat) and QdmlChildSlot (kinds it uses one of; the first created stays). Children
// are always owned by the generic child list of CxmlElement, so unknown and unexpected children
// are kept and written back in place; the typed lists and slots only point into it.
//
// Adding an element class (say "SHOT"):
//   1. qdml/CqdmlShot.h/.cpp:
//        class CqdmlShot : public CqdmlElementT<CqdmlShot> {
//        public:
//            static constexpr const char* kTag = "SHOT";
//            CqdmlShot() : CqdmlElementT(kTag) { ResetAttributes(); }
//            static const QdmlAttributeTable<CqdmlShot>& Attributes();   // the table, in writing order
//            std::uint32_t GetId() const { return m_id; }                 // setters and getters by hand
//            CqdmlTimeRange* NewTimeRange() { return m_timeRange.New(*this); }   // in the .cpp
//        protected:
//            bool IsDefaultValue() const override;   // only when the class may be left out
//        private:
//            std::uint32_t m_id;                      // no initialisers: ResetAttributes sets defaults
//            QdmlChildSlot<CqdmlTimeRange> m_timeRange;
//        };
//        const QdmlAttributeTable<CqdmlShot>& CqdmlShot::Attributes() {
//            static const QdmlAttributeTable<CqdmlShot> table{
//                QdmlAttribute<CqdmlShot>::Unsigned("i", &CqdmlShot::m_id, 0, QdmlWritten::WhenNotDefault), ...};
//            return table;
//        }
//   2. Its row in qdml/QdmlTagTable.cpp: the make function and the adopting parents' creators
//      (and the id registration for the classes that carry "i").
//   3. The parent's creator (e.g. CqdmlProject::NewShot in CqdmlProject.cpp).
// Classes with text of their own override HasText, WriteText and AddText of CxmlElement.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/CqdLargeArray.h"
#include "core/CxmlElement.h"
#include "qdml/QdmlAttribute.h"

template <class E>
using QdmlAttributeTable = std::vector<QdmlAttribute<E>>;

class CqdmlElement : public CxmlElement {
public:
    explicit CqdmlElement(const char* tag) : CxmlElement(tag) {}

    // Decodes one parsed attribute into the typed field of that name and returns true; false when
    // the class knows no attribute of that name (the factory then keeps it as it is). A value of a
    // known attribute that cannot be read leaves the field as it was and sets `malformed` (when
    // given): an integer list whose ranges ask for more numbers than a document may hold.
    virtual bool ReadAttribute(std::string_view name, std::string_view value, bool* malformed = nullptr);

    // True when the class's own rule says its values are default and nothing else would be
    // written: no kept attributes, no kept text and no child that is written. So unknown content
    // always survives a read and a write. Classes state their rule in IsDefaultValue.
    bool IsDefault() const final;

protected:
    // The class's rule for leaving the element out; the base never leaves an element out.
    virtual bool IsDefaultValue() const;
};

template <class E>
class CqdmlElementT : public CqdmlElement {
public:
    void WriteAttributes(CxmlFormatter& formatter) const override {
        for (const QdmlAttribute<E>& attribute : E::Attributes()) attribute.Write(Self(), formatter);
    }

    bool ReadAttribute(std::string_view name, std::string_view value, bool* malformed = nullptr) override {
        for (const QdmlAttribute<E>& attribute : E::Attributes()) {
            if (QdmlSameText(name, attribute.GetName())) {
                if (!attribute.Read(Self(), value) && malformed) *malformed = true;
                return true;
            }
        }
        return false;
    }

protected:
    explicit CqdmlElementT(const char* tag) : CqdmlElement(tag) {}

    // Sets every attribute of the table to its default; the class's constructor calls it.
    void ResetAttributes() {
        for (const QdmlAttribute<E>& attribute : E::Attributes()) attribute.SetDefault(Self());
    }

    // True when every attribute of the table holds its default.
    bool AttributesAtDefault() const {
        for (const QdmlAttribute<E>& attribute : E::Attributes())
            if (!attribute.IsDefault(Self())) return false;
        return true;
    }

private:
    E& Self() { return static_cast<E&>(*this); }
    const E& Self() const { return static_cast<const E&>(*this); }
};

[[noreturn]] void QdmlThrowBadIndex();

// Children of one kind that may repeat, in creation order. Does not own them.
template <class T>
class QdmlChildList {
public:
    // Creates a child with its defaults, appends it to owner's generic children and to this list.
    T* New(CxmlElement& owner) {
        T* child = static_cast<T*>(owner.AddChild(std::make_unique<T>()));
        m_items.push_back(child);
        return child;
    }
    std::size_t GetCount() const { return m_items.size(); }
    // An index at or past the count throws std::out_of_range.
    T* Get(std::size_t index) const {
        if (index >= m_items.size()) QdmlThrowBadIndex();
        return m_items[index];
    }

private:
    CqdLargeArray<T*> m_items;
};

// The one child of a kind that an element uses: the first one created. Later ones live only in
// the generic children. T may be a common base when two kinds share one slot; New<Kind> then says
// which kind to create. Does not own the child.
template <class T>
class QdmlChildSlot {
public:
    template <class Kind = T>
    Kind* New(CxmlElement& owner) {
        Kind* child = static_cast<Kind*>(owner.AddChild(std::make_unique<Kind>()));
        if (!m_child) m_child = child;
        return child;
    }
    T* Get() const { return m_child; }

private:
    T* m_child = nullptr;
};
