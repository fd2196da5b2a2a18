// A file chooser that records each request and answers from a script: a list of paths is OK with
// those files, an empty list is Cancel; an action may run while it is "open". It is the current
// chooser while it exists.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "toolkit/CqdFileChooser.h"

namespace scripted {

class Chooser : public CqdFileChooser {
public:
    Chooser() : m_previous(CqdFileChooser::SetCurrent(this)) {}
    ~Chooser() override { CqdFileChooser::SetCurrent(m_previous); }

    bool Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) override {
        requests.push_back(request);
        if (whileOpen) whileOpen();
        if (answers.empty()) return false;
        chosen = answers.front();
        answers.pop_front();
        return !chosen.empty();
    }

    std::deque<std::vector<CqdString>> answers;
    std::vector<CqdFileRequest> requests;
    std::function<void()> whileOpen;

private:
    CqdFileChooser* m_previous;
};

}  // namespace scripted
