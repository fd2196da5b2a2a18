/*
 * Supplies the neutral behaviour a tool starts from: it accepts every event, handles none and may
 * be deselected at any time. The pointer and painting options share one flag word, while the
 * repeat timings are plain values.
 */
#include "core/CqdTool.h"

#include "core/CqdToolController.h"

CqdTool::~CqdTool() = default;

bool CqdTool::Accepts(const CqdToolEvent&) { return true; }
// Negative means the arrow cursor here and no menu in GetContextMenu.
int CqdTool::GetCursor(const CqdToolEvent&) { return -1; }
int CqdTool::GetContextMenu(const CqdToolEvent&) { return -1; }
void CqdTool::OnButtonDown(const CqdToolEvent&) {}
void CqdTool::OnAutoRepeat(const CqdToolEvent&) {}
void CqdTool::OnButtonUp(const CqdToolEvent&) {}
void CqdTool::OnDoubleClick(const CqdToolEvent&) {}
void CqdTool::OnMove(const CqdToolEvent&) {}
void CqdTool::OnDrag(const CqdToolEvent&) {}
void CqdTool::OnWheel(const CqdToolEvent&) {}
void CqdTool::OnKeyDown(const CqdToolEvent&) {}
void CqdTool::OnKeyRepeat(const CqdToolEvent&) {}
void CqdTool::OnKeyUp(const CqdToolEvent&) {}
void CqdTool::OnSelect() {}
void CqdTool::OnDeselect() {}
// An override that returns false keeps the tool selected, and the controller's SelectTool then
// fails.
bool CqdTool::CanDeselect() { return true; }
void CqdTool::Draw(Cqd2DDraw&) {}
void CqdTool::DrawOverlay() {}
CqdTool* CqdTool::GetToolForPane(CqdPane*) { return nullptr; }

bool CqdTool::HasAutoRepeat() const { return (m_flags & AutoRepeatFlag) != 0; }
void CqdTool::SetAutoRepeat(bool on) { SetFlag(AutoRepeatFlag, on); }
int CqdTool::GetRepeatDelay() const { return m_repeatDelay; }
void CqdTool::SetRepeatDelay(int milliseconds) { m_repeatDelay = milliseconds; }
int CqdTool::GetRepeatInterval() const { return m_repeatInterval; }
void CqdTool::SetRepeatInterval(int milliseconds) { m_repeatInterval = milliseconds; }
bool CqdTool::CapturesPointer() const { return (m_flags & CapturesPointerFlag) != 0; }
bool CqdTool::HasReservedFlag() const { return (m_flags & ReservedFlag) != 0; }
bool CqdTool::PaintsUnder() const { return (m_flags & PaintsUnderFlag) != 0; }
void CqdTool::SetCapturesPointer(bool on) { SetFlag(CapturesPointerFlag, on); }
void CqdTool::SetReservedFlag(bool on) { SetFlag(ReservedFlag, on); }
void CqdTool::SetPaintsUnder(bool on) { SetFlag(PaintsUnderFlag, on); }

// Changes only the given bit: from the initial 1 | 8 = 9, turning on AutoRepeatFlag gives 11, and
// turning off CapturesPointerFlag then gives 10.
void CqdTool::SetFlag(std::uint32_t flag, bool on) {
    if (on)
        m_flags |= flag;
    else
        m_flags &= ~flag;
}

// A tool has no controller until it is registered or made the default tool.
CqdDataServer* CqdTool::GetDataServer() const { return m_controller ? m_controller->GetDataServer() : nullptr; }
