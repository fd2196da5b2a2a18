// The widget behind menu items and toolbar buttons: a table from command ids to kernel data ids.
// Choosing a menu entry runs the kernel command of its data id (RouteCommand); updating a menu entry
// asks the kernel for the command's state and shows it (RouteUpdate), and an entry whose id no kernel
// serves is disabled. A concrete command widget adopts itself into the widget server and fills the
// table in BindCommands; the toolkit implements the wait cursor and the menu-entry setters.
#pragma once

#include <cstdint>
#include <map>

#include "core/CqdWidget.h"

class CqdString;

class CqdCommandWidget : public CqdWidget {
public:
    struct CommandEntry {
        int32_t dataId = -1;
        int32_t param = -1;
        bool wait = false;  // show the wait cursor while the command runs
    };

    CqdWidgetContainer* GetContainer() override;
    void SetEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ApplyUpdate(uint32_t flags) override;

    // Claim the command or the update before the kernel sees it; false lets it through.
    virtual bool HandleCommand(int32_t dataId, int32_t param);
    virtual bool HandleUpdate(int32_t dataId, int32_t param);
    virtual void BeginWait();
    virtual void EndWait();
    // Applied to the menu entry or button being updated.
    virtual void SetCommandEnabled(bool enabled);
    virtual void SetCommandCheck(bool checked);
    virtual void SetCommandRadio(bool on);
    virtual void SetCommandText(const CqdString& text);
    // Sends the command of the widget's current data id and parameter, inside BeginWait / EndWait
    // when asked to.
    virtual void Execute(int32_t dataId, int32_t param, bool wait);
    // Refreshes the widget's current data id and parameter with the standard flags.
    virtual void Update(int32_t dataId, int32_t param);
    virtual void BindCommands() = 0;
    // Shows the served current control on the entry being updated; toolkits without an entry of
    // their own call ApplyServedCommandState.
    virtual void ApplyCommandState() = 0;

    // A command id added again replaces its entry.
    void AddCommand(int32_t commandId, int32_t dataId, bool wait, int32_t param);
    void AddCommand(int32_t commandId, int32_t dataId, int32_t param);
    // The entry of a command id, or null.
    const CommandEntry* GetCommand(int32_t commandId) const;
    bool HasCommand(int32_t commandId) const;
    // Whether any entry maps to the data id.
    bool MapsDataId(int32_t dataId) const;

    void OnCommand(int32_t dataId, int32_t param, bool wait);
    void OnUpdateCommand(int32_t dataId, int32_t param);
    // What the toolkit's command routing calls for a menu or toolbar id: false for an id not in
    // the table, which is left to the toolkit.
    bool RouteCommand(int32_t commandId);
    bool RouteUpdate(int32_t commandId);

protected:
    // Applies the served current control through the setters: an unserved control disables the
    // entry; otherwise the enabled state, the check mark, the radio mark (on when the choice is
    // the widget's parameter) and the text, each only when the control carries it.
    void ApplyServedCommandState();

private:
    std::map<int32_t, CommandEntry> m_commands;
};
