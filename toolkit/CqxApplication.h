// The application base of both programs: the window-system application (CtkApplication) together
// with the portable part (CqdApplication). It answers the version from the version record the
// program sets (its build numbers), keeps the preferences file's path in the profile value
// "Preferences File", and runs the message loop under a catch-all: exhausted memory or any failure
// that escapes the loop is reported, the active document is saved to the rescue file, and the exit
// status is -1.
#pragma once

#include <optional>

#include "toolkit/CqdApplication.h"
#include "toolkit/CtkApplication.h"

class CqxDocument;

class CqxApplication : public CtkApplication, public CqdApplication {
public:
    CqxApplication();
    ~CqxApplication() override;

    // The class library's application initialisation, then its instance initialisation.
    bool InitInstance() override;
    // Runs the message loop; an exception that leaves it ends in OnFatalError and -1.
    virtual int Run();

    // The version record of the program, as a version resource would give it; all 0 while none
    // was set.
    void SetVersionResource(const CqdVersion& version) { m_version = version; }
    CqdVersion GetVersion() override;
    // A message box may always be shown at once.
    bool RequestAttention(const CqdString& text, int flag) override;
    // An empty "Preferences File" becomes "<application name>.ini" in the profile's folder.
    void ReadSettings() override;
    void SavePreferencesFileSetting() override;
    CqdString GetSettingsDirectory() override;

    // The main frame's active document, else the first document of the first template, when it is
    // a CqxDocument; null otherwise.
    CqxDocument* GetActiveDocument();

    // The allocation-failure handler Run installs: records that memory ran out and throws.
    static void OnOutOfMemory();

private:
    std::optional<CqdVersion> m_version;
};
