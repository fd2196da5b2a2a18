/*
 * Sends each mouse gesture to the strip base class or to the 3D half, by the pane it falls in and
 * the state it has reached. A press clears the hand-over flags and goes to one half. During a drag
 * a started 3D drag comes first, then a strip move, then an open hand-over. CancelMove and the
 * half's CancelDrag open a hand-over by setting m_stripHandOver, and OnDrag closes it with
 * DropFromStrip or StartMove. A release ends whichever of these is running, or counts as a click.
 */
#include "app/CmvToolSelect.h"

#include <vector>

#include "app/Cmv3DToolSelect.h"
#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"
#include "core/CqdToolEvent.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdShot.h"
#include "toolkit/CqdImageStrip.h"

namespace {

constexpr std::int32_t kToolSelectShotElementType = 1;

bool IsStrip(CqdPane* pane) { return dynamic_cast<CqdImageStrip*>(pane) != nullptr; }

}  // namespace

// The 3D half inside the selection tool: it is locked with the tool, and a drag it gives up lets
// the shot be handed over again when it comes back.
class CmvToolSelect::ThreeDHalf : public Cmv3DToolSelect {
public:
    explicit ThreeDHalf(CmvToolSelect& owner) : Cmv3DToolSelect(true), m_owner(owner) {}

    bool IsSelectionLocked() override { return m_owner.IsSelectionLocked(); }
    void CancelDrag() override {
        Cmv3DToolSelect::CancelDrag();
        // With both flags set, the next hand-over step can go either way: StartMove over a strip,
        // DropFromStrip over the 3D view.
        m_owner.m_stripHandOver = m_owner.m_singleUnstitched = true;
    }

private:
    // The owner holds the half through m_3DHalf, so the reference is valid as long as the half
    // lives.
    CmvToolSelect& m_owner;
};

CmvToolSelect::CmvToolSelect() : CqdImageStripToolSelect(true), m_3DHalf(std::make_unique<ThreeDHalf>(*this)) {}

// Defined here because unique_ptr needs the complete ThreeDHalf to delete it, and the header only
// declares that class.
CmvToolSelect::~CmvToolSelect() = default;

Cmv3DToolSelect& CmvToolSelect::Get3DHalf() {
    // The half reaches the document through the same controller as the tool.
    m_3DHalf->SetController(GetController());
    return *m_3DHalf;
}

CmvToolController* CmvToolSelect::GetToolController() const {
    return dynamic_cast<CmvToolController*>(GetController());
}

// Null without a CmvToolController or its kernel, so callers test the result.
CqdKernel* CmvToolSelect::GetKernel() {
    CmvToolController* controller = GetToolController();
    CmvkKernel* kernel = controller ? controller->GetKernel() : nullptr;
    return kernel;
}

bool CmvToolSelect::IsSelectionLocked() {
    CmvToolController* controller = GetToolController();
    CmvkKernel* kernel = controller ? controller->GetKernel() : nullptr;
    // The qualified call runs the CmosKernel version, whatever a derived kernel may override.
    // Without a kernel the selection counts as unlocked.
    return kernel && kernel->CmosKernel::IsClosePanoramaMode();
}

bool CmvToolSelect::Accepts(const CqdToolEvent& event) {
    if (!Get3DHalf().Accepts(event)) return false;
    CqdPane* pane = event.GetPane();
    return dynamic_cast<Cmv3DView*>(pane) || IsStrip(pane);
}

int CmvToolSelect::GetCursor(const CqdToolEvent&) { return m_3DHalf->IsDragStarted() ? kDragCursor : -1; }

void CmvToolSelect::OnButtonDown(const CqdToolEvent& event) {
    Cmv3DToolSelect& half = Get3DHalf();
    // A hand-over left open by the last gesture would turn the first drag step of this one into a
    // drop or a move.
    m_stripHandOver = m_singleUnstitched = false;
    half.ClearPressFlags();
    const bool ctrl = half.GetMatchedBinding() == Cmv3DToolSelect::kCtrlLeft;
    CqdPane* pane = event.GetPane();
    if (dynamic_cast<Cmv3DView*>(pane)) {
        half.SetToggle(ctrl);
        half.OnButtonDown(event);
    } else if (IsStrip(pane)) {
        SetAddRequest(ctrl);
        CqdImageStripToolSelect::OnButtonDown(event);
    }
}

