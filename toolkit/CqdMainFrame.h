// The main frame's answers to the notifiers by which kernels ask the user something. Kernels never
// call the user interface: they publish a notifier and read the answer the main frame writes into
// it during the synchronous publish. It answers message prompts with a message box, overwrite
// questions (unless told not to ask), missing shot files (first in the folder where the user last
// found one, then through the image browser), requests for a format's option dialog, and a failed
// save of the preferences file (a warning, then a save dialog for another file). The interactive
// program's command handler derives from it and binds the frame's commands.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/CqdString.h"
#include "core/CqdSubscriber.h"
#include "toolkit/CqxCommandWidget.h"

class CqdFileChooser;

class CqdMainFrame : public CqxCommandWidget, public CqdSubscriber {
public:
    // Message ids of the frame's texts.
    enum Message : int {
        kAttentionMessage = 14000010,
        kOverwriteMessage = 14000011,
        kLookingForMessage = 14000012,
        kPreferencesFileTitle = 14000013,
        kPreferencesFileType = 14000014,
        kPreferencesNotSavedMessage = 14000015,
        kAllFilesMessage = 20002,
    };
    // Format codes of the option dialogs: QuickTime movie, QuickTime VR, JPEG, PNG, TGA, TIFF,
    // Shockwave 3D.
    static constexpr int kFormatCount = 7;
    using OptionsDialog = std::function<void()>;

    // Subscribes to message prompts, missing shots, overwrite questions, format options and the
    // failed save of the preferences file.
    CqdMainFrame();

    void OnNotify(CqdNotifier& notifier) override;

    // While false every overwrite is allowed without asking.
    void SetPromptOverwrite(bool ask) { m_promptOverwrite = ask; }
    bool GetPromptOverwrite() const { return m_promptOverwrite; }
    // The folder where the user last found a missing shot file; empty until then.
    const CqdString& GetSearchDirectory() const { return m_searchDirectory; }
    // The option dialog of a format code, run modally without parent; codes without a dialog show
    // nothing.
    void SetOptionsDialog(int format, OptionsDialog dialog);
    // The chooser of the frame's file dialogs; the installed one unless set.
    void SetFileChooser(CqdFileChooser* chooser) { m_chooser = chooser; }

private:
    void AnswerMessagePrompt(CqdNotifier& notifier);
    void AnswerOverwrite(CqdNotifier& notifier);
    void AnswerShotNotFound(CqdNotifier& notifier);
    void AnswerFormatSetup(CqdNotifier& notifier);
    void AnswerPreferencesNotSaved(CqdNotifier& notifier);
    CqdFileChooser* Chooser() const;

    CqdString m_searchDirectory;
    bool m_promptOverwrite = true;
    std::array<OptionsDialog, kFormatCount> m_optionsDialogs;
    CqdFileChooser* m_chooser = nullptr;
};
