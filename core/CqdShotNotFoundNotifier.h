// Published by the main kernel when no image file of a loaded shot can be found. A subscriber (the
// main frame's file browser, the batch program's console) may name the file elsewhere: it replaces
// the path and sets the found flag, and the kernel then tries that path.
#pragma once

#include "core/CqdNotifier.h"
#include "core/CqdString.h"

class CqdShotNotFoundNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000007;
    explicit CqdShotNotFoundNotifier(const CqdString& path) : CqdNotifier(kTypeId, 0), m_path(path) {}

    const CqdString& GetPath() const { return m_path; }
    void SetPath(const CqdString& path) { m_path = path; }
    bool IsFound() const { return m_found; }
    void SetFound(bool found) { m_found = found; }

private:
    CqdString m_path;
    bool m_found = false;
};
