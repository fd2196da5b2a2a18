// The registry of element names that keeps the names of a project unique: a name that is taken
// is registered as "name (2)", "name (3)" and so on, the suffix always built on the name asked
// for ("Shot (2)" asked again becomes "Shot (2) (2)"). Names are compared case-sensitively on
// their 16-bit code units.
#pragma once

#include <map>
#include <set>

#include "core/CqdString.h"

class CqdNameServer {
public:
    CqdNameServer() = default;
    virtual ~CqdNameServer() = default;

    bool Contains(const CqdString& name) const { return m_names.count(name) != 0; }
    // Registers the name, or its first free suffixed form from 2 when it is taken; returns the
    // name registered.
    CqdString Register(const CqdString& name);
    // The first of name + " (n)", name + " (n+1)", ... that is not registered; registers nothing.
    CqdString MakeUnique(const CqdString& name, int n) const;
    // True when the name was registered.
    bool Release(const CqdString& name);
    void Clear() {
        m_names.clear();
        m_nextFree.clear();
    }
    int GetCount() const { return static_cast<int>(m_names.size()); }

private:
    std::set<CqdString> m_names;
    // Per name that has been asked for while taken: every suffixed form from 2 up to, not
    // including, this number is registered. Registering many alike names (a project of
    // thousands of shots named alike) then costs one search each, not one per earlier name.
    std::map<CqdString, long long> m_nextFree;
};
