// Base of every interaction tool (pan, zoom, select, the default tool ...). A pane hands each
// pointer, key and wheel event to its tool, as a rule the document's CqdToolController, which
// picks the tool that receives it. Concrete tools override the handlers they need; the base
// handlers do nothing. GetToolClass names the tool's class: the controller keeps at most one
// tool per class in each registry and orders them by that name.
#pragma once

#include <cstdint>
#include <string_view>

class Cqd2DDraw;
class CqdDataServer;
class CqdPane;
class CqdToolController;
class CqdToolEvent;

class CqdTool {
public:
    // Tool flags.
    enum : std::uint32_t {
        // The window layer captures the pointer while a button is held.
        CapturesPointerFlag = 1,
        // While a button is held the window layer calls OnAutoRepeat, first after the repeat delay
        // and then every repeat interval.
        AutoRepeatFlag = 2,
        ReservedFlag = 4,
        // A 2D view paints its normal content before the tool's Draw.
        PaintsUnderFlag = 8,
    };

    CqdTool() = default;
    CqdTool(const CqdTool&) = delete;
    CqdTool& operator=(const CqdTool&) = delete;
    virtual ~CqdTool();

    // The tool's class name, e.g. "CmvToolPan".
    virtual std::string_view GetToolClass() const = 0;

    virtual bool Accepts(const CqdToolEvent& event);
    // A positive value is a cursor resource, 0 leaves the cursor, a negative value sets the arrow.
    virtual int GetCursor(const CqdToolEvent& event);
    // A value of 0 or more is a menu resource shown at the pointer.
    virtual int GetContextMenu(const CqdToolEvent& event);
    virtual void OnButtonDown(const CqdToolEvent& event);
    virtual void OnAutoRepeat(const CqdToolEvent& event);
    virtual void OnButtonUp(const CqdToolEvent& event);
    virtual void OnDoubleClick(const CqdToolEvent& event);
    virtual void OnMove(const CqdToolEvent& event);  // no button held
    virtual void OnDrag(const CqdToolEvent& event);  // a button held
    virtual void OnWheel(const CqdToolEvent& event);
    virtual void OnKeyDown(const CqdToolEvent& event);
    virtual void OnKeyRepeat(const CqdToolEvent& event);
    virtual void OnKeyUp(const CqdToolEvent& event);
    virtual void OnSelect();
    virtual void OnDeselect();
    virtual bool CanDeselect();
    // The tool's overlay in a 2D view.
    virtual void Draw(Cqd2DDraw& draw);
    // The tool's overlay in an OpenGL view, whose context is current.
    virtual void DrawOverlay();
    // The tool that paints over the pane, or null.
    virtual CqdTool* GetToolForPane(CqdPane* pane);
    virtual bool HasAutoRepeat() const;
    virtual void SetAutoRepeat(bool on);
    virtual int GetRepeatDelay() const;
    virtual void SetRepeatDelay(int milliseconds);
    virtual int GetRepeatInterval() const;
    virtual void SetRepeatInterval(int milliseconds);
    virtual bool CapturesPointer() const;
    virtual bool HasReservedFlag() const;
    virtual bool PaintsUnder() const;
    virtual void SetCapturesPointer(bool on);
    virtual void SetReservedFlag(bool on);
    virtual void SetPaintsUnder(bool on);

    CqdToolController* GetController() const { return m_controller; }
    void SetController(CqdToolController* controller) { m_controller = controller; }
    // The controller's data server, or null.
    CqdDataServer* GetDataServer() const;

private:
    void SetFlag(std::uint32_t flag, bool on);

    int m_repeatDelay = 200;
    int m_repeatInterval = 50;
    std::uint32_t m_flags = CapturesPointerFlag | PaintsUnderFlag;
    CqdToolController* m_controller = nullptr;
};
