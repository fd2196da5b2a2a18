// The program's views and tools on a project of the test's own making: shots of one solid colour
// each, written as picture files, placed by cameras the test chooses, in the one stitch of a new
// project of a real composite kernel, with the document's tool controller wired to it as the
// document wires it. Preferences are the process's global ones; every fixture puts them back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"
#include "app/tests/SolidShots.h"
#include "core/CqdColor.h"
#include "core/CqdPreferences.h"
#include "core/CqdToolEvent.h"
#include "kernels/CmvkKernel.h"
#include "project/tests/ProjectTestSupport.h"
#include "toolkit/wx/tests/GLTest.h"

namespace apptest {

struct ShotSpec {
    CqdColor color;
    int width = 100;
    int height = 100;
    double yaw = 0;
    double pitch = 0;
    double focal = 400;
    // 0 ordinary, 2 foreground overlay, 3 background overlay.
    int maskMode = 0;
    bool inStitch = true;
    int stitchIndex = 0;
};

class Project {
public:
    // A new project (one stitch, selected) and the controller with the kernel as its data server.
    Project();
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    std::int32_t AddShot(const ShotSpec& spec);
    CqdShot* Shot(std::int32_t id) { return kernel.GetDatabase()->FindShot(id); }
    CqdStitch* Stitch() { return kernel.CmvkMerivaneKernel::GetSelectedStitch(); }
    CqdCameraParameters Camera(std::int32_t id);
    std::vector<std::int32_t> SelectedShots();

    ScratchFolder folder;
    CmvkKernel kernel;
    CmvToolController controller;

private:
    int m_count = 0;
};

// A 3D view on a test frame that keeps the picture of its last paint.
class View3D : public Cmv3DView {
public:
    View3D(wxWindow* parent, CmvToolController& controller, int x, int y, int width, int height);
    ~View3D() override;

    // Paints now; false when no paint ran.
    bool Render();
    guitest::Pixel At(int x, int y) const;
    guitest::Pixel Centre() const { return At(pictureWidth / 2, pictureHeight / 2); }

    int paints = 0;
    std::vector<std::uint8_t> picture;
    int pictureWidth = 0;
    int pictureHeight = 0;

protected:
    void Draw() override;
};

// The preferences the views read, put back when the fixture ends.
class SavedPreferences {
public:
    SavedPreferences();
    ~SavedPreferences();
    CqdPreferences& operator*() { return *m_preferences; }
    CqdPreferences* operator->() { return m_preferences; }

private:
    CqdPreferences* m_preferences;
    CqdPreferences m_saved;
};

// Events as the window layer makes them, in a pane's client coordinates.
CqdToolEvent Press(CqdPane* pane, std::uint32_t flags, const CqdPoint& point);
CqdToolEvent Drag(CqdPane* pane, std::uint32_t flags, const CqdPoint& point, const CqdPoint& press,
                  const CqdPoint& previous);
CqdToolEvent Key(CqdPane* pane, std::uint32_t flags, std::uint32_t virtualKey);

guitest::Pixel PixelOf(const CqdColor& color);

// Through the controller, as the window layer sends them: a press, drag steps through the points
// and the release at the last one (with the buttons of flags let go).
void DragThrough(CmvToolController& controller, CqdPane* pane, std::uint32_t flags, const CqdPoint& press,
                 std::initializer_list<CqdPoint> steps);
// A key pressed, repeated and let go.
void KeyPress(CmvToolController& controller, CqdPane* pane, std::uint32_t key, int repeats = 0,
              std::uint32_t flags = 0);
// A point of one pane in another's client coordinates.
CqdPoint Across(const CqdPane& from, const CqdPoint& point, const CqdPane& to);
// The entries of the undo history, oldest first.
std::vector<std::string> UndoTexts(CmvkKernel& kernel);

}  // namespace apptest
