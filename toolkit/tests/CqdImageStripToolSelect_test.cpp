// The strip's selection and move tool on a pretend strip: presses change the shot selection, a
// press on empty space starts the band or clears, a drag from a selected thumbnail moves outlines
// once it is longer than 2.5 pixels, and the release puts the thumbnails there over a strip only.
#include "toolkit/CqdImageStripToolSelect.h"

#include <gtest/gtest.h>

#include "core/CqdToolEvent.h"
#include "toolkit/CtkSystemSettings.h"
#include "toolkit/tests/StripTestSupport.h"

namespace {

using striptest::Project;
using striptest::Strip;

class Select : public CqdImageStripToolSelect {
public:
    Select(CqdKernel* kernel, bool band) : CqdImageStripToolSelect(band), kernel(kernel) {}
    CqdKernel* GetKernel() override { return kernel; }
    bool IsSelectionLocked() override { return locked; }
    CqdKernel* kernel;
    bool locked = false;
};

class StripTool : public ::testing::Test {
protected:
    StripTool() {
        a = project.AddShot(256, 256);
        b = project.AddShot(256, 256);
        strip.DrawScene(strip.Draw());
        strip.AddAllShots();
    }
    std::set<int32_t> Selected() {
        std::set<int32_t> ids;
        for (auto it = project.kernel.GetSelection(1); !it.IsDone(); it.Next()) ids.insert(it.GetValue());
        return ids;
    }
    void Press(CqdTool& tool, CqdPoint point) {
        m_press = point;
        tool.OnButtonDown(CqdToolEvent(&strip, ToolEventLeftButton, point));
    }
    void Drag(CqdTool& tool, CqdPoint point) {
        tool.OnDrag(CqdToolEvent(&strip, ToolEventLeftButton, point, m_press, m_press));
    }
    void Release(CqdTool& tool, CqdPoint point) { tool.OnButtonUp(CqdToolEvent(&strip, 0, point, m_press, m_press)); }
    void Click(CqdTool& tool, CqdPoint point) {
        Press(tool, point);
        Release(tool, point);
    }

