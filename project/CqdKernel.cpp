#include "project/CqdKernel.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "core/CqdDataControl.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdProgressKernel.h"
#include "project/CqdNameElementAction.h"

namespace {

constexpr int kMessageLoadFailed = 1000007;
constexpr int kMessageReadOnly = 1000010;
constexpr int kMessageLaterVersion = 1000011;
constexpr int kMessageUnreadableVersion = 1000012;
constexpr int kMessageSaveFailed = 1000013;
// How many times the user is asked for a shot's image before the shot is left without one.
constexpr int kShotQuestions = 2;

using FolderListing = std::multimap<CqdString, std::string>;

// Every entry of a folder under its name in lower case, in the folder's own order.
FolderListing ListFolder(const CqdString& folder) {
    FolderListing listing;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.GetMultiByte(), error), end; !error && it != end;
         it.increment(error)) {
        CqdString key(it->path().filename().string());
        key.MakeLower();
        listing.emplace(std::move(key), it->path().string());
    }
    return listing;
}

// The first file of the folder whose name is the given one in another letter case. Projects move
// between file systems that ignore case and this one, which does not. With listings, each folder
// is read once for all the shots that look in it.
CqdString FindIgnoringCase(const CqdString& folder, const CqdString& name,
                           std::map<CqdString, FolderListing>* listings) {
    FolderListing own;
    const FolderListing* listing = &own;
    if (listings) {
        auto [entry, made] = listings->try_emplace(folder);
        if (made) entry->second = ListFolder(folder);
        listing = &entry->second;
    } else {
        own = ListFolder(folder);
    }
    CqdString key = name;
    key.MakeLower();
    for (auto [it, end] = listing->equal_range(key); it != end; ++it) {
        std::error_code error;
        if (std::filesystem::is_regular_file(it->second, error)) return CqdString(it->second);
    }
    return CqdString();
}

}  // namespace

CqdKernel::CqdKernel() : CqdKernel(std::make_unique<CqdDatabase>()) {}

CqdKernel::CqdKernel(std::unique_ptr<CqdDatabase> database) : m_database(std::move(database)) {
    if (!m_database) m_database = std::make_unique<CqdDatabase>();
    m_actions.SetOwner(this);
}

CqdKernel::~CqdKernel() = default;

void CqdKernel::RegisterIds() { RegisterIdRanges(1000000, 1000001, 1000002, 1000008, 1000009, 1000013); }

void CqdKernel::Prompt(const CqdString& text) {
    CqdMessagePromptNotifier prompt;
    prompt.SetText(text);
    Publish(prompt);
}

// ---- project life ----

void CqdKernel::SetProjectName(const CqdString& name) {
    m_projectName = name;
    m_database->SetName(name);
    m_database->SetModified(true);
    RefreshData(kProjectNameId, kRefreshStandard);
    CqdDatabaseNameChangedNotifier changed;
    Publish(changed);
}

bool CqdKernel::Load(const CqdString& path) {
    SetProjectName(path);
    m_database->SetCreateShotHandler(this);
    m_database->SetShotLoadedHandler(this);
    m_database->SetDisplayMessageHandler(this);
    // The folders searched for moved images are read once for the whole load.
    m_folderListings.emplace();
    m_loadCancelled = false;
    const bool read = m_database->ReadProjectFile(path, -1, nullptr);
    m_folderListings.reset();
    if (m_loadCancelled) {
        NewProject();
        return false;
    }
    if (read) {
        m_database->SetModified(false);
        CqdDatabaseLoadedNotifier loaded;
        Publish(loaded);
        CqdSelectionChangeNotifier selection(kSelectionAfterLoad);
        Publish(selection);
        return true;
    }
    NewProject();
    // What the reader found wrong (the file, the element, the reason) follows on a line of its
    // own: a project that will not open says why.
    CqdString text = CqdMessageServer::GetInstance().GetMessage(kMessageLoadFailed);
    if (const CqdString& cause = m_database->GetFileError(); !cause.IsEmpty()) text += CqdString("\n") + cause;
    SetLastError(text);
    Prompt(text);
    return false;
}

bool CqdKernel::ContinueLoading() {
    if (!m_loadCancelled) {
        CqdProgressNotifier progress;
        Publish(progress);
        m_loadCancelled = !progress.GetContinue();
    }
    return !m_loadCancelled;
}

