/*
 * Supplies the default behaviour of an action: steps that change nothing and a completion that
 * asks to be recorded. A first run ends in Finish, which stores Complete's answer as the state,
 * while Redo repeats the three steps with the flag set and leaves the state alone.
 */
#include "core/CqdAction.h"

#include "core/CqdMessageServer.h"

CqdString CqdAction::DescribeClassName(const CqdString& className) {
    // Drop the "C" and the two-letter module prefix, and the trailing "Action".
    const int count = className.GetLength() - 9;
    // The 9 is 3 characters in front plus 6 behind, cut by length alone: "CqdNameElementAction"
    // has 20, so 11 remain, "NameElement".
    if (count <= 0) return CqdString();
    const CqdString words = className.Mid(3, count);
    std::u16string text;
    for (int i = 0; i < words.GetLength(); ++i) {
        const char16_t ch = words[i];
        if (i > 0 && ch >= u'A' && ch <= u'Z') text += u' ';
        text += ch;
    }
    return CqdString(text);
}

CqdString CqdAction::GetDescription() const {
    if (m_nameId != -1) return CqdMessageServer::GetInstance().GetMessage(m_nameId);
    return DescribeClassName(GetClassName());
}

void CqdAction::Prepare(bool) {}

void CqdAction::Do() {}

int CqdAction::Complete(bool) { return kCompleteRecord; }

void CqdAction::Undo() {}

void CqdAction::Redo() {
    Prepare(true);
    Do();
    Complete(true);
}

void CqdAction::Finish() {
    switch (Complete(false)) {
        case kCompleteClearHistory:
            m_state = kActionToClearHistory;
            break;
        case kCompleteDiscard:
            m_state = kActionToDiscard;
            break;
        default:
            // Anything else keeps the change undoable rather than losing its history entry.
            m_state = kActionToRecord;
            break;
    }
}
