/*
 * Splits, joins and converts paths as UTF-16 text, and asks the system for full paths, temporary
 * files and program files. The text functions build on Split, which returns views into its
 * argument, and on Normalize, which brings directories to one form with forward slashes, a closing
 * slash and a "/" before a drive letter. In that form directories can be compared as plain
 * prefixes; ToUsable takes the lead off the drive again. The relative and absolute conversions
 * work on the text alone and do not look at the disk.
 */
#include "core/CqdPath.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/CqdSystem.h"

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// The view borrows the string's characters, so the string must outlive it unchanged.
TextView View(const CqdString& text) { return {text.GetWideChars(), static_cast<std::size_t>(text.GetLength())}; }

bool IsSeparator(char16_t ch) { return ch == u'/' || ch == u'\\'; }

bool IsDriveAt(TextView text, std::size_t at) {
    if (text.size() < at + 2 || text[at + 1] != u':') return false;
    const char16_t letter = text[at];
    return (letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z');
}

// Views into the text given to Split, valid only as long as that text.
struct SplitParts {
    TextView drive, directory, title, extension;
};

// 'C:/a.b/shot.tar.gz' splits into 'C:', '/a.b/', 'shot.tar' and '.gz': the directory keeps its
// closing separator and the extension its dot.
SplitParts Split(TextView path) {
    SplitParts parts;
    if (IsDriveAt(path, 0)) {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    std::size_t nameStart = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) {
            nameStart = i;
            break;
        }
    }
    parts.directory = path.substr(0, nameStart);
    const TextView name = path.substr(nameStart);
    // Searched in the name only, so a dot in a folder name starts no extension. Without a dot the
    // whole name is the title; '.profile' has an empty title.
    const std::size_t dot = name.rfind(u'.');
    parts.title = name.substr(0, dot);
    if (dot != TextView::npos) parts.extension = name.substr(dot);
    return parts;
}

Text Join(TextView a, TextView b) {
    Text joined(a);
    joined += b;
    return joined;
}

bool EndsWithSeparator(TextView text) { return !text.empty() && IsSeparator(text.back()); }

std::size_t CountSlashes(TextView text) {
    std::size_t count = 0;
    for (char16_t ch : text) count += ch == u'/';
    return count;
}

Text Repeat(TextView piece, std::size_t times) {
    Text out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// 'C:\p' becomes '/C:/p/', or 'C:/p/' with noLead, and 'p' becomes 'p/'. Empty stays empty, since
// a lone slash would mean the root.
Text Normalize(TextView directory, bool noLead) {
    if (directory.empty()) return Text();
    Text out(directory);
    for (char16_t& ch : out)
        if (ch == u'\\') ch = u'/';
    // Only a drive letter gets the extra lead: a native path already starts with "/" when it is absolute,
    // and one that does not is relative and must stay so.
    if (!noLead && IsDriveAt(out, 0)) out.insert(out.begin(), u'/');
    if (out.back() != u'/') out += u'/';
    return out;
}

// '/C:/p/' becomes 'C:/p/', while '/usr/' keeps its slash because no drive follows it.
Text ToUsable(TextView text) {
    if (text.size() >= 3 && IsSeparator(text[0]) && IsDriveAt(text, 1)) text.remove_prefix(1);
    Text out(text);
    for (char16_t& ch : out)
        if (ch == u'\\') ch = u'/';
    return out;
}

// One level up from a directory that ends with its separator; the root (or a relative directory's first
// level) stays where it is.
void StepUp(Text& directory) {
    TextView rest = directory;
    if (EndsWithSeparator(rest)) rest.remove_suffix(1);
    // The closing separator is off, so '/a/b' splits at its last folder and leaves '/a/'. For '/',
    // 'a/' and 'C:/' no directory part remains, and the text is left alone.
    const SplitParts parts = Split(rest);
    if (parts.directory.empty()) return;
    // The parts view the old text, so Join builds the new one completely before it is assigned.
    directory = Join(parts.drive, parts.directory);
}

std::vector<TextView> Components(TextView directory) {
    std::vector<TextView> components;
    std::size_t start = 0;
    // Runs one step past the end to close a last component that has no separator; empty pieces, as
    // in 'a//b', are dropped.
    for (std::size_t i = 0; i <= directory.size(); ++i) {
        if (i == directory.size() || IsSeparator(directory[i])) {
            if (i > start) components.push_back(directory.substr(start, i - start));
            start = i + 1;
        }
    }
    return components;
}

std::vector<TextView> CleanComponents(TextView directory) {
    std::vector<TextView> clean;
    for (TextView component : Components(directory)) {
        if (component == u".") continue;
        // Cancels the folder before it, so '/a/./b/../c/' gives a and c. A '..' with no folder to
        // cancel is kept.
        if (component == u".." && !clean.empty() && clean.back() != u"..") {
            clean.pop_back();
            continue;
        }
        clean.push_back(component);
    }
    return clean;
}

std::string ToNarrow(const CqdString& text) { return std::string(text.GetMultiByte()); }

}  // namespace

