/*
 * Shows prompts given as integer codes in whichever message box is current and returns the answer
 * as a code again. Prompt is the path through it: StyleOf translates the codes, the box is shown,
 * and AnswerOf translates the result. The current box is one pointer for the process, and while it
 * is null the console box stands in, so GetCurrent has a box to return in either case.
 */
#include "toolkit/CqxMessagePrompter.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"

namespace {

class ConsoleBox : public CqxMessageBox {
public:
    void Beep() override {}
    // Nobody can answer here, so the result is None, which AnswerOf turns into 0, a code that no
    // button has.
    CqxBoxResult Show(const CqdString& text, const CqxBoxStyle&, int) override {
        std::fprintf(stderr, "%s\n", text.GetMultiByte());
        return CqxBoxResult::None;
    }
};

ConsoleBox g_console;
constexpr int kOverwriteMessage = 14000011;  // "%s exists. Do you want to overwrite?"
CqxMessageBox* g_currentMessagePrompter = nullptr;

}  // namespace

CqdMessagePrompter::~CqdMessagePrompter() = default;

CqxMessageBox::~CqxMessageBox() = default;

CqxMessageBox& CqxMessageBox::GetCurrent() { return g_currentMessagePrompter ? *g_currentMessagePrompter : g_console; }

// The returned pointer is null when the console box was in use. Passing it back to SetCurrent
// restores the earlier state in either case.
CqxMessageBox* CqxMessageBox::SetCurrent(CqxMessageBox* box) {
    CqxMessageBox* previous = g_currentMessagePrompter;
    g_currentMessagePrompter = box;
    return previous;
}

// Codes outside the tables are not errors: they give no icon, a single OK button and the first
// button as default.
CqxBoxStyle CqxMessagePrompter::StyleOf(int icon, int buttons, int defaultButton) {
    static const CqxBoxIcon icons[] = {CqxBoxIcon::Error, CqxBoxIcon::Warning, CqxBoxIcon::Information,
                                       CqxBoxIcon::Question};
    static const CqxBoxButtons sets[] = {CqxBoxButtons::Ok,          CqxBoxButtons::OkCancel,
                                         CqxBoxButtons::YesNo,       CqxBoxButtons::YesNoCancel,
                                         CqxBoxButtons::RetryCancel, CqxBoxButtons::AbortRetryIgnore};
    CqxBoxStyle style;
    style.icon = icon >= 0 && icon < 4 ? icons[icon] : CqxBoxIcon::None;
    style.buttons = buttons >= 0 && buttons < 6 ? sets[buttons] : CqxBoxButtons::Ok;
    // Default buttons are counted from 1 in the codes and from 0 in the style, so 2 becomes 1 and
    // 3 becomes 2.
    style.defaultButton = defaultButton == 2 ? 1 : defaultButton == 3 ? 2 : 0;
    return style;
}

int CqxMessagePrompter::AnswerOf(CqxBoxResult result) {
    switch (result) {
        case CqxBoxResult::Ok:
            return 1;
        case CqxBoxResult::Cancel:
            return 2;
        case CqxBoxResult::Yes:
            return 3;
        case CqxBoxResult::No:
            return 4;
        case CqxBoxResult::Abort:
            return 5;
        case CqxBoxResult::Retry:
            return 6;
        case CqxBoxResult::Ignore:
            return 7;
        case CqxBoxResult::None:
            break;
    }
    return 0;
}

int CqxMessagePrompter::Prompt(const CqdString& text, int icon, int buttons, int defaultButton, int helpId) {
    CqxMessageBox& box = CqxMessageBox::GetCurrent();
    box.Beep();
    return AnswerOf(box.Show(text, StyleOf(icon, buttons, defaultButton), helpId));
}

// Only an explicit Yes allows replacing an existing file. With the console box the answer is 0, so
// the file is kept. An empty path is accepted without a question.
bool CqxMessagePrompter::MayReplace(const CqdString& path) {
    std::error_code error;
    if (path.IsEmpty() || !std::filesystem::exists(std::filesystem::path(path.GetMultiByte()), error)) return true;
    CqdString question;
    question.Format(CqdGetMessageFormat(kOverwriteMessage, "%s").GetMultiByte(), path.GetMultiByte());
    CqxMessagePrompter prompter;
    return prompter.Prompt(question, CqdMessagePromptNotifier::IconQuestion, CqdMessagePromptNotifier::ButtonsYesNo, 1,
                           -1) == CqdMessagePromptNotifier::AnswerYes;
}
