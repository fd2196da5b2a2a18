// The part of a dialog or page that answers a kernel's refusal of a value. Widgets never check
// what the user typed: they send it, and the kernel serving the id either keeps it or publishes a
// data-rejected notifier naming the value and its bounds. The validater of the dialog that owns
// the sending widget shows that text as a warning, puts the focus back on the widget, shows the
// kernel's value again and selects it, so the user can type over it. A rejection is shown once,
// by the first validater that owns a widget of the rejected control id.
#pragma once

#include <cstdint>

#include "core/CqdSubscriber.h"

class CqdWidget;

class CqdDataValidater : public CqdSubscriber {
public:
    // Subscribes to every data-rejected notifier.
    CqdDataValidater();

    void OnNotify(CqdNotifier& notifier) override;
    // The owner's widget of a control id, or null when the owner has none.
    virtual CqdWidget* FindWidget(int32_t controlId) = 0;
};
