#include "scene/CqdObjReader.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/CqdDiagnostics.h"
#include "platform/MvRegularFile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next blank-separated token of line from at on; empty at the end.
std::string_view NextToken(std::string_view line, std::size_t& at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return line.substr(start, at - start);
}

bool ParseDouble(std::string_view token, double& value) {
    // from_chars reads no leading '+'.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    const auto [ptr, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && ptr == end && std::isfinite(value);
}

bool ParseInt(std::string_view token, std::int64_t& value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    const auto [ptr, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && ptr == end;
}

// Appended piece by piece: g++ 12 warns of a false overlap in the optimised build otherwise. A
// file's bytes may be anything: control characters, bytes beyond ASCII, quotes and backslashes are
// shown escaped, so that the message stays one readable line of plain text.
std::string Quoted(std::string_view token) {
    constexpr std::size_t kShown = 40;
    std::string text;
    text.reserve(4 * kShown + 5);
    text.push_back('"');
    for (const char c : token.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text.push_back('\\');
            text.push_back(c);
        } else if (byte < 0x20 || byte >= 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            text.append("\\x");
            text.push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 15]);
        } else {
            text.push_back(c);
        }
    }
    if (token.size() > kShown) text.append("...");
    text.push_back('"');
    return text;
}

}  // namespace

void CqdObjReader::Clear() {
    m_triangles.clear();
    m_positions.clear();
}

bool CqdObjReader::Fail(std::size_t line, const std::string& what) {
    Clear();
    m_error = "line " + std::to_string(line) + ": " + what;
    return false;
}

bool CqdObjReader::ParseLine(std::string_view line, std::size_t number) {
    std::size_t at = 0;
    const std::string_view keyword = NextToken(line, at);
    if (keyword == "v") {
        double xyz[3];
        for (double& coordinate : xyz) {
            const std::string_view token = NextToken(line, at);
            if (token.empty()) return Fail(number, "a vertex needs three coordinates");
            if (!ParseDouble(token, coordinate))
                return Fail(number, "the coordinate " + Quoted(token) + " is not a finite number");
        }
        // A weight or vertex colours may follow; they are not read.
        m_positions.emplace_back(xyz[0], xyz[1], xyz[2]);
        return true;
    }
    if (keyword != "f") return true;
    std::vector<std::int32_t> corners;
    for (std::string_view token = NextToken(line, at); !token.empty(); token = NextToken(line, at)) {
        // v, v/vt, v/vt/vn or v//vn: only the vertex reference counts.
        const std::string_view reference = token.substr(0, token.find('/'));
        std::int64_t index = 0;
        if (!ParseInt(reference, index) || index == 0)
            return Fail(number, "the face corner " + Quoted(token) + " names no vertex");
        // A negative reference counts back from the last vertex read so far.
        const std::int64_t count = static_cast<std::int64_t>(m_positions.size());
        const std::int64_t zeroBased = index < 0 ? count + index : index - 1;
        // Forward references are checked once the file is read.
        if (zeroBased < 0 || zeroBased > INT32_MAX)
            return Fail(number, "the face corner " + Quoted(token) + " names no vertex");
        corners.push_back(static_cast<std::int32_t>(zeroBased));
    }
    if (corners.size() < 3) return Fail(number, "a face needs three corners");
    for (std::size_t k = 1; k + 1 < corners.size(); ++k)
        m_triangles.push_back({corners[0], corners[k], corners[k + 1]});
    return true;
}

bool CqdObjReader::Parse(std::string_view text) {
    Clear();
    m_error.clear();
    std::size_t number = 0;
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment runs to the end of the line, whatever words it holds.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        // A backslash at the end continues the record on the next line.
        const bool continued = !line.empty() && line.back() == '\\';
        if (continued) line.remove_suffix(1);
        if (joined.size() + line.size() > kMaxLineLength) return Fail(number, "the line is too long");
        if (continued || !joined.empty()) {
            joined.append(line);
            joined.push_back(' ');
            if (continued) continue;
            line = joined;
        }
        const bool ok = ParseLine(line, number);
        joined.clear();
        if (!ok) return false;
    }
    if (!joined.empty() && !ParseLine(joined, number)) return false;
    const std::size_t count = m_positions.size();
    for (const CqdObjTriangle& t : m_triangles)
        for (std::int32_t index : {t.a, t.b, t.c})
            if (static_cast<std::size_t>(index) >= count) {
                Clear();
                m_error = "a face names vertex " + std::to_string(index + std::int64_t{1}) + ", but the file has " +
                          std::to_string(count);
                return false;
            }
    return true;
}

bool CqdObjReader::Read(const CqdString& path) {
    Clear();
    m_error.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(MvOpenRegularFileStream(path.ToUtf8()), std::fclose);
    if (!file) {
        m_error = "The file was not opened";
        CqdDiagnosticText("The file was not opened\n");
        return false;
    }
    // The size is checked before anything is held, and again while reading, for a file that grows.
    const auto tooLarge = [this] {
        m_error = "the file is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
        return false;
    };
    if (struct stat info{}; fstat(fileno(file.get()), &info) == 0 && info.st_size > 0 &&
                            static_cast<std::uint64_t>(info.st_size) > kMaxFileSize)
        return tooLarge();
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (text.size() + got > kMaxFileSize) return tooLarge();
        text.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        m_error = "the file could not be read to its end";
        return false;
    }
    return Parse(text);
}
