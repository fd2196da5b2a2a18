// The image strip, free of any window system: a thumbnail of every shot of the project in rows of
// equal cells, each with the shot's file name as its caption, selected shots in the highlight
// colours. It places new thumbnails itself (CqdStripLayout), moves them where the selection tool
// drops them and stores every moved place in its shot (in units of the thumbnail size), so that
// a reloaded project shows the same arrangement. It follows the project by the notifiers of the
// main kernel, the shot kernel and the preferences, and draws through a Cqd2DDraw onto the pane it
// belongs to (CqdImageStripView puts it in a scrolling window). A loaded project and a rearranged
// strip start at the first shot's thumbnail.
//
// Rectangles of thumbnails are kept in strip coordinates, unzoomed; the pane shows them times the
// strip's zoom. A shot's stored position is (top, left) in units of the thumbnail size; either
// value 0 means none.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/CqdColor.h"
#include "core/CqdRect.h"
#include "core/CqdSubscriber.h"
#include "toolkit/CqdThumbnail.h"

class Cqd2DDraw;
class CqdKernel;
class CqdPane;
class CqdPreferencesKernel;
class CqdShot;

class CqdImageStrip : public CqdSubscriber {
public:
    static constexpr int32_t kShotElementType = 1;
    static constexpr CqdColor kDefaultBackground = CqdColor(128, 128, 128);

    // The pane shows the strip and the drawer is the one it paints with (both not owned, both
    // outliving the strip). Subscribes at once.
    CqdImageStrip(CqdPane& pane, Cqd2DDraw& draw);
    ~CqdImageStrip() override;

    // Places every thumbnail afresh, in id order, forgets every stored position and scrolls to the
    // first shot.
    virtual void Rearrange();
    // Makes the thumbnail's picture from the shot (or shrinks the one it has); false when there
    // is no such shot or it has no image source.
    virtual bool CreateThumbnailImage(CqdThumbnail& thumbnail, int32_t shotId);
    // Around a rebuild of every thumbnail's picture.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // Automatic placement in the first free cell; nothing for a thumbnail without picture.
    virtual void PlaceThumbnail(CqdThumbnail& thumbnail);
    virtual int FindFreePosition(int x0, int step, int top, int bottom);
    virtual void UpdateScrollSizes();
    virtual void StoreThumbnailPosition(int32_t shotId, int top, int left);
    // The thumbnail at the shot's stored position; without one (or without a picture, whose size
    // the place needs) it is placed automatically and the answer is false.
    virtual bool RestoreThumbnail(int32_t shotId);
    // The project's main kernel and the preferences kernel; none in the base.
    virtual CqdKernel* GetKernel() { return nullptr; }
    virtual CqdPreferencesKernel* GetPreferencesKernel() { return nullptr; }

    void AddThumbnail(int32_t shotId);
    bool RemoveThumbnail(int32_t shotId);
    void RemoveAll();
    void AddAllShots();
    void RecomputeExtent();
    // Scrolls so that the thumbnail with its caption is in the window.
    void EnsureVisible(const CqdThumbnail& thumbnail);
    // Scrolls to the thumbnail of the first shot (in id order), as a loaded project starts.
    void ShowFirstShot();
    // The zoomed rectangle of the shot's picture, without the caption.
    bool GetThumbnailRect(int32_t shotId, CqdRect& rect) const;
    // Puts the thumbnail at a rectangle in view (zoomed) coordinates and stores the place.
    bool MoveThumbnail(int32_t shotId, const CqdRect& rect);
    void ZoomRect(CqdRect& rect) const;
    void ZoomPoint(CqdPoint& point) const;
    // Zoom times or divided by (1 + percent / 100); nothing when that is not positive.
    void ZoomInPercent(double percent);
    void ZoomOutPercent(double percent);
    void ScaleThumbnails(double factor);
    void RebuildThumbnailImages();
    void DropThumbnailImages();
    bool DropThumbnailImage(int32_t shotId);
    void ToggleAutoArrange();
    // The shot's orientation went from one code to another: the picture is turned back and then
    // turned anew, and stays centred in its cell.
    void OnTransformationChange(int32_t shotId, int previousCode, int newCode);

    // What the shot kernel's notifiers ask for, shot by shot in id order.
    void OnShotsAdded(const std::set<int32_t>& shotIds);
    void OnShotsReleased(const std::set<int32_t>& shotIds);
    void OnSequencesChanged(const std::set<int32_t>& shotIds);
    // The previous code of each shot turned; the new one is the shot's own.
    void OnShotsRotated(const std::map<int32_t, int32_t>& previousCodes);
    // A new thumbnail size (at least 1): places scale with it and every picture is made again.
    void ChangeThumbnailSize(int size);

    // The pane's part: the ids under a point (client coordinates) in id order, and the last of
    // them (0 for none); the shots whose thumbnails meet a rectangle (logical coordinates) become
    // the shot selection.
    int Pick(const CqdPoint& point, std::vector<int>& ids);
    void SelectInRect(const CqdRect& rect);
    // The area's part.
    void OnInitDrawing();
    void OnResize(int width, int height);
    void EraseBackground(const CqdRect& rect);
    void DrawScene(Cqd2DDraw& draw);

    void OnNotify(CqdNotifier& notifier) override;

    const CqdThumbnail* GetThumbnail(int32_t shotId) const;
    int GetThumbnailCount() const { return static_cast<int>(m_thumbnails.size()); }
    double GetZoom() const { return m_zoom; }
    int GetMargin() const { return m_margin; }
    int GetCaptionHeight() const { return m_captionHeight; }
    int GetThumbnailSize() const { return m_thumbnailSize; }
    int GetContentWidth() const { return m_contentWidth; }
    int GetContentHeight() const { return m_contentHeight; }
    bool IsAutoArrange() const { return m_autoArrange; }
    CqdPane& GetPane() const { return m_pane; }
    // The size of captions follows the thumbnails: 10 points from 96 pixels up, else 8.
    static int CaptionPointSize(int thumbnailSize);

private:
    CqdShot* FindShot(int32_t shotId);
    CqdThumbnail* Find(int32_t shotId);
    // The unzoomed rectangle of a thumbnail with its caption below.
    CqdRect WithCaption(const CqdRect& rect, int extra) const;
    CqdRect Zoomed(const CqdRect& rect) const;
    void Cover(const CqdRect& rect);
    // "QD-ThumbnailSize", at least 1; the current size without preferences.
    int PreferredThumbnailSize();
    CqdColor PreferredBackground();
    void ReceiveShotNotifier(const CqdNotifier& notifier);

    CqdPane& m_pane;
    Cqd2DDraw& m_draw;
    std::map<int32_t, std::unique_ptr<CqdThumbnail>> m_thumbnails;
    double m_zoom = 1.0;
    int m_margin = 14;
    int m_captionHeight = 24;
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    int m_thumbnailSize = 128;
    bool m_autoArrange = false;
};
