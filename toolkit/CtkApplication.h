// The window-system side of the one application object of a program: the object the program's
// class derives from (through CqxApplication), found again from anywhere with GetRunning. It owns
// the profile (see CtkProfile) under the registry key and profile name the program sets, the
// document templates, the program's resources (with the toolkit's own pictures) and the busy-cursor
// count, runs the message loop of its host, and as a look-and-feel handler makes the Windows look
// current. Programs with windows attach the wx host; the batch program runs without one.
#pragma once

#include <memory>
#include <vector>

#include "core/CqdString.h"
#include "toolkit/ClfLookAndFeelHandler.h"
#include "toolkit/CqxIconChooser.h"
#include "toolkit/CtkProfile.h"
#include "toolkit/CtkResources.h"

class CtkDocTemplate;
class CtkHost;

// The busy cursor for as long as the object lives (also when what runs meanwhile throws).
class CtkWaitCursor {
public:
    CtkWaitCursor();
    ~CtkWaitCursor();
    CtkWaitCursor(const CtkWaitCursor&) = delete;
    CtkWaitCursor& operator=(const CtkWaitCursor&) = delete;
};

class CtkApplication : public ClfLookAndFeelHandler, public CqxIconChooser {
public:
    CtkApplication();
    CtkApplication(const CtkApplication&) = delete;
    CtkApplication& operator=(const CtkApplication&) = delete;
    ~CtkApplication() override;

    // The application object of the process, or null; the most recently constructed one while
    // several exist.
    static CtkApplication* GetRunning();

    // Not owned; null leaves the program without windows.
    void SetHost(CtkHost* host) { m_host = host; }
    CtkHost* GetHost() const { return m_host; }

    // The class library's application and instance initialisation; both succeed by default.
    virtual bool InitApplication();
    virtual bool InitInstance();
    // Runs the host's message loop and returns its exit status; 0 at once without a host.
    virtual int RunMessageLoop();
    virtual int ExitInstance();

    // The busy cursor of the running application: shown while the count is above 0. Nothing
    // happens without a running application; the count never goes below 0.
    static void BeginWaitCursor();
    static void EndWaitCursor();
    // Shows the busy cursor again while the count is above 0 (a dialog may have replaced it),
    // without changing the count.
    static void RestoreWaitCursor();
    int GetWaitCursorCount() const { return m_waitCount; }

    // The profile lives under key and name ("Quandor", "Merivane\1.0"); setting either reopens it.
    void SetRegistryKey(const CqdString& key);
    void SetProfileName(const CqdString& name);
    const CqdString& GetProfileName() const { return m_profileName; }
    CqdString GetProfileString(const CqdString& section, const CqdString& entry, const CqdString& fallback);
    bool WriteProfileString(const CqdString& section, const CqdString& entry, const CqdString& value);
    int GetProfileInt(const CqdString& section, const CqdString& entry, int fallback);
    bool WriteProfileInt(const CqdString& section, const CqdString& entry, int value);
    // The profile's folder, with a final "/"; the program's settings files belong there too.
    CqdString GetProfileDirectory() const;

    // The application owns its templates; the first one added is the first one asked.
    void AddDocTemplate(std::unique_ptr<CtkDocTemplate> docTemplate);
    CtkDocTemplate* GetFirstDocTemplate() const;

    // The program's cursors, menus, icons, bitmaps and toolbars.
    CtkResources& GetResources() { return m_resources; }
    const CtkResources& GetResources() const { return m_resources; }

    // How the main window is first shown: 1 normal, 2 minimised, 3 maximised (the main frame
    // restores the one it was closed in).
    void SetShowCommand(int command) { m_showCommand = command; }
    int GetShowCommand() const { return m_showCommand; }

private:
    CtkProfile& Profile();
    void SetWaitCount(int count);

    CtkHost* m_host = nullptr;
    int m_waitCount = 0;
    CqdString m_registryKey;
    CqdString m_profileName;
    std::unique_ptr<CtkProfile> m_profile;
    std::vector<std::unique_ptr<CtkDocTemplate>> m_docTemplates;
    CtkResources m_resources;
    int m_showCommand = 1;
    CtkApplication* m_previous = nullptr;
};
