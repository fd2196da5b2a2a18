// The program itself: started with a project on its command line it shows its main window titled
// with the project, and a close sent by the window system ends it with status 0, after it has
// written its profile (bar layout, placement, preferences-file path, recent files) and the
// preferences file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/tests/AppTest.h"

// Last: Xlib's macros would rewrite the test framework's names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// The process that shows the window (_NET_WM_PID), or 0.
long WindowPid(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// The window of the process whose name is the title, or 0. (The test program shows a main window
// of the same title.)
Window FindTopLevel(Display* display, Window window, const std::string& title, pid_t process) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match && WindowPid(display, window) == process) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = FindTopLevel(display, children[i], title, process);
    if (children) XFree(children);
    return found;
}

// The names of the windows under the window, for a failure message.
void ListNames(Display* display, Window window, std::string& out) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        out += std::string("\"") + name + "\" ";
        XFree(name);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) ListNames(display, children[i], out);
    if (children) XFree(children);
}

std::string MerivaneReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MerivaneProgram, StartsWithTheProjectAndEndsWithStatusZeroOnAClose) {
    const fs::path folder = fs::path(testing::TempDir()) / "merivane-e2e";
    fs::remove_all(folder);
    fs::create_directories(folder / "config");
    for (const char* name : {"tiny.qdm", "left.png", "right.png"})
        fs::copy_file(apptest::DataPath(name), folder / name);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        execl(MV_MERIVANE_PROGRAM, MV_MERIVANE_PROGRAM, (folder / "tiny.qdm").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window frame = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (frame == 0 && std::chrono::steady_clock::now() < end) {
        frame = FindTopLevel(display, DefaultRootWindow(display), "tiny.qdm - Merivane", child);
        if (frame == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(frame, 0u) << "no main window titled with the project";
    if (frame != 0) {
        // Give the program its first idle passes, then close it as a window manager would.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = frame;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, frame, False, NoEventMask, &event);
        XFlush(display);
    } else {
        kill(child, SIGTERM);
    }
    // The program ends by itself; one that does not is stopped, with the windows it still shows.
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended == 0) {
        std::string names;
        ListNames(display, DefaultRootWindow(display), names);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        XCloseDisplay(display);
        FAIL() << "the program did not end after the close; windows: " << names;
    }
    XCloseDisplay(display);
    ASSERT_EQ(ended, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const fs::path settings = folder / "config" / "Quandor" / "Merivane" / "1.0";
    const std::string profile = MerivaneReadFile(settings / "profile.ini");
    EXPECT_NE(profile.find("Preferences File=" + (settings / "Merivane.ini").string()), std::string::npos) << profile;
    EXPECT_NE(profile.find("[Frame]"), std::string::npos) << profile;
    EXPECT_NE(profile.find("[BarSettings\\\\Normal]"), std::string::npos) << profile;
    EXPECT_NE(profile.find("File1=" + (folder / "tiny.qdm").string()), std::string::npos) << profile;
    EXPECT_TRUE(fs::exists(settings / "Merivane.ini"));
    fs::remove_all(folder);
}

}  // namespace
