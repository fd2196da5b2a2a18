// Up to three lines of status text from a long computation to whoever shows them (the progress
// dialog, the batch program's console), and a request to disable the dialog's Cancel button.
// A publisher sets only what changes: a line whose flag is clear stays as it is on screen.
#pragma once

#include "core/CqdNotifier.h"
#include "core/CqdString.h"

class CqdStatusNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000005;
    static constexpr int kSubId = 1;

    CqdStatusNotifier() : CqdNotifier(kTypeId, kSubId) {}

    void SetStatus1(CqdString text) { Set(0, std::move(text)); }
    void SetStatus2(CqdString text) { Set(1, std::move(text)); }
    void SetStatus3(CqdString text) { Set(2, std::move(text)); }
    // Sets the line to the empty text: the line shown is cleared.
    void ClearStatus1() { Set(0, CqdString()); }
    void ClearStatus2() { Set(1, CqdString()); }
    void ClearStatus3() { Set(2, CqdString()); }
    bool SetCancelDisabled(bool disabled) { return m_cancelDisabled = disabled; }

    // Lines are numbered 1 to 3.
    const CqdString& GetStatus(int line) const { return m_texts[line - 1]; }
    bool HasStatus(int line) const { return m_set[line - 1]; }
    bool IsCancelDisabled() const { return m_cancelDisabled; }

private:
    void Set(int index, CqdString text) {
        m_texts[index] = std::move(text);
        m_set[index] = true;
    }

    CqdString m_texts[3];
    bool m_set[3] = {false, false, false};
    bool m_cancelDisabled = false;
};
