// The image strip on a pretend pane, with a project of shots whose pictures are real files: the
// pane records its scroll sizes and invalidations, and paints as the 2D paint protocol does (the
// scene unless the pane's tool asks for its overlay alone, then the tool's overlay) with a drawer
// whose texts are 16 pixels high.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/CqdPreferencesKernel.h"
#include "core/tests/ToolTestPanes.h"
#include "project/CqdKernel.h"
#include "project/tests/ProjectTestSupport.h"
#include "toolkit/CqdImageStrip.h"
#include "toolkit/tests/RecordingDraw.h"

namespace striptest {

class TextDraw : public recording::Draw {
public:
    CqdSize GetTextExtent(const CqdString& text) override { return CqdSize(7 * text.GetLength(), 16); }
};

struct Drawer {
    TextDraw draw;
};

class Strip : private Drawer, public tooltest::FakePaneOf<CqdView>, public CqdImageStrip {
public:
    Strip(CqdKernel* kernel, CqdPreferencesKernel* preferences, int width = 1000, int height = 600)
        : FakePaneOf(0, 0, width, height),
          CqdImageStrip(*this, Drawer::draw),
          kernel(kernel),
          preferences(preferences) {}

    CqdKernel* GetKernel() override { return kernel; }
    CqdPreferencesKernel* GetPreferencesKernel() override { return preferences; }
    int Pick(const CqdPoint& point, std::vector<int>& ids) override { return CqdImageStrip::Pick(point, ids); }
    void SelectInRect(const CqdRect& rect) override { CqdImageStrip::SelectInRect(rect); }
    void SetScrollSize(int cx, int cy) override { scrollSize = CqdPoint(cx, cy); }
    void Invalidate() override { ++invalidations; }
    void Redraw(const CqdRect*) override {
        ++redraws;
        if (!tool || tool->PaintsUnder()) {
            Drawer::draw.calls.push_back("scene");
            DrawScene(Drawer::draw);
        }
        if (tool) tool->Draw(Drawer::draw);
    }
    void BeginUpdate() override { updates.push_back("begin"); }
    void EndUpdate() override { updates.push_back("end"); }

    TextDraw& Draw() { return Drawer::draw; }

    CqdKernel* kernel;
    CqdPreferencesKernel* preferences;
    CqdTool* tool = nullptr;
    CqdPoint scrollSize;
    int invalidations = 0;
    int redraws = 0;
    std::vector<std::string> updates;
};

// A project whose shots show pictures of the sizes asked for, in a folder of their own.
class Project {
public:
    Project() { preferences.GetPreferences()->Set2DTextureSize(128); }

    // A shot of a new w x h picture; its id.
    int32_t AddShot(int w, int h) {
        const std::string path = folder.File("shot" + std::to_string(++m_count) + ".tif");
        if (!WritePicture(path, w, h)) return -1;
        auto shot = std::make_unique<CqdShot>();
        shot->SetImageSource(CqdString(path), kPlaneSource, 0, 0, 1);
        return kernel.GetDatabase()->AddShot(shot);
    }
    CqdShot* Shot(int32_t id) { return kernel.GetDatabase()->FindShot(id); }

    ScratchFolder folder;
    CqdKernel kernel;
    CqdPreferencesKernel preferences;

private:
    int m_count = 0;
};

}  // namespace striptest