bool CqdSplitPath(const CqdString& path, CqdString& drive, CqdString& directory, CqdString& title,
                  CqdString& extension) {
    // The parts view the text of path while the outputs are assigned, so path must not be one of
    // the output strings.
    const SplitParts parts = Split(View(path));
    drive = Text(parts.drive);
    directory = Text(parts.directory);
    title = Text(parts.title);
    extension = Text(parts.extension);
    return true;
}

CqdString CqdGetFileName(const CqdString& path) {
    const SplitParts parts = Split(View(path));
    return Join(parts.title, parts.extension);
}

CqdString CqdGetFileTitle(const CqdString& path) { return Text(Split(View(path)).title); }

CqdString CqdGetDirectory(const CqdString& path) {
    const SplitParts parts = Split(View(path));
    return Join(parts.drive, parts.directory);
}

bool CqdIsAbsolutePath(const CqdString& path) {
    const SplitParts parts = Split(View(path));
    // Judged after the drive: 'C:/x' is absolute, 'C:x' is not.
    return !parts.directory.empty() && IsSeparator(parts.directory.front());
}

CqdString CqdAbsolutePathOrEmpty(const CqdString& path) { return CqdIsAbsolutePath(path) ? path : CqdString(); }

bool CqdGetFullPath(const CqdString& path, CqdString& fullPath) {
    std::error_code error;
    const std::filesystem::path native(ToNarrow(path));
    std::filesystem::path full =
        native.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(native, error);
    if (error) {
        fullPath = CqdString();
        return false;
    }
    // Folds '.' and '..' by text alone, without following symbolic links, and the file need not
    // exist.
    fullPath = CqdString(full.lexically_normal().string());
    return true;
}

CqdString CqdGetTempPath() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    // A TMPDIR that is unset or empty gives way to /tmp, so the text is never empty when back()
    // reads it.
    std::string directory = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
    if (directory.back() != '/') directory += '/';
    return CqdString(directory);
}

CqdString CqdGetTempFileName(const CqdString& directory) {
    std::string pattern = ToNarrow(directory.IsEmpty() ? CqdGetTempPath() : directory);
    if (pattern.empty()) return CqdString();
    if (pattern.back() != '/') pattern += '/';
    // mkstemp needs the six closing X and overwrites them in place, so pattern holds the real name
    // afterwards.
    pattern += "qdXXXXXX";
    // mkstemp picks the name and creates the file in one step, so no other process can take the name first.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return CqdString();
    // Only the name is handed back; the empty file stays on disk for the caller to use or remove.
    close(fd);
    return CqdString(pattern);
}

CqdString CqdGetApplicationDirectory() {
    const std::string executable = CqdGetExecutablePath();
    if (executable.empty()) return CqdString();
    // Ends with a separator, which CqdFindProgramFile relies on when it appends the name.
    return CqdGetDirectory(CqdString(executable));
}

CqdString CqdGetInstallDataDirectory() { return CqdString(MV_INSTALL_DATA_DIR "/"); }

CqdString CqdFindProgramFile(const CqdString& name) {
    return CqdFindProgramFile(name, CqdGetApplicationDirectory(), CqdGetInstallDataDirectory());
}

CqdString CqdFindProgramFile(const CqdString& name, const CqdString& applicationDirectory,
                             const CqdString& dataDirectory) {
    // Joined without adding a separator, so both directories must end with one.
    const CqdString beside = applicationDirectory + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(beside.GetMultiByte(), error)) return beside;
    const CqdString installed = dataDirectory + name;
    // With an empty data directory the bare name would be looked up in the current directory.
    if (!dataDirectory.IsEmpty() && std::filesystem::is_regular_file(installed.GetMultiByte(), error)) return installed;
    // Found in neither place, the path beside the program is returned all the same, so a result
    // does not prove that the file exists.
    return beside;
}

CqdString CqdReplaceChar(const CqdString& text, char16_t from, char16_t to) {
    Text out(View(text));
    for (char16_t& ch : out)
        if (ch == from) ch = to;
    return out;
}

CqdString CqdNormalizeDirectory(const CqdString& directory, bool noLead) { return Normalize(View(directory), noLead); }

// Gives forward slashes, whatever the name says: '/C:\p' becomes 'C:/p'.
CqdString CqdToBackslashPath(const CqdString& text) { return ToUsable(View(text)); }

CqdString CqdGetNormalizedDirectory(const CqdString& path, bool noLead) {
    const SplitParts parts = Split(View(path));
    // A bare file name has no directory and gives an empty string, which CqdMakeAbsolutePath tests
    // for.
    if (parts.drive.empty() && parts.directory.empty()) return CqdString();
    return Normalize(Join(parts.drive, parts.directory), noLead);
}

