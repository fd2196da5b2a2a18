#include "core/CqdMessageServer.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/MvRegularFile.h"

namespace {

// The longest line, line end excluded, that a message file may hold.
constexpr size_t kMaxLineBytes = 1022;

const CqdString& Blanks() {
    static const CqdString set(" \t\n");
    return set;
}

// atoi rules (leading white space, optional sign, digits up to the first other character, no
// digits giving 0), except that an id beyond the 32-bit range is refused instead of wrapping.
bool ParseId(const CqdString& text, int& id) {
    const int length = text.GetLength();
    int i = 0;
    while (i < length && (text.GetAt(i) == u' ' || (text.GetAt(i) >= u'\t' && text.GetAt(i) <= u'\r'))) ++i;
    bool negative = false;
    if (i < length && (text.GetAt(i) == u'+' || text.GetAt(i) == u'-')) negative = text.GetAt(i++) == u'-';
    int64_t value = 0;
    for (; i < length && text.GetAt(i) >= u'0' && text.GetAt(i) <= u'9'; ++i) {
        value = value * 10 + (text.GetAt(i) - u'0');
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    id = static_cast<int>(value);
    return true;
}

}  // namespace

CqdMessageServer& CqdMessageServer::GetInstance() {
    static CqdMessageServer instance;
    return instance;
}

void CqdMessageServer::SetMessage(int id, const CqdString& text) {
    CqdString& stored = m_messages[id];
    stored = text;
    stored.TrimLeft(Blanks());
}

CqdString CqdMessageServer::GetMessage(int id) const {
    const auto it = m_messages.find(id);
    return it == m_messages.end() ? CqdString() : it->second;
}

bool CqdMessageServer::Lookup(int id, CqdString& text) const {
    const auto it = m_messages.find(id);
    if (it == m_messages.end()) return false;
    text = it->second;
    return true;
}

void CqdMessageServer::Clear() { m_messages.clear(); }

bool CqdMessageServer::Load(const CqdString& path) {
    Clear();
    return Read(path, true);
}

bool CqdMessageServer::Read(const CqdString& path, bool replace) {
    const CqdString narrowPath(path);
    FILE* file = MvOpenRegularFileStream(narrowPath.GetMultiByte());
    if (!file) return false;

    // Editors on some systems start UTF-8 files with a byte-order mark; it is not part of an id.
    // Bytes read while looking for it are handed out again first.
    int pending[3];
    int pendingCount = 0, pendingNext = 0;
    for (const unsigned char mark : {0xEF, 0xBB, 0xBF}) {
        const int c = std::getc(file);
        pending[pendingCount++] = c;
        if (c != mark) break;
    }
    if (pendingCount == 3 && pending[2] == 0xBF) pendingCount = 0;
    const auto next = [&]() { return pendingNext < pendingCount ? pending[pendingNext++] : std::getc(file); };

    // Byte by byte, so that no line can overrun anything: a line longer than the format allows
    // is dropped whole rather than cut, since its tail would otherwise read as a line of its own.
    std::string line;
    bool overlong = false;
    for (;;) {
        const int c = next();
        if (c == EOF || c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!overlong && line.size() <= kMaxLineBytes) ReadLine(line, replace);
            line.clear();
            overlong = false;
            if (c == EOF) break;  // end of file or read error: either way reading ends
            continue;
        }
        if (overlong) continue;
        line.push_back(static_cast<char>(c));
        if (line.size() > kMaxLineBytes + 1) overlong = true;  // + 1: room for the CR of a CRLF
    }
    std::fclose(file);
    return true;
}

void CqdMessageServer::ReadLine(const std::string& bytes, bool replace) {
    CqdString line(bytes);  // invalid UTF-8 converts to the empty string, which is skipped
    line.TrimLeft(Blanks());
    line.TrimRight(Blanks());
    if (line.GetLength() < 2) return;
    if (line.GetAt(0) == u'/' && line.GetAt(1) == u'/') return;

    int separator = line.Find(" ");
    if (separator < 0) separator = line.Find("\t");
    if (separator < 0) return;

    int id = 0;
    if (!ParseId(line.Left(separator), id) || id == 0) return;
    if (!replace && m_messages.count(id)) return;

    CqdString rest = line.Mid(separator + 1);
    rest.TrimLeft(Blanks());
    std::u16string text;
    const int length = rest.GetLength();
    for (int i = 0; i < length; ++i) {
        if (rest.GetAt(i) == u'\\' && i + 1 < length && rest.GetAt(i + 1) == u'n') {
            text.push_back(u'\n');
            ++i;
        } else {
            text.push_back(rest.GetAt(i));
        }
    }
    if (text.empty()) return;
    m_messages[id] = CqdString(text);
}
