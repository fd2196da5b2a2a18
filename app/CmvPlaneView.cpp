/*
 * Shows the newest rendered image by listening for the notifier that announces it and swapping in
 * a clone. The base view is handed a bare pointer while m_renderedImage owns the image, so the two
 * must change together and in the right order.
 */
#include "app/CmvPlaneView.h"

#include "app/CmvToolController.h"
#include "core/CqdPreferences.h"
#include "image/CqdImage.h"
#include "kernels/CmosKernelNotifiers.h"
#include "toolkit/CqdApplication.h"

CmvPlaneView::CmvPlaneView() {
    SubscribeType(CmosImageRenderedNotifier::kTypeId);
    GetDraw().SetBackgroundColor(CqdApplication::GetPreferences()->Get3DBkColor());
}

CmvPlaneView::~CmvPlaneView() {
    // Ends the notices first, so that none can bring in a new image during the teardown.
    UnsubscribeAll();
    ReleaseImage();
}

CqdToolController* CmvPlaneView::GetToolController() { return m_controller.Get(); }

void CmvPlaneView::ReleaseImage() {
    // The view lets go of the image before it is deleted.
    SetImage(nullptr);
    m_renderedImage.reset();
}

int CmvPlaneView::Pick(const CqdPoint&, std::vector<int>&) { return -1; }

void CmvPlaneView::OnInitDrawing() { GetDraw().SetBackgroundColor(CqdApplication::GetPreferences()->Get3DBkColor()); }

void CmvPlaneView::OnNotify(CqdNotifier& notifier) {
    if (notifier.GetSubId() != CmosImageRenderedNotifier::kSubId) return;
    const auto* rendered = dynamic_cast<const CmosImageRenderedNotifier*>(&notifier);
    if (!rendered) return;
    // The notifier's image is good only for the publish: the view keeps a copy of its own.
    std::unique_ptr<CqdImage> copy = rendered->GetImage() ? rendered->GetImage()->CloneImage() : nullptr;
    // The view switches to the new copy while the old one still exists; the move below then
    // deletes the old one. A notice without an image clears the view.
    SetImage(copy.get());
    m_renderedImage = std::move(copy);
}
