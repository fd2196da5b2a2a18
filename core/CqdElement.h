// Roots of the project's element classes. Every element (shots, stitches, cameras, the project
// database itself, scene nodes) derives from CqdElementNamed, markers from CqdElement directly;
// whoever owns an element destroys it through the virtual destructor.
#pragma once

#include <cstdint>

#include "core/CqdString.h"

class CqdElement {
public:
    virtual ~CqdElement() = default;
};

class CqdElementNamed : public CqdElement {
public:
    // The name as shown to the user and written to the project file. Unique names are kept by
    // the project database's name registry, not here.
    const CqdString& GetName() const { return m_name; }
    void SetName(const CqdString& name) { m_name = name; }

    // The element type in the top 8 bits, a per-type serial in the low 24; assigned by the
    // project database when it registers the element.
    int32_t GetElementId() const { return m_elementId; }
    void SetElementId(int32_t id) { m_elementId = id; }

private:
    CqdString m_name;
    int32_t m_elementId = 0;
};
