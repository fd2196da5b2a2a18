// The view of the "2D View" bar: the image strip bound to the document. Over the strip's
// thumbnails it draws what belongs to stitching: lines under the thumbnails of shots of the
// selected stitch that overlap by more than 15 % of the smaller image (in "MV-SelectedColor"), or
// that the stitch has linked (in "MV-StitchedColor"), and a 10-pixel square in the top right corner
// of every shot that is stitched or belongs to the selected stitch (blue for overlays). Overlaps
// are measured again only when a camera change completes, a stitch changes or a project loads.
#pragma once

#include <cstdint>
#include <map>

#include "app/CmvToolController.h"
#include "toolkit/wx/CqdImageStripView.h"

class CmvkKernel;

class Cmv2DView : public CqdImageStripView {
public:
    // The square's side, in pixels.
    static constexpr int kSquare = 10;

    // Subscribes, beyond the strip's notifiers, to stitch changes, loads, aborted loads and
    // completed camera changes.
    Cmv2DView();
    ~Cmv2DView() override;

    void SetToolController(CmvToolController* controller) { m_controller.Set(controller); }
    CqdToolController* GetToolController() override;
    CmvkKernel* GetDocumentKernel() const;

    // The strip's kernels: the document's main kernel and the global preferences kernel.
    CqdKernel* GetKernel() override;
    CqdPreferencesKernel* GetPreferencesKernel() override;
    // The hourglass while every thumbnail is made again.
    void BeginUpdate() override;
    void EndUpdate() override;

    // Measures the overlap of every pair of shots of the first selected stitch that have
    // thumbnails; pairs outside it keep what they had.
    void UpdateOverlapLinks();
    bool IsOverlapLink(std::int32_t a, std::int32_t b) const;

    void OnNotify(CqdNotifier& notifier) override;

protected:
    // The links, the strip, the squares.
    void DrawScene(Cqd2DDraw& draw) override;

private:
    void DrawLinks(Cqd2DDraw& draw);
    void DrawSquares(Cqd2DDraw& draw);

    CmvToolControllerLink m_controller;
    std::map<std::int32_t, std::map<std::int32_t, std::uint8_t>> m_overlapLinks;
};
