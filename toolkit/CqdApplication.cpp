#include "toolkit/CqdApplication.h"

#include <filesystem>

#include "core/CqdDocument.h"
#include "core/CqdMessageServer.h"
#include "core/CqdMessageTable.h"
#include "core/CqdPath.h"
#include "core/CqdPreferencesKernel.h"
#include "qdml/CqdPreferencesFile.h"
#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/CtkApplication.h"

CqdApplication::CqdApplication() = default;

CqdApplication::~CqdApplication() = default;

CqdApplication* CqdApplication::GetApplication() { return dynamic_cast<CqdApplication*>(CtkApplication::GetRunning()); }

CqdPreferencesKernel* CqdApplication::GetPreferencesKernel() {
    // Made on first use rather than at static initialisation, so that no other static object can
    // reach it before it exists. The preferences file is a QDML document; its reader and writer
    // come from the QDML layer, and the file outlives the kernel that uses it.
    static CqdPreferencesFile file;
    static CqdPreferencesKernel kernel;
    static const bool stored = (kernel.SetStore(&file), true);
    (void)stored;
    return &kernel;
}

CqdPreferences* CqdApplication::GetPreferences() { return GetPreferencesKernel()->GetPreferences(); }

void CqdApplication::SetPreferencesFile(const CqdString& path) {
    m_preferencesFile = path;
    SavePreferencesFileSetting();
}

CqdString CqdApplication::GetVersionText() {
    const CqdVersion version = GetVersion();
    CqdString text;
    text.Format("%d.%d", version.major, version.minor);
    return text;
}

CqdString CqdApplication::GetBuildFormat() { return CqdMessageServer::GetInstance().GetMessage(kBuildFormatMessage); }

CqdString CqdApplication::GetSettingsDirectory() { return CqdString(); }

bool CqdApplication::Initialize(CqdString applicationName, CqdString rescueFile) {
    m_applicationName = applicationName;
    m_rescueFile = rescueFile;
    ReadSettings();
    GetPreferencesKernel()->Load(m_preferencesFile);
    m_stopwatch.Init();
    m_stopwatch.Reset();
    m_stopwatch.Start();
    return true;
}

CqdString CqdApplication::GetRescuePath() {
    if (m_rescueFile.IsEmpty() || CqdIsAbsolutePath(m_rescueFile)) return m_rescueFile;
    CqdString directory = GetSettingsDirectory();
    if (directory.IsEmpty()) directory = CqdGetTempPath();
    return directory + m_rescueFile;
}

void CqdApplication::OnFatalError(CqdDocument* document) {
    // Each text is formatted on its own: a name holding "%" must not become part of a format.
    auto format = [](int id, const CqdString& value) {
        CqdString text;
        text.Format(CqdGetMessageFormat(id, "%s").GetMultiByte(), value.GetMultiByte());
        return text;
    };
    CqdString rescuePath;
    if (!m_rescueFile.IsEmpty() && document) {
        try {
            rescuePath = GetRescuePath();
        } catch (...) {
        }
    }
    try {
        CqdString text = format(m_outOfMemory ? kOutOfMemoryMessage : kInternalErrorMessage, m_applicationName);
        // The rescue file is named by its full path, so the user can find it.
        if (!rescuePath.IsEmpty()) text = text + CqdString(" ") + format(kRescueMessage, rescuePath);
        CqxMessagePrompter prompter;
        prompter.Prompt(text, 0, 0, 1, -1);
    } catch (...) {
        // Showing the message may itself run out of memory; the save still has its chance.
    }
    if (rescuePath.IsEmpty()) return;
    try {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(CqdGetDirectory(rescuePath).GetMultiByte()), error);
        document->SaveTo(rescuePath);
    } catch (...) {
        // The program ends either way; a failed rescue must not turn into a crash.
    }
}
