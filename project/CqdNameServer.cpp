#include "project/CqdNameServer.h"

#include <string>

CqdString CqdNameServer::Register(const CqdString& name) {
    const CqdString registered = Contains(name) ? MakeUnique(name, 2) : name;
    m_names.insert(registered);
    return registered;
}

CqdString CqdNameServer::MakeUnique(const CqdString& name, int n) const {
    // Every candidate that is taken is a registered name, so the search ends within count + 1
    // tries; 64-bit counting keeps a start near the int range from overflowing.
    for (long long k = n;; ++k) {
        const CqdString candidate = name + CqdString(" (" + std::to_string(k) + ")");
        if (!Contains(candidate)) return candidate;
    }
}
