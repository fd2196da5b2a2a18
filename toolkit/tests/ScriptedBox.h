// A message box that records what it is asked to show and answers from a script (OK when the
// script has run out). It is the current box while it exists.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/CqxMessageBox.h"

namespace scripted {

class Box : public CqxMessageBox {
public:
    struct Shown {
        CqdString text;
        CqxBoxStyle style;
        int helpId;
    };

    Box() : m_previous(CqxMessageBox::SetCurrent(this)) {}
    ~Box() override { CqxMessageBox::SetCurrent(m_previous); }

    void Beep() override { events.push_back("beep"); }
    CqxBoxResult Show(const CqdString& text, const CqxBoxStyle& style, int helpId) override {
        events.push_back(std::string("show ") + text.GetMultiByte());
        shown.push_back({text, style, helpId});
        if (onShow) onShow();
        if (answers.empty()) return CqxBoxResult::Ok;
        const CqxBoxResult answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<CqxBoxResult> answers;
    std::vector<std::string> events;
    std::vector<Shown> shown;
    std::function<void()> onShow;

private:
    CqxMessageBox* m_previous;
};

}  // namespace scripted
