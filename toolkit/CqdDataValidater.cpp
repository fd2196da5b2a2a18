#include "toolkit/CqdDataValidater.h"

#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdWidget.h"
#include "toolkit/CqxMessagePrompter.h"

CqdDataValidater::CqdDataValidater() { SubscribeType(CqdDataRejectedNotifier::kTypeId); }

void CqdDataValidater::OnNotify(CqdNotifier& notifier) {
    if (notifier.GetTypeId() != CqdDataRejectedNotifier::kTypeId) return;
    auto* rejected = dynamic_cast<CqdDataRejectedNotifier*>(&notifier);
    if (rejected == nullptr || rejected->IsHandled()) return;
    // The item index of the refused value is the control id of the widget that sent it.
    CqdWidget* widget = FindWidget(rejected->GetIndex());
    if (widget == nullptr) return;
    rejected->SetHandled(true);
    CqxMessagePrompter().Prompt(rejected->GetMessage(), 1, 0, 1, -1);
    widget->SetFocus();
    widget->Refresh(kRefreshStandard);
    widget->SelectContents();
}
