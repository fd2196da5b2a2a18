// One image in a scrolling view at a zoom (CqdImageZoom), centred while it is smaller than the
// window: zooming in and out by steps, by a drag, to fit, to actual size and to a rectangle keeps
// the image point in the middle of the window where it was. Tools see image-relative logical
// coordinates (the centring taken off), so the top-left pixel of the image is (0, 0). A command
// bound with item 0 fits the image in the window, one with item 1 shows it at actual size; both
// are always enabled.
#pragma once

#include "toolkit/CqdImageZoom.h"
#include "toolkit/wx/Cqx2DArea.h"

class CqdImage;

class CqdImage2DView : public Cqx2DView {
public:
    // The image is not owned.
    void SetImage(const CqdImage* image);
    virtual const CqdImage* GetImage() const { return m_image; }
    const CqdImageZoom& GetZoom() const { return m_zoom; }
    void SetCentreWhenSmall(bool on) { m_centre = on; }

    CqdSize GetZoomedSize() const;
    void ZoomIn();
    void ZoomOut();
    void ZoomBy(double factor);
    void ZoomByDrag(const CqdPoint& delta);
    void ZoomToFit();
    void ZoomOne();
    void CentreImage();
    void ZoomToRect(const CqdRect& rect);

    enum ZoomCommand : int32_t { kZoomToFitItem = 0, kZoomOneItem = 1 };
    bool HandleCommand(int32_t dataId, int32_t param) override;
    bool HandleUpdate(int32_t dataId, int32_t param) override;

    int Pick(const CqdPoint& point, std::vector<int>& ids) override;
    void SelectInRect(const CqdRect& rect) override;
    void PaneToParent(CqdPoint& point) const override;

protected:
    CqdPoint GetSceneOffset() const override;
    void EraseBackground(const CqdRect& rect) override;
    void DrawScene(Cqd2DDraw& draw) override;

private:
    CqdSize Client() const;
    CqdSize Centring() const;
    void ImageSize(int& width, int& height) const;
    // The image point in the middle of the client area.
    void StoreZoomCentre();
    // Scroll sizes to the zoomed image, then scrolls the image point into the middle.
    void UpdateAndScroll(double x, double y);

    const CqdImage* m_image = nullptr;
    CqdImageZoom m_zoom;
    bool m_centre = true;
    double m_centreX = 0;
    double m_centreY = 0;
};
