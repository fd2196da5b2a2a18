/*
 * Keeps a map from shot id to thumbnail in step with the project and paints it onto the pane.
 * OnNotify passes each notifier to the methods that make, place, turn or remove thumbnails and
 * then invalidates the pane; DrawScene later paints what the map holds. A new thumbnail gets its
 * picture first, then its place, and enters the map last; the scroll sizes are brought up to date
 * before the pane scrolls to it. The thumbnail size that places are measured in is taken from the
 * preferences whenever a picture is made. Without a main kernel no shot is found, and the strip
 * has nothing to paint.
 */
#include "toolkit/CqdImageStrip.h"

#include <algorithm>
#include <cmath>

#include "core/CqdCacheManager.h"
#include "core/CqdPane.h"
#include "core/CqdPath.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPreferencesNotifiers.h"
#include "kernels/CqdShotNotifier.h"
#include "project/CqdKernel.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdStripLayout.h"
#include "toolkit/CtkSystemSettings.h"

namespace {

// Places read from a project file are kept this far from the ends of the coordinates, so that no
// rectangle edge or row search overflows.
constexpr double kFarthest = 1 << 30;

// Clamps before the cast, because converting a double outside the range of int is undefined. The
// fraction is dropped towards zero: 12.9 gives 12. A NaN passes through the clamp, so a caller
// must rule it out first, as RestoreThumbnail does.
int Truncated(double value) { return static_cast<int>(std::clamp(value, -kFarthest, kFarthest)); }

}  // namespace

CqdImageStrip::CqdImageStrip(CqdPane& pane, Cqd2DDraw& draw) : m_pane(pane), m_draw(draw) {
    // No branch of OnNotify handles a selection change: it arrives there for the repaint at the
    // end, which shows the new highlights.
    Subscribe(CqdSelectionChangeNotifier::kTypeId, CqdNotifier::AnySubId);
    Subscribe(CqdDatabaseNotifier::kTypeId, kDatabaseLoaded);
    Subscribe(CqdDatabaseNotifier::kTypeId, kDatabaseEmptied);
    Subscribe(CqdDatabaseNotifier::kTypeId, kDatabaseShotLoaded);
    for (int subId : {kShotAdded, kShotReleased, kShotSequenceChanged, kShotTransformationChanged})
        Subscribe(CqdShotNotifier::kTypeId, subId);
    Subscribe(kPreferencesTypeId, kPreferences2DChanged);
    Subscribe(kPreferencesTypeId, kPreferences2DTextureChanged);
}

CqdImageStrip::~CqdImageStrip() = default;

// Null when the kernel, its database or the shot is missing, so callers need a single check.
CqdShot* CqdImageStrip::FindShot(int32_t shotId) {
    CqdKernel* kernel = GetKernel();
    CqdDatabase* database = kernel ? kernel->GetDatabase() : nullptr;
    return database ? database->FindShot(shotId) : nullptr;
}

// The const_cast is sound because the map owns non-const thumbnails; the lookup is written once,
// in GetThumbnail.
CqdThumbnail* CqdImageStrip::Find(int32_t shotId) { return const_cast<CqdThumbnail*>(GetThumbnail(shotId)); }

const CqdThumbnail* CqdImageStrip::GetThumbnail(int32_t shotId) const {
    const auto it = m_thumbnails.find(shotId);
    return it == m_thumbnails.end() ? nullptr : it->second.get();
}

int CqdImageStrip::PreferredThumbnailSize() {
    CqdPreferencesKernel* preferences = GetPreferencesKernel();
    // A size of 0 or less (a hand-edited preferences file) would divide by zero when the
    // thumbnails scale: it counts as 1.
    return preferences ? std::max(1, static_cast<int>(preferences->GetPreferences()->Get2DTextureSize()))
                       : m_thumbnailSize;
}

CqdColor CqdImageStrip::PreferredBackground() {
    CqdPreferencesKernel* preferences = GetPreferencesKernel();
    return preferences ? preferences->GetPreferences()->Get2DBkColor() : kDefaultBackground;
}

int CqdImageStrip::CaptionPointSize(int thumbnailSize) { return thumbnailSize >= 96 ? 10 : 8; }

