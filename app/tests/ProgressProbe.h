// Runs a test's own step at every progress notification of the kernels, that is at every moment a
// long computation lets the program handle its events: what the user could do meanwhile.
#pragma once

#include <functional>
#include <utility>

#include "core/CqdProgressKernel.h"
#include "core/CqdSubscriber.h"

class ProgressProbe : public CqdSubscriber {
public:
    explicit ProgressProbe(std::function<void()> step) : m_step(std::move(step)) {
        Subscribe(CqdProgressNotifier::kTypeId, CqdProgressNotifier::kSubId);
    }
    ~ProgressProbe() override { UnsubscribeAll(); }
    void OnNotify(CqdNotifier&) override { m_step(); }

private:
    std::function<void()> m_step;
};
