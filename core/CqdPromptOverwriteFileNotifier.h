// Published before an output file that exists already is overwritten. The answer is false when
// published; a subscriber that allows the overwrite (after asking the user, or without asking in
// the batch program) sets it during the publish.
#pragma once

#include "core/CqdNotifier.h"
#include "core/CqdString.h"

class CqdPromptOverwriteFileNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000008;

    CqdPromptOverwriteFileNotifier() : CqdNotifier(kTypeId, 0) {}
    explicit CqdPromptOverwriteFileNotifier(const CqdString& path) : CqdNotifier(kTypeId, 0), m_path(path) {}

    const CqdString& GetPath() const { return m_path; }
    void SetPath(const CqdString& path) { m_path = path; }
    bool GetAnswer() const { return m_answer; }
    void SetAnswer(bool overwrite) { m_answer = overwrite; }

private:
    CqdString m_path;
    bool m_answer = false;
};
