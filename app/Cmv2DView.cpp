/*
 * Draws the stitching marks around the image strip and keeps the table of overlapping pairs they
 * depend on. Notifiers reach OnNotify, which has UpdateOverlapLinks measure the pairs into
 * m_overlapLinks and then asks for a repaint. DrawScene only reads that table, through
 * IsOverlapLink, so painting measures nothing. The kernel comes from the tool controller and may
 * be missing, in which case the links and squares are left out.
 */
#include "app/Cmv2DView.h"

#include <algorithm>

#include "app/CmvToolController.h"
#include "core/CqdPreferences.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CmvkKernel.h"
#include "kernels/CqdShotNotifier.h"
#include "project/CqdKernelNotifiers.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CtkApplication.h"

namespace {

constexpr std::int32_t kStitchElementType = 2;
// A pair is linked by overlap when it covers more than this share of the smaller image (single
// precision, as the threshold always was).
constexpr float kOverlapShare = 0.15f;
// The square of overlay shots: blue.
constexpr CqdColor kOverlaySquare = CqdColor(0, 0, 255);

bool IsOverlay(const CqdShot& shot) {
    return shot.GetMaskMode() == kMaskOverlay1 || shot.GetMaskMode() == kMaskOverlay2;
}

}  // namespace

// Stitch and aborted-load notifiers are handled whatever their sub id, so they are subscribed by
// type alone; of the shot notifiers only the camera change matters here.
Cmv2DView::Cmv2DView() {
    SubscribeType(CmosStitchNotifier::kTypeId);
    // The loaded project (1000000, 0) comes through the strip's own subscription.
    SubscribeType(CmvkLoadAbortedNotifier::kTypeId);
    Subscribe(CqdShotNotifier::kTypeId, kShotCameraChanged);
}

// Ends the subscriptions while the object is still whole, so that no notifier arrives during the
// destruction of its members.
Cmv2DView::~Cmv2DView() { UnsubscribeAll(); }

CqdToolController* Cmv2DView::GetToolController() { return m_controller.Get(); }

// Null until a controller with a kernel has been set, so callers have to test the result.
CmvkKernel* Cmv2DView::GetDocumentKernel() const {
    return m_controller.Get() ? m_controller.Get()->GetKernel() : nullptr;
}

CqdKernel* Cmv2DView::GetKernel() { return GetDocumentKernel(); }

CqdPreferencesKernel* Cmv2DView::GetPreferencesKernel() { return CqdApplication::GetPreferencesKernel(); }

void Cmv2DView::BeginUpdate() { CtkApplication::BeginWaitCursor(); }

void Cmv2DView::EndUpdate() { CtkApplication::EndWaitCursor(); }

// Looks up with find, so that asking about an unknown pair adds no entry. A pair never measured
// and a pair measured as 0 both give false.
bool Cmv2DView::IsOverlapLink(std::int32_t a, std::int32_t b) const {
    const auto row = m_overlapLinks.find(a);
    if (row == m_overlapLinks.end()) return false;
    const auto entry = row->second.find(b);
    return entry != row->second.end() && entry->second != 0;
}

void Cmv2DView::UpdateOverlapLinks() {
    CmvkKernel* kernel = GetDocumentKernel();
    // The qualifier picks the CmosKernel function, while DrawSquares calls the one of
    // CmvkMerivaneKernel. Do not swap them without checking that both select the same stitch.
    CqdStitch* stitch = kernel ? kernel->CmosKernel::GetSelectedStitch() : nullptr;
    if (!stitch) return;
    const CqdStitch::Members& members = stitch->GetMembers();
    for (auto a = members.begin(); a != members.end(); ++a) {
        if (!a->second || !GetThumbnail(a->first)) continue;
        // Starts after a, so each pair is measured once and no shot is paired with itself: four
        // members give six pairs.
        for (auto b = std::next(a); b != members.end(); ++b) {
            if (!b->second || !GetThumbnail(b->first)) continue;
            // One factor is turned into a double before the multiplication, so large images cannot
            // overflow an integer.
            const double areaA = double(a->second->GetWidth()) * a->second->GetHeight();
            const double areaB = double(b->second->GetWidth()) * b->second->GetHeight();
            const double overlap = kernel->GetShotOverlap(a->first, b->first);
            // For images of 4000 x 3000 and 2000 x 1500 the smaller area is 3,000,000 and the
            // threshold about 450,000: an overlap of 500,000 links the pair, one of 400,000 does
            // not.
            const std::uint8_t link = overlap > kOverlapShare * std::min(areaA, areaB) ? 1 : 0;
            // Stored in both directions, so IsOverlapLink may be asked in either order. A 0 is
            // written as well, which clears a link that no longer holds.
            m_overlapLinks[a->first][b->first] = m_overlapLinks[b->first][a->first] = link;
        }
    }
}