CqdString CqdMakeRelativeDirectory(const CqdString& directory, const CqdString& base) {
    if (directory.IsEmpty() || base.IsEmpty()) return directory;
    // Both get their closing slash, so the prefix tests below match whole folders only: '/p/b/' is
    // no prefix of '/p/bc/'.
    const Text d = Normalize(View(directory), false);
    const Text b = Normalize(View(base), false);
    const TextView dv = d, bv = b;

    // The directory lies below the base: '/p/b/c/' from '/p/b/' gives 'c/', and equal directories
    // give an empty string.
    if (dv.substr(0, bv.size()) == bv) return Text(dv.substr(bv.size()));
    // The base lies below the directory: '/p/' from '/p/b/c/' gives '../../', one step for each
    // slash left over.
    if (bv.substr(0, dv.size()) == dv) return Repeat(u"../", CountSlashes(bv.substr(dv.size())));

    std::size_t common = 0;
    while (common < dv.size() && common < bv.size() && dv[common] == bv[common]) ++common;
    // Back to a directory boundary: '/C:/p/b' shared by '/C:/p/b/' and '/C:/p/bc/' is only '/C:/p/'.
    const std::size_t lastSlash = dv.substr(0, common).rfind(u'/');
    const std::size_t k = lastSlash == TextView::npos ? 0 : lastSlash + 1;
    // Nothing shared but the root (another drive, another top folder): keep the absolute directory.
    if (k <= 2) return d;
    // '/p/x/y/' from '/p/b/c/' shares '/p/', so k is 3: two steps up for 'b/c/', then 'x/y/'.
    return Repeat(u"../", CountSlashes(bv.substr(k))) + Text(dv.substr(k));
}

CqdString CqdResolveDirectory(const CqdString& relative, const CqdString& base) {
    if (base.IsEmpty()) return CqdString();
    // An absolute directory does not need the base, but an empty base has already given an empty
    // result.
    if (CqdIsAbsolutePath(relative)) return ToUsable(View(relative));

    Text resolved = ToUsable(View(base));
    // StepUp and the appending below both expect the closing slash. Base '/p/q' with '../r/' goes
    // from '/p/q/' to '/p/' and ends as '/p/r/'.
    if (!EndsWithSeparator(resolved)) resolved += u'/';
    // Component by component, so that only a whole ".." climbs: a folder named 'v1..2' is an ordinary name,
    // and 'a/../b/' lands in 'b/' below the base.
    const Text rest = ToUsable(View(relative));
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && rest[end] != u'/') ++end;
        const TextView component = TextView(rest).substr(start, end - start);
        const bool hasSeparator = end < rest.size();
        if (component == u"..") {
            StepUp(resolved);
        } else {
            resolved += component;
            // Added only where the input had one, so a last component without a slash stays open.
            if (hasSeparator) resolved += u'/';
        }
        start = end + 1;
    }
    return resolved;
}

CqdString CqdMakeRelativePath(const CqdString& file, const CqdString& reference) {
    if (file.IsEmpty() || reference.IsEmpty()) return file;
    // Only the directory of the reference counts: '/p/a/x.txt' against '/p/b/y.txt' gives
    // '../a/x.txt'.
    return CqdMakeRelativeDirectory(CqdGetDirectory(file), CqdGetDirectory(reference)) + CqdGetFileName(file);
}

CqdString CqdMakeAbsolutePath(const CqdString& file, const CqdString& reference) {
    if (file.IsEmpty() || reference.IsEmpty()) return file;
    const CqdString base = CqdGetNormalizedDirectory(reference, false);
    // A reference in the current directory says nothing about where the file is; dropping the file's own
    // directory would lose it.
    if (base.IsEmpty()) return file;
    // The way back from CqdMakeRelativePath: '../a/x.txt' against '/p/b/y.txt' gives '/p/a/x.txt'.
    return CqdResolveDirectory(CqdGetNormalizedDirectory(file, true), base) + CqdGetFileName(file);
}

CqdString CqdMakeRelativePathBetween(const CqdString& from, const CqdString& to) {
    if (!CqdIsAbsolutePath(from) || !CqdIsAbsolutePath(to)) return to;
    const SplitParts f = Split(View(from));
    const SplitParts t = Split(View(to));
    // No relative path leads to another drive. The letters are compared exactly, so 'c:' and 'C:'
    // count as different.
    if (f.drive != t.drive) return to;

    const std::vector<TextView> fromParts = CleanComponents(f.directory);
    const std::vector<TextView> toParts = CleanComponents(t.directory);
    std::size_t shared = 0;
    while (shared < fromParts.size() && shared < toParts.size() && fromParts[shared] == toParts[shared]) ++shared;

    Text out;
    // Tested first, so that a from directly in the root gives './' and not an absolute path. From
    // '/p/a/x' to '/p/b/y.txt' one folder is shared, giving '../b/y.txt'; with none shared the
    // result stays absolute.
    if (shared == fromParts.size())
        out = u"./";
    else if (shared == 0)
        out = Join(t.drive, u"/");
    else
        out = Repeat(u"../", fromParts.size() - shared);
    for (std::size_t i = shared; i < toParts.size(); ++i) {
        out += toParts[i];
        out += u'/';
    }
    out += t.title;
    out += t.extension;
    return out;
}