// Adds the caption height as it is, unzoomed. For view coordinates the picture's rectangle is
// therefore zoomed first and the caption added afterwards, as Pick and SelectInRect do.
CqdRect CqdImageStrip::WithCaption(const CqdRect& rect, int extra) const {
    return CqdRect(rect.left, rect.top, rect.right, rect.bottom + m_captionHeight + extra);
}

CqdRect CqdImageStrip::Zoomed(const CqdRect& rect) const {
    CqdRect zoomed = rect;
    ZoomRect(zoomed);
    return zoomed;
}

// Can only grow the content size. After a removal or a move inwards, RecomputeExtent has to start
// again from zero.
void CqdImageStrip::Cover(const CqdRect& rect) {
    m_contentWidth = std::max<int>(m_contentWidth, rect.right);
    m_contentHeight = std::max<int>(m_contentHeight, rect.bottom);
}

void CqdImageStrip::UpdateScrollSizes() {
    // The zoom applies to the content but not to the margin or the caption: a content of 500 by
    // 300 at zoom 2, with margin 14 and caption 24, gives 1014 by 638.
    m_pane.SetScrollSize(Truncated(m_margin + m_contentWidth * m_zoom),
                         Truncated(m_margin + m_contentHeight * m_zoom + m_captionHeight));
}

void CqdImageStrip::RecomputeExtent() {
    m_contentWidth = 0;
    m_contentHeight = 0;
    for (const auto& [id, thumbnail] : m_thumbnails) Cover(thumbnail->GetRect());
    UpdateScrollSizes();
}

// Treats every thumbnail in the map as an obstacle. One that is being placed must not be in the
// map yet, or its own old rectangle would block a cell.
int CqdImageStrip::FindFreePosition(int x0, int step, int top, int bottom) {
    std::vector<CqdRect> placed;
    placed.reserve(m_thumbnails.size());
    for (const auto& [id, thumbnail] : m_thumbnails) placed.push_back(thumbnail->GetRect());
    return CqdStripLayout(m_thumbnailSize, m_margin, m_captionHeight).FindFreePosition(x0, step, top, bottom, placed);
}

// Sets the rectangle and grows the content size, but leaves the scroll sizes to the caller. The
// free cell is asked for through the virtual FindFreePosition, so an override takes part in the
// layout.
void CqdImageStrip::PlaceThumbnail(CqdThumbnail& thumbnail) {
    const CqdImage* image = thumbnail.GetImage();
    if (!image) return;
    CqdRect client;
    m_pane.GetClientRect(client);
    const CqdStripLayout layout(m_thumbnailSize, m_margin, m_captionHeight);
    const CqdRect rect =
        layout.Place(image->width, image->height, client.Width(),
                     [this](int x0, int step, int top, int bottom) { return FindFreePosition(x0, step, top, bottom); });
    thumbnail.SetRect(rect);
    Cover(rect);
}

void CqdImageStrip::Rearrange() {
    m_contentWidth = 0;
    m_contentHeight = 0;
    // The map is emptied first, so that each thumbnail is placed against those already placed anew
    // and not against the old arrangement. The clear is needed because a moved-from map may hold
    // anything.
    std::map<int32_t, std::unique_ptr<CqdThumbnail>> all = std::move(m_thumbnails);
    m_thumbnails.clear();
    for (auto& [id, thumbnail] : all) {
        thumbnail->SetRect(0, 0, 0, 0);
        PlaceThumbnail(*thumbnail);
        m_thumbnails.emplace(id, std::move(thumbnail));
        // Stores (0, 0), which means no stored place: RestoreThumbnail will then place this shot
        // automatically.
        if (CqdShot* shot = FindShot(id)) shot->SetStripPosition(0, 0);
    }
    // Also updates the scroll sizes, which must happen before the scroll to the first shot.
    RecomputeExtent();
    ShowFirstShot();
    m_pane.Invalidate();
}

void CqdImageStrip::ShowFirstShot() {
    // The map is sorted by id, so its first entry is the shot with the lowest id.
    if (!m_thumbnails.empty()) EnsureVisible(*m_thumbnails.begin()->second);
}

