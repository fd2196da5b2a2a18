/*
 * Keeps settings as named sections of name=value lines in a text file. The constructor loads the
 * file into m_sections, the getters look there without touching the disk, and a write changes
 * m_sections and then has Save write the whole profile again through a temporary file. Escape and
 * Unescape form a pair: what one writes the other must read back unchanged. Because Save works
 * from m_sections, lines that Read skipped, such as those without "=", are gone after the next
 * successful write.
 */
#include "toolkit/CtkProfile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/CqdAtomicFile.h"
#include "platform/MvRegularFile.h"

namespace {

// Folds the ASCII letters by hand, so the result does not depend on the locale; other bytes must
// match exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// extra: the one further character the text must not show bare ('=' in names, ']' in sections).
std::string Escape(const std::string& text, char extra) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || (extra != 0 && c == extra)) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            // A bare line break would end the entry, as Read takes the text line by line.
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Unescapes text[begin, end) up to the first bare stop character (none when stop is 0); returns
// the position after the unescaped part.
std::size_t Unescape(const std::string& text, std::size_t begin, char stop, std::string& out) {
    std::size_t i = begin;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (stop != 0 && c == stop) break;
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            // Any character other than n and r stands for itself after a backslash, which covers
            // the escaped backslash, "=", "]" and "[". For a\=b=c with stop "=", out becomes a=b
            // and the result is 4, the position of the bare "=". A lone backslash at the end of
            // the text is kept.
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += c;
        }
    }
    return i;
}

}  // namespace

// Backslashes in the key become folder separators: with HOME=/home/u, no XDG_CONFIG_HOME, key A\B
// and profile name C, the result is /home/u/.config/A/B/C/. The result ends in a slash, or is
// empty when neither variable gives a base.
std::string CtkProfile::GetDirectory(const std::string& key, const std::string& profileName) {
    std::string base;
    // A relative folder is no configuration home: it would follow the working folder, and the
    // preferences file recorded in the profile with it.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return std::string();
    }
    if (base.back() != '/') base += '/';
    for (const std::string& part : {key, profileName}) {
        if (part.empty()) continue;
        for (char c : part) base += c == '\\' ? '/' : c;
        if (base.back() != '/') base += '/';
    }
    return base;
}

CtkProfile::CtkProfile(std::string path) : m_path(std::move(path)) { Read(); }

void CtkProfile::Read() {
    // A profile that is no regular file is read as empty, like a missing one.
    std::FILE* file = MvOpenRegularFileStream(m_path);
    if (!file) return;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    std::istringstream in(text);
    // Index 0 is the section without a name, which takes the values standing before the first
    // section line.
    m_sections.push_back(Section{});
    std::size_t current = 0;
    std::string line;
    while (std::getline(in, line)) {
        // Accepts files with CR LF line ends. A carriage return that belongs to a value is not
        // lost, since Escape writes it as \r.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[') {
            Section section;
            const std::size_t end = Unescape(line, 1, ']', section.name);
            // Without a closing "]" the line is dropped, and the values after it still go to the
            // section before it.
            if (end >= line.size()) continue;
            // The empty section has no line of its own when written: what stands under "[]" is its.
            if (section.name.empty()) {
                current = 0;
                continue;
            }
            m_sections.push_back(std::move(section));
            current = m_sections.size() - 1;
            continue;
        }
        Value value;
        const std::size_t equals = Unescape(line, 0, '=', value.name);
        // A line needs a bare "=" and a name; "a=" is valid and gives an empty value.
        if (equals >= line.size() || value.name.empty()) continue;
        Unescape(line, equals + 1, 0, value.value);
        m_sections[current].values.push_back(std::move(value));
    }
}

// The first match in file order wins, and the search goes on through later sections of the same
// name. The pointer leads into m_sections, so it holds only until the next write.
const CtkProfile::Value* CtkProfile::Find(const std::string& section, const std::string& name) const {
    for (const Section& s : m_sections) {
        if (!SameName(s.name, section)) continue;
        for (const Value& v : s.values)
            if (SameName(v.name, name)) return &v;
    }
    return nullptr;
}

std::string CtkProfile::GetString(const std::string& section, const std::string& name,
                                  const std::string& fallback) const {
    const Value* value = Find(section, name);
    return value ? value->value : fallback;
}

int CtkProfile::GetInt(const std::string& section, const std::string& name, int fallback) const {
    const Value* value = Find(section, name);
    if (!value) return fallback;
    int number = 0;
    const char* first = value->value.data();
    const char* last = first + value->value.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole value must be a number in the int range: "12px", " 12", "+5" and an empty value
    // all give the fallback.
    return error == std::errc() && end == last && first != last ? number : fallback;
}

bool CtkProfile::Has(const std::string& section, const std::string& name) const {
    return Find(section, name) != nullptr;
}

// The value in memory changes before saving, so after a false from Save the getters still return
// the new value.
bool CtkProfile::WriteString(const std::string& section, const std::string& name, const std::string& value) {
    // Save looks at the first character of a name, and Read would drop a line without one.
    if (name.empty()) return false;
    Section* target = nullptr;
    for (Section& s : m_sections) {
        if (SameName(s.name, section)) {
            target = &s;
            break;
        }
    }
    if (!target) {
        // The empty section is written first, so it goes to the front.
        if (section.empty())
            target = &*m_sections.insert(m_sections.begin(), Section{});
        else
            target = &m_sections.emplace_back(Section{section, {}});
    }
    bool found = false;
    // Duplicates within the section are all updated. A value in a later section of the same name
    // stays, but Find meets this one first.
    for (Value& v : target->values) {
        if (SameName(v.name, name)) {
            v.value = value;
            found = true;
        }
    }
    if (!found) target->values.push_back(Value{name, value});
    return Save();
}

bool CtkProfile::WriteInt(const std::string& section, const std::string& name, int value) {
    return WriteString(section, name, std::to_string(value));
}

bool CtkProfile::Save() const {
    if (m_path.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
    CqdAtomicFile file(m_path);
    if (!file.IsReady()) return false;
    std::FILE* out = std::fopen(file.TempName().c_str(), "wb");
    if (!out) return false;
    std::string text;
    for (const Section& s : m_sections) {
        // Skips the nameless section that Read adds even when nothing stands in it.
        if (s.name.empty() && s.values.empty()) continue;
        if (!s.name.empty()) text += "[" + Escape(s.name, ']') + "]\n";
        for (const Value& v : s.values) {
            // A name that begins like a section line is escaped so it reads back as a name.
            const std::string name = Escape(v.name, '=');
            text += (name.front() == '[' ? "\\" : "") + name + "=" + Escape(v.value, 0) + "\n";
        }
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered data may reach the disk only on closing, so a full disk can first show here. The
    // stream is closed even after a short write, and Commit runs only when both steps succeeded.
    const bool closed = std::fclose(out) == 0;
    return written && closed && file.Commit();
}
