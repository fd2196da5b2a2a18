// An application object for tests: a CqxApplication on a host whose message loop runs whatever the
// test gives it, which records the busy cursor, and whose main window answers a given document.
// Its profile lives in a fresh folder (XDG_CONFIG_HOME is pointed there for the test's life).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/CqxApplication.h"
#include "toolkit/CtkDocument.h"
#include "toolkit/CtkHost.h"

namespace apptest {

// A fresh, empty folder removed again at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvtoolkitXXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

class Host : public CtkHost {
public:
    int RunMessageLoop() override { return loop ? loop() : 0; }
    void ShowWaitCursor(bool busy) override { cursor.push_back(busy ? "busy" : "normal"); }

    std::function<int()> loop;
    std::vector<std::string> cursor;
};

class MainWindow : public CtkMainWindow {
public:
    CtkDocument* GetActiveDocument() override { return active; }
    CtkDocument* active = nullptr;
};

class Application : public CqxApplication {
public:
    Application() : m_previousConfig(Get("XDG_CONFIG_HOME")) {
        setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
        SetHost(&host);
        SetRegistryKey(CqdString("Quandor"));
        SetProfileName(CqdString("Test\\1.0"));
    }
    ~Application() override {
        if (m_previousConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", m_previousConfig.c_str(), 1);
    }

    CtkMainWindow* GetMainWindow() override { return mainWindow; }

    TempDir config;
    Host host;
    CtkMainWindow* mainWindow = nullptr;

private:
    static std::string Get(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }
    std::string m_previousConfig;
};

}  // namespace apptest
