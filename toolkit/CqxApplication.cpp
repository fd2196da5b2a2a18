#include "toolkit/CqxApplication.h"

#include <new>

#include "toolkit/CqxDocument.h"
#include "toolkit/CtkDocument.h"

namespace {

// Restores the allocation-failure handler that was installed before Run.
class NewHandlerScope {
public:
    explicit NewHandlerScope(std::new_handler handler) : m_previous(std::set_new_handler(handler)) {}
    ~NewHandlerScope() { std::set_new_handler(m_previous); }
    NewHandlerScope(const NewHandlerScope&) = delete;
    NewHandlerScope& operator=(const NewHandlerScope&) = delete;

private:
    std::new_handler m_previous;
};

}  // namespace

CqxApplication::CqxApplication() = default;

CqxApplication::~CqxApplication() = default;

bool CqxApplication::InitInstance() { return InitApplication() && CtkApplication::InitInstance(); }

int CqxApplication::Run() {
    // Allocations through malloc never reach this handler on this platform; they report null to
    // their callers, which check it.
    NewHandlerScope handler(&CqxApplication::OnOutOfMemory);
    try {
        return RunMessageLoop();
    } catch (const std::bad_alloc&) {
        // Also when the allocation failed without the handler (a size beyond what can be asked).
        SetOutOfMemory();
    } catch (...) {
    }
    CqxDocument* document = GetActiveDocument();
    OnFatalError(document);
    return -1;
}

void CqxApplication::OnOutOfMemory() {
    if (CqdApplication* application = CqdApplication::GetApplication()) application->SetOutOfMemory();
    // A std::bad_alloc rather than any other exception: code allocating with std::nothrow expects
    // exactly that from the handler.
    throw std::bad_alloc();
}

CqdVersion CqxApplication::GetVersion() { return m_version.value_or(CqdVersion{}); }

bool CqxApplication::RequestAttention(const CqdString&, int) { return true; }

void CqxApplication::ReadSettings() {
    StorePreferencesFile(GetProfileString(CqdString(), CqdString("Preferences File"), CqdString()));
    if (GetPreferencesFile().IsEmpty())
        SetPreferencesFile(GetProfileDirectory() + GetApplicationName() + CqdString(".ini"));
}

void CqxApplication::SavePreferencesFileSetting() {
    WriteProfileString(CqdString(), CqdString("Preferences File"), GetPreferencesFile());
}

CqdString CqxApplication::GetSettingsDirectory() { return GetProfileDirectory(); }

CqxDocument* CqxApplication::GetActiveDocument() {
    if (CtkMainWindow* frame = GetMainWindow())
        if (auto* document = dynamic_cast<CqxDocument*>(frame->GetActiveDocument())) return document;
    if (CtkDocTemplate* docTemplate = GetFirstDocTemplate())
        return dynamic_cast<CqxDocument*>(docTemplate->GetFirstDocument());
    return nullptr;
}