void CmvToolSelect::OnDrag(const CqdToolEvent& event) {
    Cmv3DToolSelect& half = Get3DHalf();
    if (!half.IsDragStarted()) {
        if (IsMoving()) {
            // The thumbnails leave the strip when the pointer does: the strip half sees only the
            // strip that holds the pointer, so the move is given up here.
            if (!IsTracking() && !IsStrip(event.GetView()))
                CancelMove();
            else
                CqdImageStripToolSelect::OnDrag(event);
            return;
        }
        // Over the 3D view only a single unstitched shot is dropped. Any other selection waits
        // here, step after step, until the pointer is over a strip again and the move restarts.
        if (m_stripHandOver) {
            if (m_singleUnstitched && dynamic_cast<Cmv3DView*>(event.GetView()))
                half.DropFromStrip(event);
            else if (IsStrip(event.GetView()))
                StartMove();
            else
                return;
            m_stripHandOver = false;
            return;
        }
        if (!dynamic_cast<Cmv3DView*>(event.GetPane())) {
            CqdImageStripToolSelect::OnDrag(event);
            return;
        }
    }
    half.OnDrag(event);
}

void CmvToolSelect::CancelMove() {
    CqdImageStripToolSelect::CancelMove();
    m_stripHandOver = true;
    CqdKernel* kernel = GetKernel();
    // False until proven below: with no kernel, or with two shots selected, the 3D view takes no
    // drop, but the way back to the strip stays open.
    m_singleUnstitched = false;
    if (!kernel) return;
    CqdDequeIterator<std::int32_t> selected = kernel->GetSelection(kToolSelectShotElementType);
    if (selected.GetCount() != 1) return;
    const CqdShot* shot = kernel->GetDatabase()->FindShot(selected.GetValue());
    m_singleUnstitched = shot && shot->GetStitchIndex() == 0;
}

void CmvToolSelect::OnButtonUp(const CqdToolEvent& event) {
    Cmv3DToolSelect& half = Get3DHalf();
    if (half.IsDragStarted()) {
        half.OnButtonUp(event);
        half.ClearPressFlags();
        return;
    }
    // The end of a move, or of a hand-over still open, is no click, so it must not reach the
    // picking below.
    if (IsMoving() || m_stripHandOver) {
        CqdImageStripToolSelect::OnButtonUp(event);
        m_stripHandOver = false;
        return;
    }
    // A shot handed over and placed is no click either.
    const bool changed = half.HasSelectionChanged() || HasSelectionChanged() || half.IsDragFinished();
    // The flags were read into changed before this, so nothing the two halves do with the release
    // can alter the decision.
    CqdImageStripToolSelect::OnButtonUp(event);
    half.OnButtonUp(event);
    CqdKernel* kernel = GetKernel();
    CqdView* view = event.GetView();
    if (changed || !view || !kernel || IsSelectionLocked()) return;
    std::vector<int> ids;
    const int picked = view->Pick(event.PaneToView(event.GetPoint()), ids);
    if (picked < 1) {
        kernel->ClearSelectionOfType(kToolSelectShotElementType);
        return;
    }
    // With Ctrl held the selection stays as it is, since SelectOnly would drop the other shots.
    if (!event.HasFlags(ToolEventControl)) kernel->SelectOnly(picked);
}

bool CmvToolSelect::PaintsUnder() const {
    // Groups as (moving or tracking) ? the strip's answer : true.
    return IsMoving() || IsTracking() ? CqdImageStripToolSelect::PaintsUnder() : true;
}

void CmvToolSelect::Draw(Cqd2DDraw& draw) {
    if (IsMoving()) CqdImageStripToolSelect::Draw(draw);
}