bool CqdImageStrip::CreateThumbnailImage(CqdThumbnail& thumbnail, int32_t shotId) {
    CqdShot* shot = FindShot(shotId);
    if (!shot || !shot->GetImageSequence()) return false;
    // Takes over the preferred size as a side effect. Places computed after this call use it, so
    // AddThumbnail makes the picture before it places the thumbnail.
    m_thumbnailSize = PreferredThumbnailSize();
    const CqdImage* own = thumbnail.GetImage();
    // The longer side decides: a picture of 128 by 96 serves any size up to 128, while a size of
    // 256 needs the frame again.
    if (own && std::max(own->width, own->height) >= m_thumbnailSize) {
        // A smaller size is made from the picture there is: no reading, and it is turned already.
        thumbnail.MakeImage(nullptr, m_thumbnailSize, 0);
        return true;
    }
    // Decoded now when the cache does not hold it, and pinned from the moment it is had, so that no
    // computation loading pictures meanwhile can evict it while the thumbnail is made from it.
    CqdImageSequence& sequence = *shot->GetImageSequence();
    // The sequence's first frame stands for the shot. The pin lives to the end of the function and
    // so covers the call of MakeImage.
    const CqdCachePin<CqdImage> frame = sequence.PinFrame(sequence.GetFirstFrame());
    // When the frame cannot be had, the thumbnail keeps the picture it had, if any.
    if (!frame) return false;
    thumbnail.MakeImage(frame.Get(), m_thumbnailSize, shot->GetViewUp());
    return true;
}

// An id that is already there is left as it is. The result of making the picture is ignored on
// purpose of the map: a shot without a picture still gets an entry, which RebuildThumbnailImages
// can fill later.
void CqdImageStrip::AddThumbnail(int32_t shotId) {
    if (Find(shotId)) return;
    auto thumbnail = std::make_unique<CqdThumbnail>();
    CreateThumbnailImage(*thumbnail, shotId);
    PlaceThumbnail(*thumbnail);
    CqdThumbnail& added = *m_thumbnails.emplace(shotId, std::move(thumbnail)).first->second;
    UpdateScrollSizes();
    EnsureVisible(added);
}

bool CqdImageStrip::RemoveThumbnail(int32_t shotId) {
    if (m_thumbnails.erase(shotId) == 0) return false;
    // The removed thumbnail may have been the outermost, so the extent is measured again. The
    // others keep their places, and the gap is free for a later one.
    RecomputeExtent();
    return true;
}

void CqdImageStrip::RemoveAll() {
    m_thumbnails.clear();
    RecomputeExtent();
}

void CqdImageStrip::AddAllShots() {
    if (CqdKernel* kernel = GetKernel()) {
        // The ids are collected first, so that no database iterator is open while AddThumbnail
        // looks up shots and reads frames.
        std::vector<int32_t> ids;
        for (auto it = kernel->GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) ids.push_back(it.GetKey());
        for (int32_t id : ids) AddThumbnail(id);
    }
    RecomputeExtent();
}

void CqdImageStrip::EnsureVisible(const CqdThumbnail& thumbnail) {
    CqdRect client;
    m_pane.GetClientRect(client);
    const CqdRect r = WithCaption(thumbnail.GetRect(), 0);
    // Gives the scroll position for one axis. A far edge outside the window is brought in with a
    // margin behind it: an edge at 900 in a window of 600 with margin 14 gives 314. If just the
    // near edge is outside, the position is that edge less the margin, at least 0. A thumbnail
    // that fits in the first window-full gives 0, the start of the strip.
    const auto axis = [this](int low, int high, int size) {
        if (high < 0 || high > size) return std::max(0, high + m_margin - size);
        if (low < 0 || low > size) return std::max(0, low - m_margin);
        return 0;
    };
    m_pane.ScrollTo(CqdPoint(axis(r.left, r.right, client.Width()), axis(r.top, r.bottom, client.Height())));
}

bool CqdImageStrip::GetThumbnailRect(int32_t shotId, CqdRect& rect) const {
    const CqdThumbnail* thumbnail = GetThumbnail(shotId);
    // The caller's rectangle stays unchanged when there is no such thumbnail.
    if (!thumbnail) return false;
    rect = Zoomed(thumbnail->GetRect());
    return true;
}

