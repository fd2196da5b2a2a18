/*
 * Builds small projects of solid-colour shots in a real kernel, drives the tool controller with
 * hand-made events and reads back what a 3D view painted. A fixture makes its Project first, adds
 * shots with their cameras set, and then gives the project's controller to a view, whose Draw
 * stores the picture that At looks up. Drags and key presses go through the same controller, so
 * their effects show in the kernel's selection, cameras and undo list.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/tests/AppTestSupport.h"
#include "core/CqdPreferencesKernel.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/wx/CqxGLCanvas.h"

namespace apptest {

// The global preferences kernel stays with the document of the program the tests run in: the
// views read the global preferences themselves.
Project::Project() : kernel(nullptr) {
    kernel.NewProject();
    controller.SetDataServer(&kernel);
}

// The controller lets go of the kernel while both still exist; as members they are destroyed after
// this body, the controller first and then the kernel.
Project::~Project() { controller.SetDataServer(nullptr); }

std::int32_t Project::AddShot(const ShotSpec& spec) {
    const std::string path = folder.File("shot" + std::to_string(++m_count) + ".tif");
    // The application kernel takes only pictures of the project's first size.
    const std::int32_t id =
        WriteSolid(path, spec.width, spec.height, spec.color) ? kernel.AddImageFile(CqdString(path), 0, false) : 0;
    CqdShot* shot = Shot(id);
    if (!shot) {
        // ADD_FAILURE records the failure and goes on, since the ASSERT macros cannot be used in a
        // function that returns a value. The caller gets -1.
        ADD_FAILURE() << "the shot of " << path << " was not added";
        return -1;
    }
    CqdCameraParameters camera;
    // The present parameters are read first, so whatever is not set below keeps its value when the
    // whole set is written back.
    shot->GetCamera().GetParameters(camera, -1);
    camera.focal = spec.focal;
    camera.distortion = 0;
    camera.aspect = 1;
    camera.principalPointX = spec.width / 2.0;
    camera.principalPointY = spec.height / 2.0;
    camera.rotation = Turned(spec.yaw, spec.pitch);
    shot->GetCamera().SetParameters(camera, -1);
    shot->SetMaskMode(spec.maskMode);
    shot->SetStitchIndex(spec.stitchIndex);
    if (spec.inStitch && Stitch()) Stitch()->AddShot(shot);
    return id;
}

CqdCameraParameters Project::Camera(std::int32_t id) {
    CqdCameraParameters camera;
    // An unknown id gives default-made parameters and no failure.
    if (CqdShot* shot = Shot(id)) shot->GetCamera().GetParameters(camera, -1);
    return camera;
}

std::vector<std::int32_t> Project::SelectedShots() {
    std::vector<std::int32_t> ids;
    for (auto it = kernel.GetDatabase()->GetSelection(1); !it.IsDone(); it.Next()) ids.push_back(it.GetValue());
    return ids;
}

View3D::View3D(wxWindow* parent, CmvToolController& controller, int x, int y, int width, int height) {
    SetToolController(&controller);
    Create(parent, wxID_ANY, wxPoint(x, y), wxSize(width, height));
    guitest::PumpUntil([this] { return IsShownOnScreen() && GetGLCanvas() && GetGLCanvas()->IsShownOnScreen(); });
    EnsureAttached();
}

// Detaching here runs while this class's Draw override still stands; in the base destructor it
// would already be gone.
View3D::~View3D() { Detach(); }

bool View3D::Render() {
    if (!EnsureAttached()) return false;
    // Draw raises the count, so comparing with the value from before tells a new paint from an
    // earlier one.
    const int before = paints;
    Redraw(nullptr);
    return guitest::PumpUntil([&] { return paints > before; });
}

guitest::Pixel View3D::At(int x, int y) const {
    // Client coordinates, y down; the picture is bottom row first.
    const int row = pictureHeight - 1 - y;
    // Outside the picture the answer is -1 in each channel, which no painted byte of 0 to 255 can
    // equal.
    if (x < 0 || row < 0 || x >= pictureWidth || row >= pictureHeight) return guitest::Pixel{-1, -1, -1};
    const std::uint8_t* p = &picture[(std::size_t(row) * pictureWidth + x) * 3];
    return guitest::Pixel{p[0], p[1], p[2]};
}

void View3D::Draw() {
    Cmv3DView::Draw();
    // The picture is read after the base class has drawn, and the count goes up last, so Render
    // returns with the new picture in place.
    guitest::ReadPicture(picture, pictureWidth, pictureHeight);
    ++paints;
}

SavedPreferences::SavedPreferences()
    : m_preferences(CqdApplication::GetPreferences()), m_saved(*CqdApplication::GetPreferences()) {}

SavedPreferences::~SavedPreferences() { *m_preferences = m_saved; }

CqdToolEvent Press(CqdPane* pane, std::uint32_t flags, const CqdPoint& point) {
    return CqdToolEvent(pane, flags, point);
}

CqdToolEvent Drag(CqdPane* pane, std::uint32_t flags, const CqdPoint& point, const CqdPoint& press,
                  const CqdPoint& previous) {
    return CqdToolEvent(pane, flags, point, press, previous);
}

CqdToolEvent Key(CqdPane* pane, std::uint32_t flags, std::uint32_t virtualKey) {
    return CqdToolEvent(pane, flags, virtualKey, CqdPoint(0, 0));
}

guitest::Pixel PixelOf(const CqdColor& color) { return guitest::Pixel{color.r, color.g, color.b}; }

void DragThrough(CmvToolController& controller, CqdPane* pane, std::uint32_t flags, const CqdPoint& press,
                 std::initializer_list<CqdPoint> steps) {
    controller.OnButtonDown(Press(pane, flags, press));
    CqdPoint previous = press;
    for (const CqdPoint& step : steps) {
        controller.OnDrag(Drag(pane, flags, step, press, previous));
        previous = step;
    }
    // By now previous is the last step, or the press point when there were no steps, so the
    // release repeats that position.
    controller.OnButtonUp(Drag(pane, flags & ~ToolEventButtons, previous, press, previous));
}

void KeyPress(CmvToolController& controller, CqdPane* pane, std::uint32_t key, int repeats, std::uint32_t flags) {
    controller.OnKeyDown(Key(pane, flags, key));
    for (int i = 0; i < repeats; ++i) controller.OnKeyRepeat(Key(pane, flags, key));
    controller.OnKeyUp(Key(pane, flags, key));
}

CqdPoint Across(const CqdPane& from, const CqdPoint& point, const CqdPane& to) {
    CqdPoint p = point;
    from.PointToScreen(p);
    to.PointFromScreen(p);
    return p;
}

std::vector<std::string> UndoTexts(CmvkKernel& kernel) {
    std::vector<CqdString> texts;
    kernel.GetActionManager()->GetUndoDescriptions(texts, -1);
    std::vector<std::string> out;
    for (const CqdString& text : texts) out.push_back(text.GetMultiByte());
    return out;
}

}  // namespace apptest
