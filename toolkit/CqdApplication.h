// The portable part of the one application object of a program, in both programs: it is the
// process's widget server, keeps the application name, the rescue file name and the preferences
// file's path, owns a stopwatch started at initialisation, and reports a fatal error with a rescue
// save of the open project. The platform-bound operations (version, profile, main window) are left
// to CqxApplication. Beside it lives the one preferences kernel of the process.
#pragma once

#include <cstdint>

#include "core/CqdStopwatch.h"
#include "core/CqdString.h"
#include "core/CqdWidgetServer.h"

class CqdDocument;
class CqdPreferences;
class CqdPreferencesKernel;
class CtkMainWindow;

struct CqdVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t release = 0;
    std::int32_t build = 0;
};

class CqdApplication : public CqdWidgetServer {
public:
    // Message ids of the application's texts.
    enum Message : int {
        kOutOfMemoryMessage = 14000006,
        kInternalErrorMessage = 14000007,
        kBuildFormatMessage = 14000008,
        kRescueMessage = 14000009,
    };

    CqdApplication();
    ~CqdApplication() override;

    // The running application, when it is one; null otherwise.
    static CqdApplication* GetApplication();
    // The one preferences kernel of the process, made on first use and kept to the end.
    static CqdPreferencesKernel* GetPreferencesKernel();
    static CqdPreferences* GetPreferences();

    // The interactive program's main frame; none in a program without windows.
    virtual CtkMainWindow* GetMainWindow() = 0;
    // Stores the path and writes it to the profile at once.
    virtual void SetPreferencesFile(const CqdString& path);
    virtual CqdVersion GetVersion() = 0;
    // "major.minor".
    virtual CqdString GetVersionText();
    // The unformatted text of message 14000008 ("%d.%d.%d (Build %d)").
    virtual CqdString GetBuildFormat();
    // Whether a message box may be shown now.
    virtual bool RequestAttention(const CqdString& text, int flag) = 0;
    // Reads the profile's settings; fixes the preferences file's path.
    virtual void ReadSettings() = 0;
    virtual void SavePreferencesFileSetting() = 0;
    // The folder of the program's settings, where a relative rescue file name is put.
    virtual CqdString GetSettingsDirectory();

    // Records name and rescue file name, reads the settings, loads the preferences file and starts
    // the stopwatch. Always true.
    bool Initialize(CqdString applicationName, CqdString rescueFile);
    // Tells the user that the program must end (out of memory, or an internal error) and, when
    // there is a document and a rescue file name, saves the document as the rescue file first
    // announced in the same message. Nothing that fails in here escapes.
    void OnFatalError(CqdDocument* document);
    // Where the rescue file goes: the rescue file name itself when it is absolute, else in the
    // settings folder (the temporary folder when there is none).
    CqdString GetRescuePath();

    const CqdString& GetApplicationName() const { return m_applicationName; }
    const CqdString& GetPreferencesFile() const { return m_preferencesFile; }
    const CqdString& GetRescueFile() const { return m_rescueFile; }
    const CqdStopwatch& GetStopwatch() const { return m_stopwatch; }
    // Set when memory ran out; never cleared.
    void SetOutOfMemory() { m_outOfMemory = true; }
    bool IsOutOfMemory() const { return m_outOfMemory; }

protected:
    void StorePreferencesFile(const CqdString& path) { m_preferencesFile = path; }

private:
    CqdString m_preferencesFile;
    CqdString m_applicationName;
    CqdString m_rescueFile;
    CqdStopwatch m_stopwatch;
    bool m_outOfMemory = false;
};