void CqdImageStrip::StoreThumbnailPosition(int32_t shotId, int top, int left) {
    // Dividing by the thumbnail size keeps the place valid when that size changes: top 256 and
    // left 192 at size 128 are stored as (2, 1.5). The size is never below 1, so the division is
    // defined.
    if (CqdShot* shot = FindShot(shotId))
        shot->SetStripPosition(static_cast<double>(top) / m_thumbnailSize, static_cast<double>(left) / m_thumbnailSize);
}

bool CqdImageStrip::RestoreThumbnail(int32_t shotId) {
    CqdShot* shot = FindShot(shotId);
    const CqdVect2<double> stored = shot ? shot->GetStripPosition() : CqdVect2<double>();
    // A stored place from a file may be anything; one that is not a number counts as none.
    if (!shot || stored.x == 0 || stored.y == 0 || !std::isfinite(stored.x) || !std::isfinite(stored.y)) {
        AddThumbnail(shotId);
        return false;
    }
    // Must come before the stored place is converted, because making the picture can change the
    // thumbnail size. AddThumbnail always leaves an entry, so the lookup that follows cannot fail.
    if (!Find(shotId)) AddThumbnail(shotId);
    CqdThumbnail* thumbnail = Find(shotId);
    const CqdImage* image = thumbnail->GetImage();
    if (!image) return false;
    // The first coordinate is the top, not the left: (2, 1.5) at size 64 gives top 128 and left
    // 96. Just the corner is stored; width and height come from the picture.
    const int top = Truncated(stored.x * m_thumbnailSize);
    const int left = Truncated(stored.y * m_thumbnailSize);
    thumbnail->SetRect(left, top, left + image->width, top + image->height);
    // The content grows to the place, or the window could not be scrolled to it.
    Cover(thumbnail->GetRect());
    UpdateScrollSizes();
    return true;
}

bool CqdImageStrip::MoveThumbnail(int32_t shotId, const CqdRect& rect) {
    CqdThumbnail* thumbnail = Find(shotId);
    if (!thumbnail) return false;
    // A copy, since the rectangle is overwritten below and the old edges are still needed for the
    // comparison.
    const CqdRect old = thumbnail->GetRect();
    // Takes view coordinates back to strip coordinates: at zoom 2 a left edge of 101 becomes 50.
    const auto unzoom = [this](int32_t v) { return Truncated(v / m_zoom); };
    thumbnail->SetRect(unzoom(rect.left), unzoom(rect.top), unzoom(rect.right), unzoom(rect.bottom));
    const CqdRect& now = thumbnail->GetRect();
    StoreThumbnailPosition(shotId, now.top, now.left);
    // The extent can change in two cases: the thumbnail formed the right or bottom edge and may
    // have left it, or it now reaches beyond. Otherwise the search through all thumbnails is
    // spared.
    if (old.right == m_contentWidth || old.bottom == m_contentHeight || now.right > m_contentWidth ||
        now.bottom > m_contentHeight)
        RecomputeExtent();
    return true;
}

void CqdImageStrip::ZoomRect(CqdRect& rect) const {
    // Each edge is truncated by itself, so edges that touch still touch after zooming, though
    // widths may differ by a pixel: at zoom 1.5, 0 to 11 becomes 0 to 16 and 11 to 22 becomes 16
    // to 33.
    const auto zoom = [this](int32_t v) { return Truncated(v * m_zoom); };
    rect.SetRect(zoom(rect.left), zoom(rect.top), zoom(rect.right), zoom(rect.bottom));
}

void CqdImageStrip::ZoomPoint(CqdPoint& point) const {
    point = CqdPoint(Truncated(point.x * m_zoom), Truncated(point.y * m_zoom));
}

void CqdImageStrip::ZoomInPercent(double percent) {
    const double factor = 1 + percent / 100;
    // Written as a negation so that NaN is refused too. A percent of -100 gives factor 0, which
    // would collapse the strip and make MoveThumbnail divide by zero.
    if (!(factor > 0)) return;
    m_zoom *= factor;
    UpdateScrollSizes();
}

void CqdImageStrip::ZoomOutPercent(double percent) {
    const double factor = 1 + percent / 100;
    if (!(factor > 0)) return;
    // Divides by the same factor that ZoomInPercent multiplies by, so equal percents undo each
    // other: 25 in and 25 out is times 1.25, then divided by 1.25.
    m_zoom /= factor;
    UpdateScrollSizes();
}

