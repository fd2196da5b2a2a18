// The main kernel: the one kernel per project that owns the project database and the one undo
// history. It loads, writes, saves and empties the project, keeps the project name (the project
// file's path), changes the selection and announces each change, renames elements through
// undoable actions, serves the core data ids 1000003 to 1000007 and the commands Save, Undo and
// Redo (1000010 to 1000012), and answers the project reader's three callbacks: make a shot, find
// a loaded shot's image file, show a version message. Every other kernel reaches the database
// and the history through it. It never calls the user interface: it publishes notifiers
// (CqdKernelNotifiers.h and message prompts) and reads the answers subscribers leave in them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CqdActionManager.h"
#include "core/CqdDequeIterator.h"
#include "core/CqdString.h"
#include "core/CqdSubKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdKernelNotifiers.h"

class CqdKernel : public CqdSubKernel,
                  public CqdCreateShotHandler,
                  public CqdShotLoadedHandler,
                  public CqdDisplayMessageHandler {
public:
    static constexpr uint32_t kHistoryLimit = 1000000;

    // Data ids and commands of the main kernel.
    static constexpr int32_t kProjectNameId = 1000003;
    static constexpr int32_t kProjectNameReadOnlyId = 1000004;
    static constexpr int32_t kUndoRedoCountId = 1000005;
    static constexpr int32_t kUndoRedoHistoryId = 1000006;
    static constexpr int32_t kSelectedElementNameId = 1000007;
    static constexpr int32_t kSaveCommand = 1000010;
    static constexpr int32_t kUndoCommand = 1000011;
    static constexpr int32_t kRedoCommand = 1000012;

    // An empty project with an empty name and history; the kernel owns every action it runs
    // until SetActionOwner names another owner.
    CqdKernel();
    // The same over a database of the caller's making (one whose file operations are replaced,
    // for example).
    explicit CqdKernel(std::unique_ptr<CqdDatabase> database);
    ~CqdKernel() override;

    void RegisterIds() override;
    void SetData(CqdDataControl& control) override;
    void GetData(CqdDataControl& control) override;
    void RunCommand(CqdDataControl& control) override;
    void UpdateCommand(CqdDataControl& control) override;

    CqdDatabase* GetDatabase() override { return m_database.get(); }
    CqdActionManager* GetActionManager() override { return &m_actions; }

    // Reads the file into the database. On success the project is unmodified and loaded and a
    // selection change follow; on failure the project is emptied (NewProject) and the user told,
    // with the text kept as the last error. A load polls for a cancel as a computation does (a
    // CqdProgressNotifier before each shot's images are looked for): a cancelled load empties the
    // project and tells nothing.
    virtual bool Load(const CqdString& path);
    // Writes the database to the file; on failure the user is told why, with the text kept as the
    // last error. Neither changes the modified flag nor announces anything else.
    virtual bool Write(const CqdString& path);
    // Write under the project name; on success the project is unmodified and saved is announced.
    virtual bool Save();
    // Takes the path as the project name, then Save; when that fails, the project keeps the name
    // and the modified flag it had.
    virtual bool SaveAs(const CqdString& path);
    // Empties the database, the name and the history, and announces it.
    virtual void NewProject();
    // Stores the name here and as the database's name, marks the project modified, refreshes
    // data id 1000003 and announces the change.
    virtual void SetProjectName(const CqdString& name);
    // The defaults every shot made for the reader gets: pixel formats 10 for the image, the
    // auxiliary and the mask sources.
    virtual void PrepareNewShot(CqdShot* shot);

    CqdString GetProjectName() const { return m_projectName; }
    void SetWriterVersion(const CqdString& name, int32_t major, int32_t minor, int32_t release, int32_t build);

    // History.
    int GetUndoCount() const { return m_actions.GetUndoCount(); }
    int GetRedoCount() const { return m_actions.GetRedoCount(); }
    uint32_t GetHistoryLimit() const { return m_actions.GetHistoryLimit(); }
    void ClearHistory() { m_actions.ClearHistory(); }
    void SetActionOwner(CqdActionHandler* owner) { m_actions.SetOwner(owner); }
    // Whole groups, one after the other, as long as there are any.
    void Undo(int count);
    void Redo(int count);
    // With menu texts, the Undo and Redo command states carry the next action's name.
    void SetMenuTexts(bool on) { m_menuTexts = on; }

    // Selection, each announced with the selection before and after.
    void SelectOnly(int32_t elementId);
    void AddToSelection(int32_t elementId);
    void ToggleSelection(int32_t elementId);
    void RemoveFromSelection(int32_t elementId);
    void ClearAllSelections();
    void ClearSelectionOfType(int32_t type);
    int32_t GetSelectionType() const { return m_database->GetSelectionType(); }
    bool IsInCurrentSelection(int32_t elementId) { return m_database->IsInCurrentSelection(elementId); }
    bool IsSelected(int32_t elementId) { return m_database->IsSelected(elementId); }
    bool IsSelectionType(int32_t type) const { return m_database->IsCurrentSelectionType(type); }
    bool HasSelection(int32_t type) const { return m_database->HasSelection(type); }
    CqdDequeIterator<int32_t> GetCurrentSelection() { return m_database->GetCurrentSelection(); }
    CqdDequeIterator<int32_t> GetSelection(int32_t type) { return m_database->GetSelection(type); }

    // Names of elements of types 1 to 6. GetElementName: false and the empty text for other ids
    // and absent elements. RenameElement: through the name registry (the name may come back with
    // a suffix); marks the project modified and refreshes data id 1000007; nothing for absent
    // elements. RenameElementUndoable records the rename as an action.
    bool GetElementName(int32_t elementId, CqdString& name);
    void RenameElement(int32_t elementId, const CqdString& name);
    void RenameElementUndoable(int32_t elementId, const CqdString& name);

    // Reader callbacks.
    std::unique_ptr<CqdShot> CreateShot() override;
    // Looks for the shot's image: the stored path as it is, made absolute against the project
    // file's folder and against the stored project folder, the file name in either folder and in
    // the "Tutorial" folder beside the program's, then a file of that name in any letter case in
    // those folders, then (twice at most) the path a subscriber gives in answer to a
    // shot-not-found question. When nothing is found the shot keeps its stored path.
    bool ShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& storedProjectPath,
                    const CqdString& storedImagePath) override;
    void DisplayMessage(int code) override;
    bool ContinueLoading() override;

private:
    void Prompt(const CqdString& text);
    // Runs a selection change on the database and announces it.
    template <class Change>
    void ChangeSelection(Change&& change);
    std::set<int32_t> CurrentSelectionIds();
    // The one element of the current selection; false when it holds none or several.
    bool SelectedElement(int32_t& id);
    // Opens the candidate as the shot's source; true when its first frame's header can be read (the
    // pixels are decoded when first used).
    static bool TryImageSource(CqdShot* shot, const CqdString& path);

    std::unique_ptr<CqdDatabase> m_database;
    // The folders read while a project loads, for the search of images in another letter case:
    // per folder, each entry's path under its file name in lower case, in the folder's order.
    std::optional<std::map<CqdString, std::multimap<CqdString, std::string>>> m_folderListings;
    CqdActionManager m_actions{kHistoryLimit};
    CqdString m_projectName;
    bool m_menuTexts = false;
    bool m_loadCancelled = false;
};
