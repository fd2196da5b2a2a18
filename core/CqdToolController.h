// The tool of a document's panes that hands every event on to the tool it picks. It owns three
// registries of tools (selectable tools, primary and secondary automatic tools, each at most one
// tool per class, ordered by class name) and a default tool. For each event that starts an
// interaction it picks the target: the first automatic tool that accepts the event, else the
// selected tool, else the default tool; the target keeps the events until the interaction (press,
// key, double click, wheel) ends. A temporary tool can be forced as the target by class.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/CqdTool.h"

class CqdToolController : public CqdTool {
public:
    // What the controller is doing now.
    enum ToolInteractionState : int {
        StateIdle = 0,
        StatePress = 2,
        StateDoubleClick = 3,
        StateWheel = 4,
        StateKey = 5,
        StateStickyTemporary = 6,
        StateOneShotTemporary = 7,
    };

    CqdToolController();
    ~CqdToolController() override;

    std::string_view GetToolClass() const override;

    // Event handling.
    bool Accepts(const CqdToolEvent& event) override;
    int GetCursor(const CqdToolEvent& event) override;
    int GetContextMenu(const CqdToolEvent& event) override;
    void OnButtonDown(const CqdToolEvent& event) override;
    void OnAutoRepeat(const CqdToolEvent& event) override;
    void OnButtonUp(const CqdToolEvent& event) override;
    void OnDoubleClick(const CqdToolEvent& event) override;
    void OnMove(const CqdToolEvent& event) override;
    void OnDrag(const CqdToolEvent& event) override;
    void OnWheel(const CqdToolEvent& event) override;
    void OnKeyDown(const CqdToolEvent& event) override;
    void OnKeyRepeat(const CqdToolEvent& event) override;
    void OnKeyUp(const CqdToolEvent& event) override;
    // The target when the pane is the pane of the current interaction.
    CqdTool* GetToolForPane(CqdPane* pane) override;
    // Answer for the target, or with the controller's own values without one.
    bool HasAutoRepeat() const override;
    int GetRepeatDelay() const override;
    int GetRepeatInterval() const override;

    // The first secondary / primary automatic tool, in class-name order, that accepts the event.
    virtual CqdTool* ChooseSecondaryTool(const CqdToolEvent& event);
    virtual CqdTool* ChooseAutoTool(const CqdToolEvent& event);
    // Picks the target for an event that starts an interaction.
    virtual void ChooseTarget(const CqdToolEvent& event);
    // True when at most one primary automatic tool accepts the event.
    virtual bool IsKeyUnambiguous(const CqdToolEvent& event);
    virtual void DeleteTool(CqdTool* tool);

    // The default tool takes the events nothing else takes.
    void SetDefaultTool(std::unique_ptr<CqdTool> tool);
    CqdTool* GetDefaultTool() const { return m_defaultTool.get(); }
    void DeleteDefaultTool();

    // Registration; false (and the tool is discarded) when the registry holds a tool of its class.
    bool AddTool(std::unique_ptr<CqdTool> tool);
    bool AddAutoTool(std::unique_ptr<CqdTool> tool);
    bool AddSecondaryTool(std::unique_ptr<CqdTool> tool);
    bool RemoveTool(std::string_view toolClass);
    bool RemoveAutoTool(std::string_view toolClass);
    bool RemoveSecondaryTool(std::string_view toolClass);
    bool HasTool(std::string_view toolClass) const;
    bool HasTool(const CqdTool& tool) const { return HasTool(tool.GetToolClass()); }
    bool HasAutoTool(std::string_view toolClass) const;
    bool HasAutoTool(const CqdTool& tool) const { return HasAutoTool(tool.GetToolClass()); }
    bool HasSecondaryTool(std::string_view toolClass) const;
    bool HasSecondaryTool(const CqdTool& tool) const { return HasSecondaryTool(tool.GetToolClass()); }
    // The default, selectable, secondary or primary automatic tool of the class, in that order.
    CqdTool* FindTool(std::string_view toolClass) const;

    // Selection among the selectable tools.
    bool SelectTool(std::string_view toolClass);
    bool DeselectTool();
    CqdTool* GetSelectedTool() const { return m_selectedTool; }

    bool SetTarget(std::string_view toolClass);
    CqdTool* GetTarget() const { return m_target; }
    bool IsTarget(std::string_view toolClass) const;
    // Ends the interaction: the target goes back to the selected or default tool. Nothing happens
    // while a sticky temporary tool is on.
    void ResetTarget();

    // Forces the tool of the class as the target, sticky until EndTemporaryTool or one-shot (ends
    // with the interaction).
    bool BeginTemporaryTool(std::string_view toolClass, bool sticky);
    bool EndTemporaryTool(bool sticky);

    // The current automatic tools, normally picked by ChooseTarget.
    bool SetCurrentAutoTool(std::string_view toolClass);
    void ClearCurrentAutoTool() { m_currentAutoTool = nullptr; }
    CqdTool* GetCurrentAutoTool() const { return m_currentAutoTool; }
    bool SetCurrentSecondaryTool(std::string_view toolClass);
    void ClearCurrentSecondaryTool() { m_currentSecondaryTool = nullptr; }
    CqdTool* GetCurrentSecondaryTool() const { return m_currentSecondaryTool; }

    // With the preview on, the cursor over an idle pane is the one of the tool a left press would go to.
    void SetCursorPreview(bool on) { m_cursorPreview = on; }
    bool GetCursorPreview() const { return m_cursorPreview; }
    void SetDataServer(CqdDataServer* dataServer) { m_dataServer = dataServer; }
    CqdDataServer* GetDataServer() const { return m_dataServer; }

    int GetState() const { return m_state; }
    std::uint32_t GetHeldKey() const { return m_heldKey; }
    CqdPane* GetInteractionPane() const { return m_interactionPane; }

private:
    using Registry = std::map<std::string, std::unique_ptr<CqdTool>, std::less<>>;

    bool Register(Registry& registry, std::unique_ptr<CqdTool> tool);
    bool Unregister(Registry& registry, std::string_view toolClass);
    static CqdTool* Find(const Registry& registry, std::string_view toolClass);
    static CqdTool* FirstAccepting(const Registry& registry, const CqdToolEvent& event);
    // Drops every reference to a tool about to be deleted.
    void Forget(const CqdTool* tool);
    bool InInteraction() const { return m_state >= StatePress && m_state <= StateKey; }
    bool InTemporaryTool() const { return m_state == StateStickyTemporary || m_state == StateOneShotTemporary; }

    CqdPane* m_interactionPane = nullptr;
    std::uint32_t m_heldKey = 0;
    int m_state = StateIdle;
    bool m_cursorPreview = false;
    Registry m_tools;
    Registry m_autoTools;
    Registry m_secondaryTools;
    std::unique_ptr<CqdTool> m_defaultTool;
    CqdTool* m_selectedTool = nullptr;
    CqdTool* m_currentSecondaryTool = nullptr;
    CqdTool* m_currentAutoTool = nullptr;
    CqdTool* m_target = nullptr;
    CqdDataServer* m_dataServer = nullptr;
};
