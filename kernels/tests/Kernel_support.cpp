/*
 * Flattens each notifier into a plain Entry by testing its runtime class, so a test can still read
 * the details after publishing has ended; a class with no branch here leaves just its type and sub
 * id.
 */
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdStatusNotifier.h"
#include "kernels/CmvkMerivaneKernel.h"
#include "kernels/CqdShotNotifier.h"
#include "kernels/tests/KernelTestSupport.h"

void KernelNotifierLog::OnNotify(CqdNotifier& notifier) {
    Entry entry{notifier.GetTypeId(), notifier.GetSubId(), {}, {}, {}, false};
    if (auto* prompt = dynamic_cast<CqdMessagePromptNotifier*>(&notifier)) entry.text = prompt->GetText().ToUtf8();
    if (auto* rejected = dynamic_cast<CqdDataRejectedNotifier*>(&notifier))
        entry.text = rejected->GetMessage().ToUtf8();
    if (auto* status = dynamic_cast<CqdStatusNotifier*>(&notifier)) {
        for (int line = 1; line <= 3; ++line) {
            if (line > 1) entry.text += '|';
            entry.text += status->HasStatus(line) ? status->GetStatus(line).ToUtf8() : std::string("-");
        }
    }
    if (auto* shots = dynamic_cast<CqdShotNotifier*>(&notifier)) {
        entry.ids.assign(shots->GetShotIds().begin(), shots->GetShotIds().end());
        if (auto* camera = dynamic_cast<CqdShotCameraChangeNotifier*>(&notifier)) entry.final = camera->IsFinal();
        if (auto* turned = dynamic_cast<CqdShotTransformationChangeNotifier*>(&notifier))
            entry.previous = turned->GetPreviousCodes();
    }
    if (auto* aborted = dynamic_cast<CmvkLoadAbortedNotifier*>(&notifier))
        entry.ids.assign(aborted->GetShotIds().begin(), aborted->GetShotIds().end());
    entries.push_back(entry);
    // Runs after the push, so the callback finds this entry with Last(), and anything it publishes
    // in turn is logged behind it.
    if (answer) answer(notifier);
}