bool CqdKernel::Write(const CqdString& path) {
    if (m_database->WriteProjectFile(path)) return true;
    // A file that may not be written is told as such; any other cause is named.
    const int code = m_database->GetFileErrorCode();
    const CqdString fileName = CqdGetFileName(path);
    CqdString text;
    if (code == EACCES || code == EPERM || code == EROFS) {
        const CqdString format = CqdGetMessageFormat(kMessageReadOnly, "%s");
        text.Format(format.GetMultiByte(), fileName.GetMultiByte());
    } else {
        const CqdString format = CqdGetMessageFormat(kMessageSaveFailed, "%s%s");
        const CqdString cause = m_database->GetFileError();
        text.Format(format.GetMultiByte(), fileName.GetMultiByte(), cause.GetMultiByte());
    }
    SetLastError(text);
    Prompt(text);
    return false;
}

bool CqdKernel::Save() {
    if (!Write(m_projectName)) return false;
    m_database->SetModified(false);
    CqdDatabaseSavedNotifier saved;
    Publish(saved);
    return true;
}

bool CqdKernel::SaveAs(const CqdString& path) {
    const CqdString previous = m_projectName;
    const bool modified = m_database->IsModified();
    SetProjectName(path);
    if (Save()) return true;
    // Nothing was written there: the project stays the file it was, or a later Save would aim at
    // the place that refused it and the window would name a file that does not exist.
    SetProjectName(previous);
    m_database->SetModified(modified);
    return false;
}

void CqdKernel::NewProject() {
    m_database->Empty();
    SetProjectName(CqdString());
    m_database->SetModified(false);
    m_actions.ClearHistory();
    CqdDatabaseEmptiedNotifier emptied;
    Publish(emptied);
    CqdSelectionChangeNotifier selection(kSelectionAfterNewProject);
    Publish(selection);
}

void CqdKernel::PrepareNewShot(CqdShot* shot) {
    if (!shot) return;
    shot->SetPixelFormat(CqdShot::kDefaultPixelFormat);
    shot->SetAuxPixelFormat(CqdShot::kDefaultPixelFormat);
    shot->SetMaskPixelFormat(CqdShot::kDefaultPixelFormat);
}

void CqdKernel::SetWriterVersion(const CqdString& name, int32_t major, int32_t minor, int32_t release, int32_t build) {
    m_database->SetWriterVersion(name, major, minor, release, build);
}

// ---- history ----

void CqdKernel::Undo(int count) {
    for (int i = 0; i < count && m_actions.GetUndoCount() > 0; ++i) m_actions.UndoGroup(0, false);
}

void CqdKernel::Redo(int count) {
    for (int i = 0; i < count && m_actions.GetRedoCount() > 0; ++i) m_actions.RedoGroup();
}

// ---- data ids and commands ----

void CqdKernel::GetData(CqdDataControl& control) {
    switch (control.GetDataId()) {
        case kProjectNameId:
        case kProjectNameReadOnlyId:
            control.SetString(m_database->GetName());
            break;
        case kUndoRedoCountId:
            control.SetInt(0);
            break;
        case kUndoRedoHistoryId: {
            std::vector<CqdString> texts;
            if (control.GetParam() == 0)
                m_actions.GetUndoDescriptions(texts, -1);
            else if (control.GetParam() == 1)
                m_actions.GetRedoDescriptions(texts, -1);
            control.SetEnabled(true);
            control.ClearItems();
            // The next group to undo or redo comes last in the list and gets key 1.
            int32_t key = static_cast<int32_t>(texts.size());
            for (const CqdString& text : texts) control.AddItem(key--, text);
            break;
        }
        case kSelectedElementNameId: {
            int32_t id = 0;
            CqdString name;
            if (!SelectedElement(id))
                control.SetEnabled(false);
            else if (GetElementName(id, name))
                control.SetString(name);
            break;
        }
        default:
            break;
    }
}

void CqdKernel::SetData(CqdDataControl& control) {
    switch (control.GetDataId()) {
        case kProjectNameId:
            SetProjectName(control.GetString());
            break;
        case kUndoRedoCountId: {
            const std::vector<int32_t>& counts = control.GetIntList();
            if (counts.empty()) break;
            if (control.GetParam() == 0)
                Undo(counts.back());
            else if (control.GetParam() == 1)
                Redo(counts.back());
            break;
        }
        case kSelectedElementNameId: {
            int32_t id = 0;
            if (!SelectedElement(id)) break;
            RenameElementUndoable(id, control.GetString());
            CqdElementRenamedNotifier renamed(id);
            Publish(renamed);
            break;
        }
        default:
            break;
    }
}

void CqdKernel::RunCommand(CqdDataControl& control) {
    switch (control.GetDataId()) {
        case kSaveCommand:
            Save();
            break;
        case kUndoCommand:
            m_actions.UndoGroup(0, false);
            break;
        case kRedoCommand:
            m_actions.RedoGroup();
            break;
        default:
            break;
    }
}