void CqdImageStrip::ScaleThumbnails(double factor) {
    // Leaves the strip's own thumbnail size alone; ChangeThumbnailSize relies on that size being
    // taken over in the rebuild.
    for (auto& [id, thumbnail] : m_thumbnails) thumbnail->Scale(factor);
    RecomputeExtent();
}

void CqdImageStrip::RebuildThumbnailImages() {
    BeginUpdate();
    // A picture that cannot be made is passed over, and the rebuild goes on with the next shot.
    for (auto& [id, thumbnail] : m_thumbnails) CreateThumbnailImage(*thumbnail, id);
    EndUpdate();
}

void CqdImageStrip::DropThumbnailImages() {
    // The entries stay in the map, so RebuildThumbnailImages can make the pictures again.
    for (auto& [id, thumbnail] : m_thumbnails) thumbnail->DropImage();
}

bool CqdImageStrip::DropThumbnailImage(int32_t shotId) {
    CqdThumbnail* thumbnail = Find(shotId);
    if (!thumbnail) return false;
    thumbnail->DropImage();
    // True means that the thumbnail exists, whether or not it had a picture to drop.
    return true;
}

void CqdImageStrip::ToggleAutoArrange() {
    m_autoArrange = !m_autoArrange;
    // Switching on rearranges at once and so gives up the stored places; switching off moves
    // nothing.
    if (m_autoArrange) Rearrange();
}

void CqdImageStrip::ChangeThumbnailSize(int size) {
    size = std::max(1, size);
    // The places must be scaled before the rebuild, while the strip still holds the old size:
    // going from 128 to 64 gives a factor of 0.5. The rebuild then takes the new size from the
    // preferences.
    ScaleThumbnails(static_cast<double>(size) / m_thumbnailSize);
    RebuildThumbnailImages();
}

void CqdImageStrip::OnTransformationChange(int32_t shotId, int previousCode, int newCode) {
    CqdThumbnail* thumbnail = Find(shotId);
    if (!thumbnail || !thumbnail->HasImage()) return;
    const int oldWidth = thumbnail->GetImage()->width;
    const int oldHeight = thumbnail->GetImage()->height;
    // Turns the picture back: codes 1 and 2 undo each other, and any other code is applied again
    // to undo itself. From 1 to 2, for example, code 2 is applied twice, once to undo and once to
    // turn anew.
    thumbnail->ApplyRotation(previousCode == 1 ? 2 : previousCode == 2 ? 1 : previousCode);
    thumbnail->ApplyRotation(newCode);
    const int width = thumbnail->GetImage()->width;
    const int height = thumbnail->GetImage()->height;
    if (width == oldWidth && height == oldHeight) return;
    // The picture stays centred in its cell.
    const CqdRect& r = thumbnail->GetRect();
    // Takes out the old centring offset and puts in the new one. At size 128, a picture of 128 by
    // 96 at left 14, top 30 that becomes 96 by 128 moves to left 30, top 14. Halving each offset
    // separately makes a turn there and back end at the same place, even with odd differences.
    const int left = r.left + (m_thumbnailSize - width) / 2 - (m_thumbnailSize - oldWidth) / 2;
    const int top = r.top + (m_thumbnailSize - height) / 2 - (m_thumbnailSize - oldHeight) / 2;
    thumbnail->SetRect(left, top, left + width, top + height);
}

void CqdImageStrip::OnShotsAdded(const std::set<int32_t>& shotIds) {
    for (int32_t id : shotIds) {
        AddThumbnail(id);
        // Redrawn after each shot and not once at the end, so that the strip fills visibly while
        // pictures are being read.
        m_pane.Redraw(nullptr);
    }
}

void CqdImageStrip::OnShotsReleased(const std::set<int32_t>& shotIds) {
    for (int32_t id : shotIds) RemoveThumbnail(id);
}

void CqdImageStrip::OnSequencesChanged(const std::set<int32_t>& shotIds) {
    for (int32_t id : shotIds) {
        // The old thumbnail has to go first, because AddThumbnail does nothing for an id that is
        // already there.
        RemoveThumbnail(id);
        AddThumbnail(id);
        m_pane.Redraw(nullptr);
    }
}

