#include <string>

#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdStatusNotifier.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/tests/MosaicKernelTestSupport.h"

void NotifierLog::OnNotify(CqdNotifier& n) {
    switch (n.GetTypeId()) {
        case CmosStitchNotifier::kTypeId:
            events.push_back("stitch");
            break;
        case CmosShotEqualizedNotifier::kTypeId:
            events.push_back("equalized " + std::to_string(static_cast<CmosShotEqualizedNotifier&>(n).GetShotId()));
            break;
        case CmosClosePanoramaNotifier::kTypeId:
            events.push_back(std::string("close panorama ") +
                             (static_cast<CmosClosePanoramaNotifier&>(n).GetMode() ? "on" : "off"));
            break;
        case CmosImageRenderedNotifier::kTypeId:
            if (n.GetSubId() == CmosImageRenderedNotifier::kSubId) {
                events.push_back("image rendered");
            } else {
                auto& side = static_cast<CmosCubeSideRenderedNotifier&>(n);
                events.push_back("side " + std::to_string(side.GetFace()) + (side.GetAbort() ? " aborted" : ""));
            }
            break;
        case CmosForceStitchNotifier::kTypeId:
            events.push_back("force?");
            static_cast<CmosForceStitchNotifier&>(n).SetForce(forceStitch);
            break;
        case CqdMessagePromptNotifier::TypeId:
            events.push_back("prompt " + std::string(static_cast<CqdMessagePromptNotifier&>(n).GetText().ToUtf8()));
            break;
        case CqdStatusNotifier::kTypeId:
            if (n.GetSubId() == CqdStatusNotifier::kSubId) {
                auto& status = static_cast<CqdStatusNotifier&>(n);
                std::string line = "status " + status.GetStatus(1).ToUtf8();
                if (status.HasStatus(2) && !status.GetStatus(2).IsEmpty()) line += " / " + status.GetStatus(2).ToUtf8();
                events.push_back(line);
            }
            break;
        case 1000006:
            events.push_back("format setup");
            break;
        case CqdPromptOverwriteFileNotifier::kTypeId:
            events.push_back("overwrite?");
            static_cast<CqdPromptOverwriteFileNotifier&>(n).SetAnswer(overwrite);
            break;
    }
}
