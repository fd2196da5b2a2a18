// The refusal of a value that a widget sent to a kernel. The kernel builds it from the control
// that carried the value, sets one message, and publishes it from its SetData instead of storing
// the value; the dialog that sent it shows the message once and puts the focus back on the
// control (the index is the control id).
#pragma once

#include <cstdint>

#include "core/CqdNotifier.h"
#include "core/CqdString.h"

class CqdDataControl;

class CqdDataRejectedNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000002;
    static constexpr int kSubId = 0;

    CqdDataRejectedNotifier() : CqdNotifier(kTypeId, kSubId) {}
    explicit CqdDataRejectedNotifier(const CqdDataControl& control);

    // Each message names the value first; the format texts are messages 1000000 to 1000009, and
    // 1000014 for a value that is no number at all (whatever bounds the value has).
    void SetMessage(CqdString text) { m_message = std::move(text); }
    void SetIntMinimumMessage(CqdString name, int minimum);
    void SetDoubleMinimumMessage(CqdString name, double minimum);
    void SetIntMaximumMessage(CqdString name, int maximum);
    void SetDoubleMaximumMessage(CqdString name, double maximum);
    void SetIntRangeMessage(CqdString name, int minimum, int maximum);
    void SetDoubleRangeMessage(CqdString name, double minimum, double maximum);
    void SetBooleanMessage(CqdString name);
    void SetNotLowerThanMessage(CqdString name, CqdString other);
    void SetNotGreaterThanMessage(CqdString name, CqdString other);
    void SetNotANumberMessage(CqdString name);

    int32_t GetIndex() const { return m_index; }
    int32_t GetDataId() const { return m_dataId; }
    int32_t GetParam() const { return m_param; }
    const CqdString& GetMessage() const { return m_message; }
    // Set by the first dialog that shows the message, so it is shown once.
    bool IsHandled() const { return m_handled; }
    void SetHandled(bool handled) { m_handled = handled; }

private:
    int32_t m_index = 0;
    int32_t m_dataId = 0;
    int32_t m_param = 0;
    CqdString m_message;
    bool m_handled = false;
};
