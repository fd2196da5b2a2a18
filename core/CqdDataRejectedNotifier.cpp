/*
 * Builds the notification that a control's data was refused. The constructor records which control
 * it was, and one of the message setters then composes the text from a numbered message format and
 * the caller's names and limits. All setters write the same m_message, so the last call decides
 * the text. Each format must take its arguments in the order and types that the setter passes.
 */
#include "core/CqdDataRejectedNotifier.h"

#include "core/CqdDataControl.h"
#include "core/CqdMessageTable.h"

// Copies the ids, so the notifier does not depend on the control's lifetime; index is -1 when the
// control has none.
CqdDataRejectedNotifier::CqdDataRejectedNotifier(const CqdDataControl& control)
    : CqdNotifier(kTypeId, kSubId),
      m_index(control.GetIndex()),
      m_dataId(control.GetDataId()),
      m_param(control.GetParam()) {}

void CqdDataRejectedNotifier::SetIntMinimumMessage(CqdString name, int minimum) {
    // Held in a local so that the characters GetMultiByte hands out outlast the Format call.
    const CqdString format = CqdGetMessageFormat(1000000, "%s%d");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), minimum);
}

void CqdDataRejectedNotifier::SetDoubleMinimumMessage(CqdString name, double minimum) {
    // A %g conversion keeps six significant digits: 0.1234567 would appear as 0.123457.
    const CqdString format = CqdGetMessageFormat(1000001, "%s%g");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), minimum);
}

void CqdDataRejectedNotifier::SetIntMaximumMessage(CqdString name, int maximum) {
    const CqdString format = CqdGetMessageFormat(1000002, "%s%d");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), maximum);
}

void CqdDataRejectedNotifier::SetDoubleMaximumMessage(CqdString name, double maximum) {
    const CqdString format = CqdGetMessageFormat(1000003, "%s%g");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), maximum);
}

void CqdDataRejectedNotifier::SetIntRangeMessage(CqdString name, int minimum, int maximum) {
    const CqdString format = CqdGetMessageFormat(1000004, "%s%d%d");
    // Minimum goes before maximum; both are int, so the compiler would not notice a swap.
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), minimum, maximum);
}

void CqdDataRejectedNotifier::SetDoubleRangeMessage(CqdString name, double minimum, double maximum) {
    const CqdString format = CqdGetMessageFormat(1000005, "%s%g%g");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), minimum, maximum);
}

void CqdDataRejectedNotifier::SetBooleanMessage(CqdString name) {
    const CqdString format = CqdGetMessageFormat(1000006, "%s");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte());
}

void CqdDataRejectedNotifier::SetNotLowerThanMessage(CqdString name, CqdString other) {
    const CqdString format = CqdGetMessageFormat(1000008, "%s%s");
    // The restricted value's name comes first, then the one it is compared with.
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), other.GetMultiByte());
}

void CqdDataRejectedNotifier::SetNotGreaterThanMessage(CqdString name, CqdString other) {
    const CqdString format = CqdGetMessageFormat(1000009, "%s%s");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte(), other.GetMultiByte());
}

void CqdDataRejectedNotifier::SetNotANumberMessage(CqdString name) {
    const CqdString format = CqdGetMessageFormat(1000014, "%s");
    m_message.Format(format.GetMultiByte(), name.GetMultiByte());
}
