// How code without a user interface shows a message or asks a question: build the notifier, set
// the text (already formatted), icon and buttons, publish it, then read the answer. The presenter
// (a message box, or the console in the batch program) writes the answer during the synchronous
// publish; when nobody presents it, the preset answer stands.
#pragma once

#include "core/CqdNotifier.h"
#include "core/CqdString.h"

class CqdMessagePromptNotifier : public CqdNotifier {
public:
    static constexpr int TypeId = 1000003;

    // Icon codes; any other value shows no icon.
    static constexpr int IconError = 0;
    static constexpr int IconWarning = 1;
    static constexpr int IconInformation = 2;
    static constexpr int IconQuestion = 3;

    // Button-set codes; any other value shows OK alone.
    static constexpr int ButtonsOk = 0;
    static constexpr int ButtonsOkCancel = 1;
    static constexpr int ButtonsYesNo = 2;
    static constexpr int ButtonsYesNoCancel = 3;
    static constexpr int ButtonsRetryCancel = 4;
    static constexpr int ButtonsAbortRetryIgnore = 5;

    // Answer codes; 0 when the presenter got no known answer.
    static constexpr int AnswerNone = 0;
    static constexpr int AnswerOk = 1;
    static constexpr int AnswerCancel = 2;
    static constexpr int AnswerYes = 3;
    static constexpr int AnswerNo = 4;
    static constexpr int AnswerAbort = 5;
    static constexpr int AnswerRetry = 6;
    static constexpr int AnswerIgnore = 7;

    CqdMessagePromptNotifier() : CqdNotifier(TypeId, 0) {}

    const CqdString& GetText() const { return m_text; }
    void SetText(const CqdString& text) { m_text = text; }
    int GetIcon() const { return m_icon; }
    void SetIcon(int icon) { m_icon = icon; }
    int GetButtons() const { return m_buttons; }
    void SetButtons(int buttons) { m_buttons = buttons; }
    int GetAnswer() const { return m_answer; }
    void SetAnswer(int answer) { m_answer = answer; }

private:
    CqdString m_text;
    int m_icon = IconInformation;
    int m_buttons = ButtonsOk;
    int m_answer = AnswerOk;
};