void CqdKernel::UpdateCommand(CqdDataControl& control) {
    const int32_t id = control.GetDataId();
    if (id != kUndoCommand && id != kRedoCommand) return;
    control.SetUnserved(false);
    const bool undo = id == kUndoCommand;
    const bool enabled = undo ? m_actions.GetUndoCount() > 0 : m_actions.GetRedoCount() > 0;
    control.SetEnabled(enabled);
    if (!m_menuTexts) return;
    CqdString text(undo ? "Undo" : "Redo");
    if (enabled) {
        std::vector<CqdString> texts;
        if (undo)
            m_actions.GetUndoDescriptions(texts, -1);
        else
            m_actions.GetRedoDescriptions(texts, -1);
        if (!texts.empty()) text += CqdString(" ") + texts.back();
    }
    text += CqdString(undo ? "\tCtrl+Z" : "\tCtrl+Y");
    control.SetString(text);
}

// ---- selection ----

bool CqdKernel::SelectedElement(int32_t& id) {
    CqdDequeIterator<int32_t> selection = m_database->GetCurrentSelection();
    if (selection.GetCount() != 1) return false;
    id = *selection;
    return true;
}

std::set<int32_t> CqdKernel::CurrentSelectionIds() {
    std::set<int32_t> ids;
    for (CqdDequeIterator<int32_t> it = m_database->GetCurrentSelection(); !it.IsDone(); it.Next()) ids.insert(*it);
    return ids;
}

template <class Change>
void CqdKernel::ChangeSelection(Change&& change) {
    CqdSelectionChangeNotifier notifier(kSelectionChangedByUser);
    notifier.SetBefore(m_database->GetSelectionType(), CurrentSelectionIds());
    change(*m_database);
    notifier.SetAfter(m_database->GetSelectionType(), CurrentSelectionIds());
    Publish(notifier);
}

void CqdKernel::SelectOnly(int32_t id) {
    ChangeSelection([id](CqdDatabase& db) { db.SetSelection(id); });
}
void CqdKernel::AddToSelection(int32_t id) {
    ChangeSelection([id](CqdDatabase& db) { db.AddToSelection(id); });
}
void CqdKernel::ToggleSelection(int32_t id) {
    ChangeSelection([id](CqdDatabase& db) { db.ToggleSelection(id); });
}
void CqdKernel::RemoveFromSelection(int32_t id) {
    ChangeSelection([id](CqdDatabase& db) { db.RemoveFromSelection(id); });
}
void CqdKernel::ClearAllSelections() {
    ChangeSelection([](CqdDatabase& db) { db.ClearAllSelections(); });
}
void CqdKernel::ClearSelectionOfType(int32_t type) {
    ChangeSelection([type](CqdDatabase& db) { db.ClearSelection(type); });
}

// ---- names ----

bool CqdKernel::GetElementName(int32_t elementId, CqdString& name) {
    const CqdElementNamed* element = m_database->FindElement(elementId);
    name = element ? element->GetName() : CqdString();
    return element != nullptr;
}

void CqdKernel::RenameElement(int32_t elementId, const CqdString& name) {
    CqdElementNamed* element = m_database->FindElement(elementId);
    if (!element) return;
    CqdString given = name;
    if (m_database->HasUniqueNames()) {
        CqdNameServer& names = m_database->GetNameServer();
        names.Release(element->GetName());
        given = names.Register(name);
    }
    element->SetName(given);
    // A rename is a change like any other: the project must be saved to keep it.
    m_database->SetModified(true);
    RefreshData(kSelectedElementNameId, kRefreshStandard);
}

void CqdKernel::RenameElementUndoable(int32_t elementId, const CqdString& name) {
    DoAction(new CqdNameElementAction(elementId, name), false);
}

// ---- reader callbacks ----

std::unique_ptr<CqdShot> CqdKernel::CreateShot() {
    auto shot = std::make_unique<CqdShot>();
    PrepareNewShot(shot.get());
    return shot;
}

bool CqdKernel::TryImageSource(CqdShot* shot, const CqdString& path) {
    if (path.IsEmpty()) return false;
    shot->ReplaceImage(path);
    // The sequence opens when the first frame's header reads; its pixels are decoded when first used.
    const CqdImageSequence* sequence = shot->GetImageSequence();
    return sequence && sequence->IsOpen();
}