void Cmv2DView::OnNotify(CqdNotifier& notifier) {
    const int type = notifier.GetTypeId(), sub = notifier.GetSubId();
    if (type == CmvkLoadAbortedNotifier::kTypeId) {
        if (const auto* aborted = dynamic_cast<const CmvkLoadAbortedNotifier*>(&notifier))
            for (std::int32_t id : aborted->GetShotIds()) RemoveThumbnail(id);
    }
    if (type == CqdShotNotifier::kTypeId && sub == kShotCameraChanged) {
        // A camera still being dragged changes nothing here, not even the picture: overlaps are
        // measured once the change is complete.
        const auto* changed = dynamic_cast<const CqdShotCameraChangeNotifier*>(&notifier);
        // Leaves before the strip's own handling and the repaint, so dragging a camera costs
        // nothing here.
        if (!changed || !changed->IsFinal()) return;
        UpdateOverlapLinks();
    }
    if ((type == CqdDatabaseNotifier::kTypeId && sub == kDatabaseLoaded) || type == CmosStitchNotifier::kTypeId)
        UpdateOverlapLinks();
    CqdImageStripView::OnNotify(notifier);
    Invalidate();
}

// The order of painting is the stacking: the lines run beneath the thumbnails, and the squares lie
// on top of them.
void Cmv2DView::DrawScene(Cqd2DDraw& draw) {
    DrawLinks(draw);
    CqdImageStripView::DrawScene(draw);
    DrawSquares(draw);
}

void Cmv2DView::DrawLinks(Cqd2DDraw& draw) {
    CmvkKernel* kernel = GetDocumentKernel();
    CqdStitch* stitch = kernel ? kernel->CmosKernel::GetSelectedStitch() : nullptr;
    if (!stitch) return;
    const CqdPreferences& preferences = *CqdApplication::GetPreferences();
    const CqdStitch::Members& members = stitch->GetMembers();
    for (auto a = members.begin(); a != members.end(); ++a) {
        const CqdThumbnail* thumbA = GetThumbnail(a->first);
        if (!thumbA || !thumbA->HasImage()) continue;
        for (auto b = std::next(a); b != members.end(); ++b) {
            const CqdThumbnail* thumbB = GetThumbnail(b->first);
            if (!thumbB || !thumbB->HasImage()) continue;
            // The stitch is asked in both directions, and one yes is enough. A real link wins over
            // mere overlap, so a pair that has both is drawn once, in the stitched colour.
            const bool linked = stitch->IsLinked(a->first, b->first) || stitch->IsLinked(b->first, a->first);
            if (!linked && !IsOverlapLink(a->first, b->first)) continue;
            draw.SetPen(CqdPen(CqdPen::kSolid, 1,
                               linked ? preferences.GetStitchedShotColor() : preferences.GetSelectedColor()));
            // Copies of the centres, because ZoomPoint changes its argument in place and the
            // thumbnails must keep their unzoomed positions.
            CqdPoint from = thumbA->GetCentre(), to = thumbB->GetCentre();
            ZoomPoint(from);
            ZoomPoint(to);
            draw.MoveTo(from.x, from.y);
            draw.LineTo(to.x, to.y);
        }
    }
}

void Cmv2DView::DrawSquares(Cqd2DDraw& draw) {
    CmvkKernel* kernel = GetDocumentKernel();
    CqdStitch* stitch = kernel ? kernel->CmvkMerivaneKernel::GetSelectedStitch() : nullptr;
    if (!stitch) return;
    const CqdPreferences& preferences = *CqdApplication::GetPreferences();
    // Goes over all shots of the database and not just the stitch's members, since a shot stitched
    // elsewhere gets its square too.
    for (CqdMapIterator<CqdShot*> it = kernel->GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
        const CqdShot* shot = it.GetValue();
        CqdRect rect;
        if (!shot || !GetThumbnailRect(it.GetKey(), rect)) continue;
        // Shots outside the stitch that were never stitched get none.
        if (shot->GetStitchIndex() == 0 && !stitch->HasShot(shot)) continue;
        // The overlay test comes first, so a stitched overlay is still blue. What remains with
        // stitch index 0 is a member of the selected stitch that is not stitched yet.
        const CqdColor color = IsOverlay(*shot)              ? kOverlaySquare
                               : shot->GetStitchIndex() != 0 ? preferences.GetStitchedShotColor()
                                                             : preferences.GetSelectedColor();
        // A thumbnail with its right edge at 200 and its top at 20 gets the square from (190, 20)
        // to (200, 30).
        draw.FillSolidRect(CqdRect(rect.right - kSquare, rect.top, rect.right, rect.top + kSquare), color);
    }
}
