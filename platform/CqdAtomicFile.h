// Replacing a file only once its new content is complete: the writer writes a temporary file in
// the target's folder (so the final rename stays on one file system) and Commit renames it over
// the target. Until then an existing file keeps its old content, and a writer that gives up
// leaves nothing behind: the destructor removes an uncommitted temporary. The temporary is hidden,
// named after the target and its owner process, and listed while it exists (CqdTemporaries.h), so
// that a program ended by a signal, or the next run after a kill, removes it too.
#pragma once

#include <string>

class CqdAtomicFile {
public:
    // Creates an empty, uniquely named temporary beside `target`; IsReady tells whether it could.
    // The temporary's name ends in `suffix`, for writers that name their files by extension.
    explicit CqdAtomicFile(std::string target, const std::string& suffix = std::string());
    ~CqdAtomicFile();
    CqdAtomicFile(const CqdAtomicFile&) = delete;
    CqdAtomicFile& operator=(const CqdAtomicFile&) = delete;

    bool IsReady() const { return !m_tempName.empty(); }
    const std::string& Target() const { return m_target; }
    // The temporary to write, by stdio or by a library that opens files by name.
    const std::string& TempName() const { return m_tempName; }
    // Renames the finished temporary over the target; false when that fails (the temporary is then
    // removed and the target left as it was).
    bool Commit();
    // Why the temporary could not be made or the rename failed; empty otherwise.
    const std::string& GetErrorMessage() const { return m_error; }

private:
    std::string m_target;
    std::string m_tempName;
    bool m_committed = false;
    std::string m_error;
};
