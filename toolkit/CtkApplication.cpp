/*
 * Keeps a chain of application objects with the newest in g_running, which the static wait-cursor
 * calls act on. The host is optional: without one the message loop returns 0 and the wait count
 * changes without any display. The profile is opened on first use from the current key and name,
 * and the string and integer accessors all go through that one lazily made object.
 */
#include "toolkit/CtkApplication.h"

#include <string>

#include "toolkit/CtkDocument.h"
#include "toolkit/CtkHost.h"

namespace {

CtkApplication* g_running = nullptr;

}  // namespace

CqxIconChooser::~CqxIconChooser() = default;

void CqxIconChooser::ChooseIcon(int, int) {}

CtkApplication::CtkApplication() : m_previous(g_running) {
    // m_previous took the old value in the initialiser list, before this line replaces it.
    g_running = this;
    CtkAddToolkitResources(m_resources);
}

CtkApplication::~CtkApplication() {
    // Only the object that is current hands back to the one it displaced; ending an older one
    // leaves the newer in charge.
    if (g_running == this) g_running = m_previous;
}

CtkApplication* CtkApplication::GetRunning() { return g_running; }

bool CtkApplication::InitApplication() { return true; }

bool CtkApplication::InitInstance() { return true; }

int CtkApplication::RunMessageLoop() { return m_host ? m_host->RunMessageLoop() : 0; }

int CtkApplication::ExitInstance() { return 0; }

void CtkApplication::BeginWaitCursor() {
    if (g_running) g_running->SetWaitCount(g_running->m_waitCount + 1);
}

void CtkApplication::EndWaitCursor() {
    // A surplus EndWaitCursor is ignored, so the count stays at 0 or above.
    if (g_running && g_running->m_waitCount > 0) g_running->SetWaitCount(g_running->m_waitCount - 1);
}

CtkWaitCursor::CtkWaitCursor() { CtkApplication::BeginWaitCursor(); }

CtkWaitCursor::~CtkWaitCursor() { CtkApplication::EndWaitCursor(); }

void CtkApplication::RestoreWaitCursor() {
    if (g_running == nullptr || g_running->m_waitCount == 0 || g_running->m_host == nullptr) return;
    // SetWaitCount calls the host only when the count moves between zero and nonzero, so showing
    // the cursor again has to go to the host directly.
    g_running->m_host->ShowWaitCursor(false);
    g_running->m_host->ShowWaitCursor(true);
}

void CtkApplication::SetWaitCount(int count) {
    const bool wasBusy = m_waitCount > 0;
    m_waitCount = count;
    // Nested waits reach the host once: 0 to 1 shows the cursor, 1 to 2 and 2 to 1 do nothing, 1
    // to 0 hides it.
    if (m_host && wasBusy != (count > 0)) m_host->ShowWaitCursor(count > 0);
}

void CtkApplication::SetRegistryKey(const CqdString& key) {
    m_registryKey = key;
    // The open profile belongs to the old directory; dropping it makes the next access build one
    // for the new key.
    m_profile.reset();
}

void CtkApplication::SetProfileName(const CqdString& name) {
    m_profileName = name;
    m_profile.reset();
}

CqdString CtkApplication::GetProfileDirectory() const {
    return CqdString(CtkProfile::GetDirectory(m_registryKey.GetMultiByte(), m_profileName.GetMultiByte()));
}

CtkProfile& CtkApplication::Profile() {
    if (!m_profile) {
        const std::string directory = GetProfileDirectory().GetMultiByte();
        // The directory already ends in "/", so the file name is appended directly. An empty
        // directory gives an empty path, not a file in the working directory.
        m_profile = std::make_unique<CtkProfile>(directory.empty() ? std::string() : directory + "profile.ini");
    }
    return *m_profile;
}

CqdString CtkApplication::GetProfileString(const CqdString& section, const CqdString& entry,
                                           const CqdString& fallback) {
    return CqdString(Profile().GetString(section.GetMultiByte(), entry.GetMultiByte(), fallback.GetMultiByte()));
}

bool CtkApplication::WriteProfileString(const CqdString& section, const CqdString& entry, const CqdString& value) {
    return Profile().WriteString(section.GetMultiByte(), entry.GetMultiByte(), value.GetMultiByte());
}

int CtkApplication::GetProfileInt(const CqdString& section, const CqdString& entry, int fallback) {
    return Profile().GetInt(section.GetMultiByte(), entry.GetMultiByte(), fallback);
}

bool CtkApplication::WriteProfileInt(const CqdString& section, const CqdString& entry, int value) {
    return Profile().WriteInt(section.GetMultiByte(), entry.GetMultiByte(), value);
}

void CtkApplication::AddDocTemplate(std::unique_ptr<CtkDocTemplate> docTemplate) {
    // Null is dropped here, so GetFirstDocTemplate returns null only when the list is empty.
    if (docTemplate) m_docTemplates.push_back(std::move(docTemplate));
}

CtkDocTemplate* CtkApplication::GetFirstDocTemplate() const {
    return m_docTemplates.empty() ? nullptr : m_docTemplates.front().get();
}
