#include "project/CqdNameServer.h"

#include <algorithm>
#include <string>

namespace {

CqdString Suffixed(const CqdString& name, long long k) { return name + CqdString(" (" + std::to_string(k) + ")"); }

}  // namespace

CqdString CqdNameServer::Register(const CqdString& name) {
    if (!Contains(name)) {
        m_names.insert(name);
        return name;
    }
    auto next = m_nextFree.find(name);
    long long k = next == m_nextFree.end() ? 2 : next->second;
    while (Contains(Suffixed(name, k))) ++k;
    const CqdString registered = Suffixed(name, k);
    m_names.insert(registered);
    m_nextFree[name] = k + 1;
    return registered;
}

CqdString CqdNameServer::MakeUnique(const CqdString& name, int n) const {
    // Every candidate that is taken is a registered name, so the search ends within count + 1
    // tries; 64-bit counting keeps a start near the int range from overflowing.
    long long k = n;
    if (const auto next = m_nextFree.find(name); next != m_nextFree.end() && k >= 2) k = std::max(k, next->second);
    while (Contains(Suffixed(name, k))) ++k;
    return Suffixed(name, k);
}

bool CqdNameServer::Release(const CqdString& name) {
    if (m_names.erase(name) == 0) return false;
    // A released suffixed form is free again: the search for its name starts there next time.
    const int length = name.GetLength();
    if (length < 4 || name[length - 1] != u')') return true;
    int digits = length - 1;
    while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9') --digits;
    if (digits == length - 1 || digits < 2 || name[digits - 1] != u'(' || name[digits - 2] != u' ') return true;
    const auto next = m_nextFree.find(name.Left(digits - 2));
    if (next == m_nextFree.end()) return true;
    const std::string number = name.Mid(digits, length - 1 - digits).ToUtf8();
    // Only the exact decimal form a suffix is made in ("07" is no suffix of 7), and only numbers
    // below the search's start matter.
    if (number.size() > 18 || (number.size() > 1 && number[0] == '0')) return true;
    const long long k = std::stoll(number);
    if (k >= 2 && k < next->second) next->second = k;
    return true;
}
