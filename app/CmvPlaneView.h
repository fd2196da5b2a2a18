// The planar preview: the last rendered panorama image in a zoomable, scrollable 2D view, on the
// background of "QD-3DBkColor". The view keeps its own copy of each image the preview rendering
// announces, until the next one arrives.
#pragma once

#include <memory>

#include "app/CmvToolController.h"
#include "core/CqdSubscriber.h"
#include "toolkit/wx/CqdImage2DView.h"

class CqdImage;

class CmvPlaneView : public CqdImage2DView, public CqdSubscriber {
public:
    CmvPlaneView();
    ~CmvPlaneView() override;

    void SetToolController(CmvToolController* controller) { m_controller.Set(controller); }
    CqdToolController* GetToolController() override;

    // Shows no image any more and deletes the copy.
    void ReleaseImage();
    const CqdImage* GetRenderedImage() const { return m_renderedImage.get(); }
    // Nothing is pickable: -1.
    int Pick(const CqdPoint& point, std::vector<int>& ids) override;

    void OnNotify(CqdNotifier& notifier) override;

protected:
    void OnInitDrawing() override;

private:
    CmvToolControllerLink m_controller;
    std::unique_ptr<CqdImage> m_renderedImage;
};