void CqdImageStrip::OnShotsRotated(const std::map<int32_t, int32_t>& previousCodes) {
    for (const auto& [id, previous] : previousCodes) {
        const CqdShot* shot = FindShot(id);
        // For a shot that is no longer found, the previous code also serves as the new one, so the
        // picture is turned back and then returned to how it was.
        OnTransformationChange(id, previous, shot ? shot->GetViewUp() : previous);
    }
}

int CqdImageStrip::Pick(const CqdPoint& point, std::vector<int>& ids) {
    CqdPoint logical = point;
    // From client coordinates to those of the scrolled strip, in which the zoomed rectangles lie.
    m_pane.PaneToParent(logical);
    int hit = 0;
    for (const auto& [id, thumbnail] : m_thumbnails) {
        // Edges included, and the caption with the two pixels above it.
        const CqdRect r = Zoomed(thumbnail->GetRect());
        if (WithCaption(r, 2).PtInRect(logical)) {
            // Ids are appended to what the caller's list already holds. Where thumbnails overlap,
            // the highest id is the one returned.
            ids.push_back(id);
            hit = id;
        }
    }
    return hit;
}

void CqdImageStrip::SelectInRect(const CqdRect& rect) {
    CqdKernel* kernel = GetKernel();
    if (!kernel) return;
    // The old shot selection is cleared first, so a rectangle that meets no thumbnail leaves no
    // shot selected.
    kernel->ClearSelectionOfType(kShotElementType);
    CqdRect band = rect;
    // A band dragged up or to the left has its corners swapped, and the intersection below needs
    // them in order.
    band.NormalizeRect();
    for (const auto& [id, thumbnail] : m_thumbnails) {
        const CqdRect r = WithCaption(Zoomed(thumbnail->GetRect()), 0);
        const CqdRect meet(std::max(r.left, band.left), std::max(r.top, band.top), std::min(r.right, band.right),
                           std::min(r.bottom, band.bottom));
        // The overlap must have an area: a band that starts at 100 does not select a thumbnail
        // that ends at 100, whereas Pick counts edges as hits.
        if (meet.Width() > 0 && meet.Height() > 0) kernel->AddToSelection(id);
    }
}

void CqdImageStrip::OnInitDrawing() {
    // Without preferences the drawer keeps the background it has.
    if (GetPreferencesKernel()) m_draw.SetBackgroundColor(PreferredBackground());
}

void CqdImageStrip::OnResize(int, int) {
    // The row length depends on the width of the pane. The arguments are not needed, since
    // PlaceThumbnail asks the pane for its client rectangle.
    if (m_autoArrange) Rearrange();
}

void CqdImageStrip::EraseBackground(const CqdRect& rect) {
    // Read at each erase, so a changed preference shows with the next painting.
    const CqdColor background = PreferredBackground();
    m_draw.SetBackgroundColor(background);
    m_draw.FillSolidRect(rect, background);
}