    Project project;
    Strip strip{&project.kernel, &project.preferences};
    int32_t a = 0;
    int32_t b = 0;
    const CqdPoint onA{20, 20};
    const CqdPoint onB{200, 20};
    const CqdPoint empty{600, 300};

private:
    CqdPoint m_press;
};

TEST_F(StripTool, PressesSelectOnlyOrClearWithoutABand) {
    Select tool(&project.kernel, false);
    strip.tool = &tool;
    Click(tool, onA);
    EXPECT_EQ(Selected(), std::set<int32_t>{a});
    Press(tool, onB);
    EXPECT_TRUE(tool.HasSelectionChanged());
    Release(tool, onB);
    EXPECT_FALSE(tool.HasSelectionChanged());
    EXPECT_EQ(Selected(), std::set<int32_t>{b});
    // An add request toggles only where a band is allowed.
    tool.SetAddRequest(true);
    Click(tool, onA);
    EXPECT_EQ(Selected(), std::set<int32_t>{a});
    tool.SetAddRequest(true);
    Click(tool, empty);
    EXPECT_EQ(Selected(), std::set<int32_t>{a});
    Click(tool, empty);
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(tool.IsTracking());
    // Locked, presses change nothing.
    tool.locked = true;
    Click(tool, onB);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(StripTool, WithABandAddRequestsToggleAndEmptySpaceStartsTheBand) {
    Select tool(&project.kernel, true);
    strip.tool = &tool;
    Click(tool, onA);
    tool.SetAddRequest(true);
    Click(tool, onB);
    EXPECT_EQ(Selected(), (std::set<int32_t>{a, b}));
    tool.SetAddRequest(true);
    Click(tool, onA);
    EXPECT_EQ(Selected(), std::set<int32_t>{b});
    Click(tool, onB);  // selected already: stays, ready to move
    EXPECT_EQ(Selected(), std::set<int32_t>{b});

    // The band is an overlay: the strip under it is not drawn again until the release.
    Press(tool, empty);
    EXPECT_TRUE(tool.IsTracking());
    EXPECT_EQ(Selected(), std::set<int32_t>{b});
    strip.Draw().calls.clear();
    Drag(tool, CqdPoint(100, 100));
    Drag(tool, CqdPoint(150, 10));
    EXPECT_TRUE(strip.Draw().Calls("scene").empty());
    EXPECT_EQ(tool.GetTrackRect(), CqdRect(600, 300, 150, 10));
    Release(tool, CqdPoint(150, 10));
    EXPECT_EQ(Selected(), std::set<int32_t>{b});
    EXPECT_FALSE(tool.IsTracking());
    EXPECT_EQ(strip.Draw().Calls("scene").size(), 1u);
    // Released on empty space, the band clears the selection.
    Press(tool, empty);
    Drag(tool, CqdPoint(610, 310));
    Release(tool, CqdPoint(610, 310));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(StripTool, MovesStartPastTwoAndAHalfPixelsAndEndOnlyOverAStrip) {
    Select tool(&project.kernel, true);
    strip.tool = &tool;
    project.kernel.SelectOnly(a);
    project.kernel.AddToSelection(b);
    Press(tool, onA);
    Drag(tool, onA + CqdPoint(2, 0));
    EXPECT_FALSE(tool.IsMoving());
    EXPECT_TRUE(tool.GetMovedOutlines().empty());
    strip.Draw().calls.clear();
    Drag(tool, onA + CqdPoint(3, 0));
    EXPECT_TRUE(tool.IsMoving());
    Drag(tool, onA + CqdPoint(30, 200));
    EXPECT_EQ(tool.GetMovedOutlines(),
              (std::map<int32_t, CqdRect>{{a, CqdRect(44, 214, 172, 342)}, {b, CqdRect(186, 214, 314, 342)}}));
    // Every step shows the strip as it is with the outlines over it, in the highlight colour.
    const std::vector<std::string> calls = strip.Draw().calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(strip.Draw().Calls("scene").size(), 2u);
    EXPECT_EQ(calls.back(), "frame (186,214,314,342)");
    EXPECT_EQ(strip.Draw().GetPen().GetColor(), CtkSystemSettings::GetCurrent().GetColor(CtkSystemColor::Highlight));
    EXPECT_EQ(strip.Draw().GetPen().GetWidth(), 1);

    const size_t scenes = strip.Draw().Calls("scene").size();
    Release(tool, onA + CqdPoint(30, 200));
    EXPECT_EQ(strip.GetThumbnail(a)->GetRect(), CqdRect(44, 214, 172, 342));
    EXPECT_EQ(strip.GetThumbnail(b)->GetRect(), CqdRect(186, 214, 314, 342));
    EXPECT_EQ(project.Shot(b)->GetStripPosition().y, 186.0 / 128);
    EXPECT_TRUE(tool.GetMovedOutlines().empty());
    EXPECT_FALSE(tool.IsMoving());
    // The release painted the strip whole at once, without outlines; the next band is an overlay
    // again.
    EXPECT_EQ(strip.Draw().Calls("scene").size(), scenes + 1);
    EXPECT_EQ(strip.Draw().GetPen().GetWidth(), 2);
    EXPECT_FALSE(tool.PaintsUnder());

    // Released outside the strip, nothing moves.
    Press(tool, CqdPoint(50, 220));
    Drag(tool, CqdPoint(80, 250));
    ASSERT_TRUE(tool.IsMoving());
    Release(tool, CqdPoint(5000, 5000));
    EXPECT_EQ(strip.GetThumbnail(a)->GetRect(), CqdRect(44, 214, 172, 342));
    EXPECT_TRUE(tool.GetMovedOutlines().empty());
    EXPECT_FALSE(tool.PaintsUnder());
}

TEST_F(StripTool, NothingMovesWithoutASelectionOrOutsideAStrip) {
    Select tool(&project.kernel, false);
    Press(tool, onA);
    project.kernel.ClearSelectionOfType(1);
    Drag(tool, onA + CqdPoint(40, 40));
    EXPECT_FALSE(tool.IsMoving());

    tooltest::FakeView other(2000, 0, 100, 100);
    project.kernel.SelectOnly(a);
    tool.OnButtonDown(CqdToolEvent(&other, ToolEventLeftButton, CqdPoint(5, 5)));
    tool.OnDrag(CqdToolEvent(&other, ToolEventLeftButton, CqdPoint(50, 50), CqdPoint(5, 5), CqdPoint(5, 5)));
    EXPECT_FALSE(tool.IsMoving());
    EXPECT_EQ(Selected(), std::set<int32_t>{a});
}

}  // namespace