bool CqdKernel::ShotLoaded(CqdShot* shot, const CqdString& namedProjectFile, const CqdString& storedProjectPath,
                           const CqdString& storedImagePath) {
    // A shot stored without an image has nothing to look for, nor to ask about.
    if (!shot || storedImagePath.IsEmpty()) return false;
    // A project named from the working folder (a command line's "p.qdm") looks beside itself first,
    // as one named in full does: left relative, its candidates would be passed over as relative and
    // the pictures in the folder it was saved from would win over the ones beside it.
    CqdString fullProjectFile;
    const CqdString& projectFile =
        !namedProjectFile.IsEmpty() && !CqdIsAbsolutePath(namedProjectFile) &&
                CqdGetFullPath(namedProjectFile, fullProjectFile)
            ? fullProjectFile
            : namedProjectFile;
    // Paths written on Windows separate with "\".
    const CqdString stored = CqdReplaceChar(storedImagePath, u'\\', u'/');
    const CqdString name = CqdGetFileName(stored);
    const CqdString projectFolder = CqdGetDirectory(projectFile);
    const CqdString storedFolder = CqdGetDirectory(CqdReplaceChar(storedProjectPath, u'\\', u'/'));
    const CqdString programFolder = CqdGetApplicationDirectory();
    const CqdString tutorialFolder =
        programFolder.IsEmpty() ? CqdString() : CqdResolveDirectory(CqdString("../Tutorial"), programFolder);

    std::vector<CqdString> candidates;
    if (CqdIsAbsolutePath(stored)) candidates.push_back(CqdGetDirectory(stored) + name);
    candidates.push_back(CqdMakeAbsolutePath(stored, projectFile));
    candidates.push_back(CqdMakeAbsolutePath(stored, storedProjectPath));
    if (!projectFolder.IsEmpty()) candidates.push_back(projectFolder + name);
    if (!storedFolder.IsEmpty()) candidates.push_back(storedFolder + name);
    if (!tutorialFolder.IsEmpty()) candidates.push_back(tutorialFolder + CqdString("/") + name);

    // The shot's cameras and points are in the pixels of the picture the project was saved with. A
    // picture of another size (a smaller copy put in its place) is not taken for it: taking its
    // size would show it at the wrong scale, and the next save would write the cameras over for
    // that size. A candidate of the project's size wins; else the first of another size is held to
    // the project's size, so that it is left out saying why.
    CqdString otherSize;

    bool found = false;
    std::vector<CqdString> tried;
    // Only absolute candidates: a relative one would be looked for in the program's working
    // folder, which has nothing to do with the project.
    auto attempt = [&](const CqdString& path) {
        if (found || !CqdIsAbsolutePath(path)) return;
        for (const CqdString& earlier : tried)
            if (earlier == path) return;
        tried.push_back(path);
        if (!TryImageSource(shot, path)) return;
        found = !shot->IsImageOfAnotherSize();
        if (!found && otherSize.IsEmpty()) otherSize = path;
    };
    for (const CqdString& candidate : candidates) attempt(candidate);
    if (!found && !name.IsEmpty()) {
        std::vector<CqdString> folders;
        for (const CqdString& candidate : candidates) folders.push_back(CqdGetDirectory(candidate));
        for (const CqdString& folder : folders)
            if (!folder.IsEmpty())
                attempt(FindIgnoringCase(folder, name, m_folderListings ? &*m_folderListings : nullptr));
    }
    if (!found && !otherSize.IsEmpty()) found = TryImageSource(shot, otherSize);
    for (int question = 0; question < kShotQuestions && !found; ++question) {
        CqdShotNotFoundNotifier notFound(name);
        Publish(notFound);
        if (!notFound.IsFound()) continue;
        // Whoever answered may have moved files meanwhile.
        if (m_folderListings) m_folderListings->clear();
        found = TryImageSource(shot, notFound.GetPath());
    }

    if (!found) {
        // The shot keeps the path its project stored (made absolute against the project when it
        // was relative), so that saving the project cannot replace it by a guess.
        const CqdString original = CqdIsAbsolutePath(stored) || projectFolder.IsEmpty()
                                       ? storedImagePath
                                       : CqdMakeAbsolutePath(stored, projectFile);
        shot->ReplaceImage(original);
        return false;
    }
    CqdDatabaseShotLoadedNotifier loaded(shot->GetElementId());
    Publish(loaded);
    return true;
}

void CqdKernel::DisplayMessage(int code) {
    if (code == 0)
        Prompt(CqdMessageServer::GetInstance().GetMessage(kMessageLaterVersion));
    else if (code == 1)
        Prompt(CqdMessageServer::GetInstance().GetMessage(kMessageUnreadableVersion));
}
