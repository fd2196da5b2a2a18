// The modeless dialog that keeps the program alive while a long computation runs on the
// user-interface thread. It hears every progress notification of the kernels: at each one it
// handles the pending window events (input aimed at its owner window is dropped, so the user
// cannot start anything else, and a request to close the owner becomes Cancel), writes the
// elapsed and remaining times at most once a second of elapsed time, turns its animation, and
// when Cancel was pressed clears the notifier's continue flag, which stops the computation.
// Its percentages and bars are widgets bound to the progress kernel's data ids. The dialogs of
// the application derive from it and lay out its controls by their ids; any of them may be
// missing.
#pragma once

#include <memory>

#include "core/CqdString.h"
#include "core/CqdSubscriber.h"
#include "toolkit/wx/CqxDialog.h"

class wxEvent;

class CqxProgressDlg : public CqxDialog, public CqdSubscriber {
public:
    enum ControlId : int {
        kMainPercentText = 20000,
        kOverallPercentText = 20001,
        kMainBar = 20002,
        kOverallBar = 20003,
        kElapsedText = 20004,
        kRemainingText = 20005,
        kFirstIcon = 20006,
        kSecondIcon = 20007,
    };
    // Message ids of its texts: "N/A" and "Cancelling...".
    enum Message : int { kNoEstimateMessage = 20017, kCancellingMessage = 20018 };

    CqxProgressDlg();
    ~CqxProgressDlg() override;
    bool Destroy() override;

    // No data id of its own.
    int32_t GetDataId() override { return 0; }
    // The percentages and the bars, when the dialog has them.
    void BindWidgets() override;
    // From here on it hears the progress notifications.
    void OnWidgetsBound() override;
    bool OnInitDialog() override;
    // Cancel does not close the dialog: the computation stops at its next notification.
    void OnCancel() override;
    void OnNotify(CqdNotifier& notifier) override;

    // The caption.
    void SetText(const CqdString& text);
    const CqdString& GetText() const { return m_text; }
    // Every widget shows its data id's value again, and the dialog is repainted at once.
    void UpdateNow();

    // Rewrites the times when a second has passed since the last time; true when it did.
    virtual bool UpdateTime();
    // The other icon on top.
    virtual void Animate();
    // Puts the control on top of its siblings and repaints it at once.
    virtual void RaiseItem(int controlId);
    // Handles the pending window events, dropping input aimed at the owner.
    virtual void PumpMessages();

    void SetShowTimes(bool show) { m_showTimes = show; }
    void SetAnimate(bool animate) { m_animate = animate; }
    void SetCancelAllowed(bool allowed) { m_cancelAllowed = allowed; }
    bool IsCancelled() const { return m_cancelled; }
    int GetAnimationFrame() const { return m_animationFrame; }

    // Whether the event, handled now, would be dropped: user input aimed at the owner window, its
    // children or another window it owns.
    bool IsDropped(const wxEvent& event) const;
    // "hh:mm:ss" of a duration in milliseconds; the hours count round in a day.
    static CqdString FormatDuration(double milliseconds);

private:
    class InputFilter;

    double ReadTime(int32_t dataId);
    void WriteText(int controlId, const CqdString& text, bool onlyWhenChanged);
    void RedrawNow();
    void Cleanup();

    CqdString m_text;
    bool m_showTimes = true;
    bool m_animate = false;
    bool m_cancelAllowed = true;
    bool m_cancelled = false;
    int m_animationFrame = 1;
    double m_lastTimeUpdate = 0.0;
    std::unique_ptr<InputFilter> m_filter;
};
