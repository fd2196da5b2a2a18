/*
 * Receives notifiers, asks the user where needed and writes the reply back into the same notifier.
 * OnNotify picks a handler by type id, and the handler casts to the concrete notifier and leaves
 * quietly if the cast fails. Message boxes go through a prompter made on the spot, file dialogs
 * through Chooser. What lasts between notifications is the search directory, the overwrite
 * setting, the option dialogs and the chosen file chooser.
 */
#include "toolkit/CqdMainFrame.h"

#include <unistd.h>

#include <cstdio>

#include "core/CqdImageFormatSetupNotifier.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdPreferencesNotifiers.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdShotNotFoundNotifier.h"
#include "platform/MvRegularFile.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqdFileChooser.h"
#include "toolkit/CqxMessagePrompter.h"

namespace {

CqdString FormatMessage(int id, const CqdString& value) {
    CqdString text;
    // The text fetched for the id serves as the printf format and value is its one argument, so
    // such a message may hold a single %s and no other conversion.
    text.Format(CqdGetMessageFormat(id, "%s").GetMultiByte(), value.GetMultiByte());
    return text;
}

bool CanRead(const CqdString& path) {
    // Opening the file is the test itself. The descriptor is closed at once, as the caller goes on
    // with the path alone.
    const int fd = MvOpenRegularFile(path.GetMultiByte());
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

CqdMainFrame::CqdMainFrame() {
    // These subscriptions and the cases in OnNotify belong together: a new notifier needs both, or
    // it is either not delivered or dropped by the default case.
    SubscribeType(CqdMessagePromptNotifier::TypeId);
    SubscribeType(CqdShotNotFoundNotifier::kTypeId);
    SubscribeType(CqdPromptOverwriteFileNotifier::kTypeId);
    SubscribeType(CqdImageFormatSetupNotifier::kTypeId);
    Subscribe(kPreferencesTypeId, kPreferencesSaveImpossible);
}

void CqdMainFrame::SetOptionsDialog(int format, OptionsDialog dialog) {
    // Codes run from 0 to 6 and others are ignored. Passing an empty function takes a dialog away,
    // since AnswerFormatSetup tests for one before the call.
    if (format >= 0 && format < kFormatCount) m_optionsDialogs[static_cast<std::size_t>(format)] = std::move(dialog);
}

// The result can be null when no chooser is set or installed, so callers test it and treat null
// like a cancelled dialog.
CqdFileChooser* CqdMainFrame::Chooser() const { return m_chooser ? m_chooser : CqdFileChooser::GetCurrent(); }

void CqdMainFrame::OnNotify(CqdNotifier& notifier) {
    switch (notifier.GetTypeId()) {
        case CqdMessagePromptNotifier::TypeId:
            AnswerMessagePrompt(notifier);
            break;
        case CqdPromptOverwriteFileNotifier::kTypeId:
            AnswerOverwrite(notifier);
            break;
        case CqdShotNotFoundNotifier::kTypeId:
            AnswerShotNotFound(notifier);
            break;
        case CqdImageFormatSetupNotifier::kTypeId:
            AnswerFormatSetup(notifier);
            break;
        case kPreferencesTypeId:
            // The sub id is tested here as well, because the type id alone doesn't tell a failed
            // save from other preferences notifications.
            if (notifier.GetSubId() == kPreferencesSaveImpossible) AnswerPreferencesNotSaved(notifier);
            break;
        default:
            break;
    }
}

void CqdMainFrame::AnswerMessagePrompt(CqdNotifier& notifier) {
    auto* prompt = dynamic_cast<CqdMessagePromptNotifier*>(&notifier);
    if (!prompt) return;
    if (CqdApplication* application = CqdApplication::GetApplication()) {
        const CqdString attention = FormatMessage(kAttentionMessage, application->GetApplicationName());
        // When attention is refused, no box appears and no answer is set, so the notifier keeps
        // the answer it came with. Without an application object the box is shown directly.
        if (!application->RequestAttention(attention, 1)) return;
    }
    CqxMessagePrompter prompter;
    prompt->SetAnswer(prompter.Prompt(prompt->GetText(), prompt->GetIcon(), prompt->GetButtons(), 1, -1));
}

void CqdMainFrame::AnswerOverwrite(CqdNotifier& notifier) {
    auto* overwrite = dynamic_cast<CqdPromptOverwriteFileNotifier*>(&notifier);
    if (!overwrite) return;
    if (!m_promptOverwrite) {
        overwrite->SetAnswer(true);
        return;
    }
    const CqdString text = FormatMessage(kOverwriteMessage, CqdGetFileName(overwrite->GetPath()));
    CqxMessagePrompter prompter;
    // Only Yes permits the overwrite; No and a box closed without an answer both refuse it.
    overwrite->SetAnswer(prompter.Prompt(text, CqdMessagePromptNotifier::IconQuestion,
                                         CqdMessagePromptNotifier::ButtonsYesNo, 1,
                                         -1) == CqdMessagePromptNotifier::AnswerYes);
}

void CqdMainFrame::AnswerShotNotFound(CqdNotifier& notifier) {
    auto* missing = dynamic_cast<CqdShotNotFoundNotifier*>(&notifier);
    if (!missing) return;
    const CqdString name = CqdGetFileName(missing->GetPath());
    if (!m_searchDirectory.IsEmpty()) {
        // Folder and name are joined as they stand, so the stored folder has to end in a
        // separator: "/b/" and "x.png" give "/b/x.png".
        const CqdString candidate = m_searchDirectory + name;
        // A readable file of the same name is taken without asking, so after one choice by the
        // user, further missing files from that folder are found silently.
        if (CanRead(candidate)) {
            missing->SetPath(candidate);
            missing->SetFound(true);
            return;
        }
    }
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Image;
    request.title = FormatMessage(kLookingForMessage, name);
    request.fileName = name;
    request.multiple = true;
    std::vector<CqdString> chosen;
    CqdFileChooser* chooser = Chooser();
    // Several files may be picked, but the first one alone answers the notifier. Its folder is
    // remembered for the next missing shot, while a cancelled dialog leaves the remembered folder
    // and the notifier's path alone.
    if (chooser && chooser->Choose(request, chosen) && !chosen.empty()) {
        missing->SetPath(chosen.front());
        m_searchDirectory = CqdGetDirectory(chosen.front());
        missing->SetFound(true);
    } else {
        missing->SetFound(false);
    }
}

void CqdMainFrame::AnswerFormatSetup(CqdNotifier& notifier) {
    auto* setup = dynamic_cast<CqdImageFormatSetupNotifier*>(&notifier);
    if (!setup) return;
    const std::int32_t format = setup->GetFormat();
    // The code comes from the notifier and is used as an array index, so it is checked before the
    // access.
    if (format < 0 || format >= kFormatCount) return;
    const OptionsDialog& dialog = m_optionsDialogs[static_cast<std::size_t>(format)];
    // Calling an empty std::function throws std::bad_function_call, so a format without a dialog
    // is passed over here.
    if (dialog) dialog();
}

void CqdMainFrame::AnswerPreferencesNotSaved(CqdNotifier& notifier) {
    auto* failed = dynamic_cast<CqdPreferencesSaveImpossibleNotifier*>(&notifier);
    if (!failed) return;
    const CqdMessageServer& messages = CqdMessageServer::GetInstance();
    CqxMessagePrompter prompter;
    // The box has only an OK button, so its answer is not used and the save dialog follows in any
    // case.
    prompter.Prompt(messages.GetMessage(kPreferencesNotSavedMessage), CqdMessagePromptNotifier::IconWarning,
                    CqdMessagePromptNotifier::ButtonsOk, 1, -1);
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Save;
    request.title = messages.GetMessage(kPreferencesFileTitle);
    request.filters = {{messages.GetMessage(kPreferencesFileType), CqdString("*.ini")},
                       {messages.GetMessage(kAllFilesMessage), CqdString("*.*")}};
    // The path that failed is offered as the starting name. It is replaced only when the user
    // picks a file, so after a cancel the notifier still holds the old path.
    request.fileName = failed->path;
    std::vector<CqdString> chosen;
    CqdFileChooser* chooser = Chooser();
    if (chooser && chooser->Choose(request, chosen) && !chosen.empty()) failed->path = chosen.front();
}
