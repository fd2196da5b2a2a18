// Keymaps of the tests' own: a table of the characters the first group of a keyboard types, each
// with its key (an evdev code, which names a position) and shift level; and a German layout's
// punctuation, where "+" is a key of its own and "=" needs Shift.
#pragma once

#include <map>
#include <utility>

#include "toolkit/CtkKeymapLayout.h"

class TableKeymap : public CtkKeymap {
public:
    explicit TableKeymap(std::map<int, std::pair<int, int>> keys) : m_keys(std::move(keys)) {}
    bool FindKey(int character, int& key, int& level) const override {
        auto it = m_keys.find(character);
        if (it == m_keys.end()) return false;
        key = it->second.first;
        level = it->second.second;
        return true;
    }

    static const TableKeymap& German() {
        static const TableKeymap german({{'+', {35, 0}},
                                         {'*', {35, 1}},
                                         {'=', {19, 1}},
                                         {'-', {61, 0}},
                                         {'#', {51, 0}},
                                         {'<', {94, 0}},
                                         {'~', {35, 2}}});
        return german;
    }

private:
    std::map<int, std::pair<int, int>> m_keys;
};
