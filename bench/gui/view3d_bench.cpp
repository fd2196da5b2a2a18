// Drawing the stitching window: a stitch of 36 shots (three rows of twelve around the viewer,
// 1024 x 1024 pictures uploaded as 1024-pixel textures) seen through a 90-degree view of 800 x 600
// pixels, under the display's OpenGL (Mesa on a virtual display). Textures are made by the first
// frame, before the timing; each timed frame is a full paint and buffer swap, finished by the GL.
// Frames per second are reported.
//
// It needs a display; without one it says so and ends successfully:
//     xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX +render -noreset" build/benchgui/bench/view3d_bench
// (build/benchgui configured with -DCMAKE_BUILD_TYPE=Release -DMV_SANITIZE=OFF -DMV_BUILD_GUI=ON
// -DMV_BUILD_BENCH=ON; scripts/bench builds without the GUI and leaves it out).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"
#include "app/tests/SolidShots.h"
#include "core/CmvDefaultMessages.h"
#include "core/CqdPreferences.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqxApplication.h"
#include "toolkit/wx/CqxGLCanvas.h"
#include "toolkit/wx/CtkWxApp.h"

namespace {

class BenchApplication : public CqxApplication {
public:
    // The benchmark opens a wxFrame of its own, so there is no main window to hand out.
    CtkMainWindow* GetMainWindow() override { return nullptr; }
};

class CountingView : public Cmv3DView {
public:
    // Goes up only after a frame is drawn and finished, which lets Paint tell a completed frame
    // from a mere request.
    int paints = 0;

protected:
    void Draw() override {
        Cmv3DView::Draw();
        // Blocks until the GL has executed the commands issued so far; without it the count would
        // rise while rendering was still queued, and the frame would look too cheap.
        glFinish();
        ++paints;
    }
};

// Does the work of a running event loop for one pass. No loop runs during the benchmark, so queued
// window events are handled only when this is called.
void Pump() {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
}

// Tests the condition before the first pump, so one that already holds returns at once. The
// 30-second limit is checked between passes and turns a window that never paints into a false
// result instead of a hang.
bool PumpUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Paint(CountingView& view) {
    // Read before the request, so that a paint made inside Redraw itself counts too.
    const int before = view.paints;
    view.Redraw(nullptr);
    return PumpUntil([&] { return view.paints > before; });
}

void BM_StitchingViewFrame(benchmark::State& state) {
    constexpr int kPicture = 1024;
    // mkdtemp overwrites the six X's in place, hence the writable string.
    std::string folder = (std::filesystem::temp_directory_path() / "mvview3d-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    CqdPreferences& preferences = *CqdApplication::GetPreferences();
    preferences.Set3DTextureSize(kPicture);
    preferences.SetDisplayDistortion(false);
    preferences.SetDisplayGrid(false);

    auto kernel = std::make_unique<CmvkKernel>(CqdApplication::GetPreferencesKernel());
    kernel->NewProject();
    CmvToolController controller;
    controller.SetDataServer(kernel.get());
    CqdStitch* stitch = kernel->CmvkMerivaneKernel::GetSelectedStitch();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 12; ++column) {
            const std::string path = folder + "/shot" + std::to_string(row * 12 + column) + ".tif";
            // Stays within a byte and differs for every shot: column 11 of row 2 gives (220, 200,
            // 35).
            const CqdColor color(uint8_t(column * 20), uint8_t(row * 100), uint8_t(255 - column * 20));
            const int32_t id = apptest::WriteSolid(path, kPicture, kPicture, color, true)
                                   ? kernel->AddImageFile(CqdString(path), 0, false)
                                   : 0;
            CqdShot* shot = kernel->GetDatabase()->FindShot(id);
            if (!shot) {
                state.SkipWithError("a shot could not be made");
                return;
            }
            CqdCameraParameters camera;
            // Starts from the shot's own parameters, so the fields not set below keep their
            // values.
            shot->GetCamera().GetParameters(camera, -1);
            // Half the width over the tangent of half the angle: 512 / tan 20° is about 1407
            // pixels, a 40-degree picture. With columns 30 degrees apart, neighbours in the middle
            // row overlap by about 10.
            camera.focal = (kPicture / 2) / std::tan(20 * M_PI / 180);
            camera.principalPointX = camera.principalPointY = kPicture / 2;
            camera.rotation = apptest::Turned(column * 30.0, (row - 1) * 35.0);
            shot->GetCamera().SetParameters(camera, -1);
            shot->SetStitchIndex(1);
            stitch->AddShot(shot);
        }
    }

    auto* frame = new wxFrame(nullptr, wxID_ANY, "view3d_bench", wxPoint(0, 0), wxSize(900, 700));
    frame->Show();
    // Once created, the view is a child of the frame and is deleted with it.
    auto* view = new CountingView;
    view->SetToolController(&controller);
    view->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
    PumpUntil([&] { return view->IsShownOnScreen() && view->GetGLCanvas()->IsShownOnScreen(); });
    if (!view->EnsureAttached()) {
        state.SkipWithError("no OpenGL context on this display");
        frame->Destroy();
        return;
    }
    // A 90-degree vertical field of view.
    stitch->GetViewingCamera().focal = view->GetViewportHeight() / 2.0;
    // This untimed paint makes the textures, one for each of the 36 shots. After an error here the
    // timed loop runs no iterations and control goes on to the clean-up.
    if (!Paint(*view) || view->GetTextureTable().size() != 36) state.SkipWithError("the first frame did not paint");

    for (auto _ : state)
        if (!Paint(*view)) state.SkipWithError("a frame did not paint");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shots"] = 36;
    // glGetString needs a current context.
    view->MakeCurrent();
    if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) state.SetLabel(renderer);

    // wxWidgets may delete a top-level window some time after Destroy, so the view must let go of
    // the controller, a local that ends with this function.
    view->SetToolController(nullptr);
    frame->Destroy();
    Pump();
    std::filesystem::remove_all(folder);
}
// Wall-clock time also drives the fps rate, and it includes waiting that CPU time would miss.
BENCHMARK(BM_StitchingViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::printf(
            "view3d_bench draws in a window and needs a display; run it as\n"
            "  xvfb-run -a -s \"-screen 0 1280x1024x24 +extension GLX +render -noreset\" %s\n",
            argv[0]);
        return 0;
    }
    // Takes the benchmark's own flags out of argv before wxWidgets sees it; anything left over
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static BenchApplication application;
    wxApp::SetInstance(new CtkWxApp(application));
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::printf("view3d_bench: the window system could not be started\n");
        return 0;
    }
    CmvRegisterDefaultMessages();
    wxGUIEventLoop loop;
    // wxTheApp's Pending and Dispatch go through the active loop, so Pump would dispatch nothing
    // without one.
    wxEventLoopBase::SetActive(&loop);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The loop is a local of main and must not stay registered during the shutdown below.
    wxEventLoopBase::SetActive(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