void CqdImageStrip::DrawScene(Cqd2DDraw& draw) {
    // The font must be set before the text is measured. The height found here also serves placing,
    // picking and the scroll sizes, which use the initial 24 until the first drawing.
    draw.SetFont(CqdFont(CqdString("Arial"), CaptionPointSize(m_thumbnailSize), 0));
    m_captionHeight = draw.GetTextExtent(CqdString("Gg")).cy;
    CtkSystemSettings& system = CtkSystemSettings::GetCurrent();
    const CqdColor highlight = system.GetColor(CtkSystemColor::Highlight);
    const CqdColor highlightText = system.GetColor(CtkSystemColor::HighlightText);
    const CqdColor white(255, 255, 255);
    const CqdColor black(0, 0, 0);
    CqdRect client;
    m_pane.GetClientRect(client);
    CqdPoint topLeft(client.left, client.top);
    CqdPoint bottomRight(client.right, client.bottom);
    m_pane.PaneToParent(topLeft);
    m_pane.PaneToParent(bottomRight);
    // The drawer compares a picture's place after its own origin (the scroll offset, on a window)
    // with the clip: the visible part is given in that same frame, or a scrolled strip would leave
    // out the pictures in sight and draw only their captions.
    const CqdRect visible = draw.ApplyOrigin(CqdRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));

    CqdKernel* kernel = GetKernel();
    if (!kernel) return;
    // Goes through the database and not the map, because the caption needs the shot itself; a
    // thumbnail whose shot is gone is not painted.
    for (auto it = kernel->GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
        const int32_t id = it.GetKey();
        const CqdThumbnail* thumbnail = GetThumbnail(id);
        if (!thumbnail) continue;
        const CqdRect r = Zoomed(thumbnail->GetRect());
        if (const CqdImage* image = thumbnail->GetImage())
            draw.DrawImagePart(r.left, r.top, r.Width(), r.Height(), 0, 0, image->width, image->height, *image, visible,
                               Cqd2DDraw::kImageCopy);
        const bool selected = kernel->IsSelected(id);
        const CqdString name = CqdGetFileName(it.GetValue()->GetPattern());
        // Starts one pixel below the picture and leaves one more than the text needs: with the
        // bottom at 100 and text 16 high, it spans 101 to 118.
        const CqdRect caption(r.left, r.bottom + 1, r.right, r.bottom + 2 + draw.GetTextExtent(name).cy);
        draw.SetBrush(CqdBrush(selected ? highlight : white));
        draw.FillRect(caption);
        draw.SetTextColor(selected ? highlightText : black);
        draw.MoveTo((r.left + r.right) / 2, r.bottom + 1);
        draw.DrawTextInRect(name, caption, 2, 0);
        // Back to black, so that the highlight's text colour does not carry over into later
        // drawing.
        draw.SetTextColor(black);
        if (selected) {
            draw.SetPen(CqdPen(CqdPen::kSolid, 2, highlight));
            // Drawn after the picture, which would otherwise cover the inner part of the frame.
            draw.FrameRect(r);
        }
    }
}

void CqdImageStrip::OnNotify(CqdNotifier& notifier) {
    const int type = notifier.GetTypeId();
    const int sub = notifier.GetSubId();
    if (type == CqdDatabaseNotifier::kTypeId && sub == kDatabaseEmptied) {
        RemoveAll();
    } else if (type == CqdDatabaseNotifier::kTypeId && sub == kDatabaseLoaded) {
        // Every shot loaded was scrolled to in its turn: the strip of a project starts at its
        // first shot, not at the last one loaded.
        ShowFirstShot();
    } else if (type == CqdDatabaseNotifier::kTypeId && sub == kDatabaseShotLoaded) {
        // The ids alone do not prove the class, so a notifier of another class is skipped instead
        // of being misread.
        if (const auto* loaded = dynamic_cast<const CqdDatabaseShotLoadedNotifier*>(&notifier)) {
            RestoreThumbnail(loaded->GetShotId());
            m_pane.Redraw(nullptr);
        }
    } else if (type == kPreferencesTypeId && sub == kPreferences2DTextureChanged) {
        ChangeThumbnailSize(PreferredThumbnailSize());
    } else if (type == kPreferencesTypeId && sub == kPreferences2DChanged) {
        OnInitDrawing();
    } else if (type == CqdShotNotifier::kTypeId) {
        ReceiveShotNotifier(notifier);
    }
    // Reached from every branch, and also by notifiers that match none.
    m_pane.Invalidate();
}

void CqdImageStrip::ReceiveShotNotifier(const CqdNotifier& notifier) {
    const auto* shots = dynamic_cast<const CqdShotNotifier*>(&notifier);
    if (!shots) return;
    switch (notifier.GetSubId()) {
        case kShotAdded:
            OnShotsAdded(shots->GetShotIds());
            break;
        case kShotReleased:
            OnShotsReleased(shots->GetShotIds());
            break;
        case kShotSequenceChanged:
            OnSequencesChanged(shots->GetShotIds());
            break;
        case kShotTransformationChanged:
            // Without the previous codes a picture could not be turned back, so a notifier that
            // lacks them changes nothing.
            if (const auto* turned = dynamic_cast<const CqdShotTransformationChangeNotifier*>(shots))
                OnShotsRotated(turned->GetPreviousCodes());
            break;
        default:
            break;
    }
}
