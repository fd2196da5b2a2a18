// The image strip on a pretend pane over a real project: placement, stored places, rearranging,
// rotation, the notifiers it follows, picking, rectangle selection and drawing.
#include "toolkit/CqdImageStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/CqdCacheManager.h"
#include "core/CqdPreferencesNotifiers.h"
#include "kernels/CqdShotNotifier.h"
#include "toolkit/CtkSystemSettings.h"
#include "toolkit/tests/StripTestSupport.h"

namespace {

using striptest::Project;
using striptest::Strip;

class ImageStrip : public ::testing::Test {
protected:
    // A strip of the client width whose captions are 16 pixels high, as after its first paint.
    std::unique_ptr<Strip> MakeStrip(int width = 1000) {
        auto strip = std::make_unique<Strip>(&project.kernel, &project.preferences, width);
        // The first paint measures the caption font. The caption height is part of the distance
        // between rows, so thumbnails placed before it would land elsewhere.
        strip->DrawScene(strip->Draw());
        EXPECT_EQ(strip->GetCaptionHeight(), 16);
        return strip;
    }
    CqdRect RectOf(const Strip& strip, int32_t id) {
        const CqdThumbnail* thumbnail = strip.GetThumbnail(id);
        // An unknown thumbnail gives -1 on every side, which tells it from one without a picture,
        // whose rectangle is empty.
        return thumbnail ? thumbnail->GetRect() : CqdRect(-1, -1, -1, -1);
    }

    Project project;
};

// A cell is 128 pixels wide with gaps of 14, so lefts go up by 142: 14, 156, 298, 440. A row adds
// the 16 pixels of caption, so tops go up by 158: 14, 172.
TEST_F(ImageStrip, ThumbnailsFillRowsOfCellsAndWrapInANarrowClient) {
    const int32_t a = project.AddShot(256, 256);
    const int32_t b = project.AddShot(64, 64);
    const int32_t c = project.AddShot(512, 512);
    const int32_t d = project.AddShot(256, 192);
    auto wide = MakeStrip(1000);
    wide->AddAllShots();
    EXPECT_EQ(RectOf(*wide, a), CqdRect(14, 14, 142, 142));
    EXPECT_EQ(RectOf(*wide, b), CqdRect(156, 14, 284, 142));  // small pictures are made larger
    EXPECT_EQ(RectOf(*wide, c), CqdRect(298, 14, 426, 142));
    EXPECT_EQ(RectOf(*wide, d), CqdRect(440, 30, 568, 126));  // centred in the cell: top + 16
    EXPECT_EQ(wide->GetContentWidth(), 568);
    EXPECT_EQ(wide->GetContentHeight(), 142);
    // The scroll size adds what the content size leaves out: a margin of 14 on each axis and the
    // caption under the lowest picture.
    EXPECT_EQ(wide->scrollSize, CqdPoint(14 + 568, 14 + 142 + 16));

    // A third cell would end at 298 + 128 = 426, beyond 420, so two cells fit and c opens the
    // second row. The flat d is 96 high and sits (128 - 96) / 2 = 16 below its cell's top, at 188.
    auto narrow = MakeStrip(420);
    narrow->AddAllShots();
    EXPECT_EQ(RectOf(*narrow, c), CqdRect(14, 172, 142, 300));
    EXPECT_EQ(RectOf(*narrow, d), CqdRect(156, 188, 284, 284));
    // Narrower than one cell: the first row, cell after cell.
    auto tiny = MakeStrip(100);
    tiny->AddAllShots();
    EXPECT_EQ(RectOf(*tiny, c).top, 14);
    EXPECT_EQ(RectOf(*tiny, c).left, 298);
}

TEST_F(ImageStrip, MovedThumbnailsStoreTheirPlaceAndNewOnesGoToTheRightOfThem) {
    const int32_t a = project.AddShot(256, 256);
    const int32_t b = project.AddShot(256, 256);
    auto strip = MakeStrip();
    strip->AddThumbnail(a);
    ASSERT_TRUE(strip->MoveThumbnail(a, CqdRect(440, 14, 568, 142)));
    // The place is kept in units of the thumbnail size, which lets it outlive a change of that
    // size. Mind the order: the stored x is the top, 14/128, and the stored y is the left,
    // 440/128.
    EXPECT_EQ(project.Shot(a)->GetStripPosition().x, 14.0 / 128);
    EXPECT_EQ(project.Shot(a)->GetStripPosition().y, 440.0 / 128);
    EXPECT_EQ(strip->GetContentWidth(), 568);
    strip->AddThumbnail(b);
    // The right edge of a is 568, and the gap of 14 follows.
    EXPECT_EQ(RectOf(*strip, b).left, 582);  // not into the free cells before it
    EXPECT_FALSE(strip->MoveThumbnail(99, CqdRect()));

    // Moved in from the edge, the content shrinks; moves are given zoomed and kept unzoomed.
    strip->ZoomInPercent(100);
    // The percentage is added to the present zoom: 1.0 grows by 100 percent to 2.0.
    EXPECT_EQ(strip->GetZoom(), 2.0);
    // Halved by the zoom of 2, this is kept as (14,200,142,328).
    ASSERT_TRUE(strip->MoveThumbnail(b, CqdRect(28, 400, 284, 656)));
    EXPECT_EQ(RectOf(*strip, b), CqdRect(14, 200, 142, 328));
    // b reached to 582 + 128 = 710 before the move. Now a is the rightmost again at 568, while b
    // sets the height with 328.
    EXPECT_EQ(strip->GetContentWidth(), 568);
    EXPECT_EQ(strip->GetContentHeight(), 328);
    CqdRect zoomed;
    ASSERT_TRUE(strip->GetThumbnailRect(b, zoomed));
    EXPECT_EQ(zoomed, CqdRect(28, 400, 284, 656));
    // A percentage that would make the zoom zero or negative changes nothing.
    strip->ZoomOutPercent(-100);
    strip->ZoomInPercent(-150);
    EXPECT_EQ(strip->GetZoom(), 2.0);
}

TEST_F(ImageStrip, StoredPlacesComeBackAndBadOnesAreIgnored) {
    const int32_t a = project.AddShot(256, 192);
    const int32_t b = project.AddShot(256, 256);
    // The top comes from 1.5 * 128 = 192 and the left from 0.5 * 128 = 64. It is the corner of the
    // picture itself, so the flat 128 x 96 picture is not centred in a cell again.
    project.Shot(a)->SetStripPosition(1.5, 0.5);
    auto strip = MakeStrip();
    EXPECT_TRUE(strip->RestoreThumbnail(a));
    EXPECT_EQ(RectOf(*strip, a), CqdRect(64, 192, 192, 288));
    // The content reaches the restored place, so that the window scrolls to it.
    EXPECT_EQ(strip->GetContentHeight(), 288);
    EXPECT_EQ(strip->scrollSize.y, 14 + 288 + 16);

    // A zero on either axis counts as no place stored, and so do values that are not finite.
    // Restoring then reports false but still puts the thumbnail into a free cell.
    const double bad[][2] = {{0, 3}, {3, 0}, {std::nan(""), 1}, {1, std::numeric_limits<double>::infinity()}};
    for (const auto& stored : bad) {
        // Without this the thumbnail of the round before would still be there, and the first cell
        // would not be the expected place.
        strip->RemoveAll();
        project.Shot(b)->SetStripPosition(stored[0], stored[1]);
        EXPECT_FALSE(strip->RestoreThumbnail(b)) << stored[0] << "," << stored[1];
        EXPECT_EQ(RectOf(*strip, b), CqdRect(14, 14, 142, 142)) << stored[0] << "," << stored[1];
    }
    // A place far beyond any screen stays a place, without overflowing.
    project.Shot(b)->SetStripPosition(1e300, -1e300);
    EXPECT_TRUE(strip->RestoreThumbnail(b));
    // 1e300 * 128 fits into no int. The place has to be limited so that adding the picture's size
    // does not wrap around, which would turn the rectangle inside out.
    EXPECT_GT(RectOf(*strip, b).bottom, RectOf(*strip, b).top);
    EXPECT_LT(RectOf(*strip, b).left, RectOf(*strip, b).right);
    // The search for a free place now runs next to that extreme rectangle. No place is expected
    // here; the call just has to get through.
    strip->AddThumbnail(a);
    EXPECT_FALSE(strip->RestoreThumbnail(99));
}

TEST_F(ImageStrip, RearrangingPlacesAllAfreshAndForgetsStoredPlaces) {
    const int32_t a = project.AddShot(256, 256);
    const int32_t b = project.AddShot(256, 256);
    auto strip = MakeStrip();
    strip->AddAllShots();
    // Moving also stores the new place in the shot, and that is what the rearranging below must
    // wipe.
    strip->MoveThumbnail(a, CqdRect(600, 300, 728, 428));
    const int invalidations = strip->invalidations;
    strip->Rearrange();
    EXPECT_EQ(RectOf(*strip, a), CqdRect(14, 14, 142, 142));
    EXPECT_EQ(RectOf(*strip, b), CqdRect(156, 14, 284, 142));
    // Zero is the value that restoring reads as no place, so the next load places this shot afresh
    // too.
    EXPECT_EQ(project.Shot(a)->GetStripPosition().x, 0);
    EXPECT_EQ(project.Shot(a)->GetStripPosition().y, 0);
    EXPECT_EQ(strip->GetContentHeight(), 142);
    EXPECT_GT(strip->invalidations, invalidations);

    // Arranging itself, the strip re-places on every resize.
    strip->MoveThumbnail(a, CqdRect(600, 300, 728, 428));
    strip->OnResize(500, 300);
    // Without automatic arranging a resize leaves a moved thumbnail where the user put it.
    EXPECT_EQ(RectOf(*strip, a).left, 600);
    strip->ToggleAutoArrange();
    EXPECT_TRUE(strip->IsAutoArrange());
    // Switching it on rearranges at once, without waiting for a resize.
    EXPECT_EQ(RectOf(*strip, a).left, 14);
    // A move by hand is still accepted in this mode but lasts just until the next resize.
    strip->MoveThumbnail(a, CqdRect(600, 300, 728, 428));
    strip->OnResize(500, 300);
    EXPECT_EQ(RectOf(*strip, a).left, 14);
}

TEST_F(ImageStrip, RotationTurnsThePictureAndKeepsItCentredInItsCell) {
    const int32_t a = project.AddShot(256, 192);
    auto strip = MakeStrip();
    strip->AddThumbnail(a);
    const CqdThumbnail& thumbnail = *strip->GetThumbnail(a);
    ASSERT_TRUE(thumbnail.HasImage());
    // A copy, because the thumbnail's own picture changes with the turns below and is compared
    // with this one at the end.
    const std::unique_ptr<CqdImage> before = thumbnail.GetImage()->CloneImage();
    EXPECT_EQ(thumbnail.GetRect(), CqdRect(14, 30, 142, 126));

    // The shot kernel sets the new code and then tells the previous one.
    project.Shot(a)->SetViewUp(1);
    // The notifier carries the previous code, 0, while the shot already holds the new one. The
    // turn needed is the step between the two, so the order of setting and publishing matters.
    CqdShotTransformationChangeNotifier turned(a, 0);
    CqdPublisher::Publish(turned);
    EXPECT_EQ(thumbnail.GetImage()->width, 96);
    EXPECT_EQ(thumbnail.GetImage()->height, 128);
    // The turned picture is 96 wide, so the 16 pixels of centring move from the top to the left:
    // 14 + 16 = 30.
    EXPECT_EQ(thumbnail.GetRect(), CqdRect(30, 14, 126, 142));

    project.Shot(a)->SetViewUp(2);
    // Codes 1 and 2 both give an upright picture, so this step goes from one turned state to
    // another without passing 0.
    CqdShotTransformationChangeNotifier again(a, 1);
    CqdPublisher::Publish(again);
    project.Shot(a)->SetViewUp(0);
    CqdShotTransformationChangeNotifier back(a, 2);
    CqdPublisher::Publish(back);
    ASSERT_EQ(thumbnail.GetImage()->width, 128);
    EXPECT_EQ(thumbnail.GetRect(), CqdRect(14, 30, 142, 126));
    // Four bytes for each RGBA pixel. Equal bytes after three turns mean that pixels were moved
    // and not resampled, so repeated turning loses nothing.
    const size_t bytes = size_t{128} * 96 * 4;
    EXPECT_TRUE(std::equal(before->pixels, before->pixels + bytes, thumbnail.GetImage()->pixels));

    // A shot added already turned shows turned.
    const int32_t b = project.AddShot(256, 192);
    project.Shot(b)->SetViewUp(2);
    // No notifier is sent for this turn; adding the thumbnail must read the shot's code by itself.
    strip->AddThumbnail(b);
    EXPECT_EQ(strip->GetThumbnail(b)->GetImage()->width, 96);
}

TEST_F(ImageStrip, NotifiersOfShotsProjectAndPreferencesKeepTheStripInStep) {
    auto strip = MakeStrip();
    const int32_t a = project.AddShot(256, 256);
    const int32_t b = project.AddShot(256, 256);
    // Expects exactly one invalidation for each notifier, even for one that changes nothing, such
    // as a second add of the same shot. The count is taken anew on every call, so what the test
    // does in between does not disturb it.
    const auto publish = [&](CqdNotifier&& notifier) {
        const int invalidations = strip->invalidations;
        CqdPublisher::Publish(notifier);
        EXPECT_EQ(strip->invalidations, invalidations + 1) << notifier.GetTypeId() << "/" << notifier.GetSubId();
    };
    publish(CqdAddShotNotifier(a));
    publish(CqdAddShotNotifier(b));
    EXPECT_EQ(strip->GetThumbnailCount(), 2);
    EXPECT_EQ(strip->redraws, 2);
    publish(CqdAddShotNotifier(a));  // once is enough
    EXPECT_EQ(strip->GetThumbnailCount(), 2);

    publish(CqdReleaseShotNotifier(a));
    EXPECT_EQ(strip->GetThumbnail(a), nullptr);

    // A new image source: a new picture, placed afresh.
    strip->MoveThumbnail(b, CqdRect(600, 14, 728, 142));
    // The file has to exist before the notifier goes out, because the strip makes the new picture
    // while handling it.
    WritePicture(project.folder.File("wide.tif"), 256, 128);
    project.Shot(b)->SetImageSource(CqdString(project.folder.File("wide.tif")), kPlaneSource, 0, 0, 1);
    publish(CqdShotSequenceChangeNotifier(b));
    // The place at 600 is given up for the first cell, free since a was released. 256 x 128
    // becomes 128 x 64, centred at 14 + 32 = 46.
    EXPECT_EQ(RectOf(*strip, b), CqdRect(14, 46, 142, 110));

    // The thumbnail size of the preferences: places scale, pictures are made again at the size.
    project.preferences.GetPreferences()->Set2DTextureSize(64);
    publish(Cqd2DTexturePrefsChangeNotifier());
    EXPECT_EQ(strip->GetThumbnailSize(), 64);
    // Every side is halved with the size, from (14,46,142,110). The margin shrinks to 7 as well,
    // since places are scaled here and not worked out again.
    EXPECT_EQ(RectOf(*strip, b), CqdRect(7, 23, 71, 55));
    EXPECT_EQ(strip->GetThumbnail(b)->GetImage()->width, 64);
    // One pair encloses the whole change, however many pictures are made again.
    EXPECT_EQ(strip->updates, (std::vector<std::string>{"begin", "end"}));
    // A hand-edited size of 0 counts as 1 instead of dividing by it.
    project.preferences.GetPreferences()->Set2DTextureSize(0);
    publish(Cqd2DTexturePrefsChangeNotifier());
    EXPECT_EQ(strip->GetThumbnailSize(), 1);
    project.preferences.GetPreferences()->Set2DTextureSize(128);
    publish(Cqd2DTexturePrefsChangeNotifier());
    EXPECT_EQ(strip->GetThumbnail(b)->GetImage()->width, 128);

    project.preferences.GetPreferences()->Set2DBkColor(CqdColor(1, 2, 3));
    publish(Cqd2DPrefsChangeNotifier());
    EXPECT_EQ(strip->Draw().GetBackgroundColor(), CqdColor(1, 2, 3));

    // A loaded shot goes to its stored place.
    const int32_t c = project.AddShot(256, 256);
    project.Shot(c)->SetStripPosition(2, 3);
    publish(CqdDatabaseShotLoadedNotifier(c));
    // Top 2 * 128 = 256 and left 3 * 128 = 384, in the stored order of top before left.
    EXPECT_EQ(RectOf(*strip, c), CqdRect(384, 256, 512, 384));

    // A new selection just repaints; the thumbnails b and c stay.
    publish(CqdSelectionChangeNotifier(kSelectionChangedByUser));
    EXPECT_EQ(strip->GetThumbnailCount(), 2);
    publish(CqdDatabaseEmptiedNotifier());
    EXPECT_EQ(strip->GetThumbnailCount(), 0);
    EXPECT_EQ(strip->GetContentWidth(), 0);

    // Gone with the strip: nothing reaches it afterwards.
    strip.reset();
    CqdAddShotNotifier late(a);
    // A strip still subscribed would be called after its destruction here. Getting through is the
    // whole check.
    CqdPublisher::Publish(late);
}

TEST_F(ImageStrip, PicksIncludeCaptionsAndRectanglesSelectWhatTheyMeet) {
    const int32_t a = project.AddShot(256, 256);
    const int32_t b = project.AddShot(256, 256);
    auto strip = MakeStrip();
    strip->AddAllShots();
    std::vector<int> ids;
    EXPECT_EQ(strip->Pick(CqdPoint(14, 14), ids), a);
    // The caption adds 16 pixels and a border of 2 below the picture. The last row and column
    // still count: 160 hits, 161 misses.
    EXPECT_EQ(strip->Pick(CqdPoint(142, 142 + 16 + 2), ids), a);
    EXPECT_EQ(strip->Pick(CqdPoint(142, 142 + 16 + 3), ids), 0);
    EXPECT_EQ(strip->Pick(CqdPoint(150, 50), ids), 0);
    // Pick appends to the list and does not empty it, so the two hits stand there twice and the
    // misses add nothing.
    EXPECT_EQ(ids, (std::vector<int>{a, a}));
    // Overlapping thumbnails: all are listed, the last is the answer.
    strip->MoveThumbnail(b, CqdRect(100, 100, 228, 228));
    ids.clear();
    EXPECT_EQ(strip->Pick(CqdPoint(120, 120), ids), b);
    EXPECT_EQ(ids, (std::vector<int>{a, b}));
    // Points are client points: scrolled, the content lies further on.
    strip->SetOrigin(CqdPoint(100, 100));
    // (10,10) plus the origin of (100,100) is (110,110) in the content, where both thumbnails lie
    // and the later one wins.
    EXPECT_EQ(strip->Pick(CqdPoint(10, 10), ids), b);
    strip->SetOrigin(CqdPoint());

    strip->MoveThumbnail(b, CqdRect(400, 14, 528, 142));
    project.kernel.SelectOnly(b);
    // Put in order, the rectangle runs from (10,150) to (150,160). The picture of a ends at 142,
    // so just its caption is met. b loses its selection because the result replaces what was
    // selected.
    strip->SelectInRect(CqdRect(150, 160, 10, 150));  // backwards, through a's caption
    EXPECT_TRUE(project.kernel.IsSelected(a));
    EXPECT_FALSE(project.kernel.IsSelected(b));
    // The left side lies on a's right edge at 142 and the right side on b's left edge at 400.
    // Sharing an edge is not enough here, although Pick counts a point on the edge as a hit.
    strip->SelectInRect(CqdRect(142, 0, 400, 400));  // touching both edges meets neither
    EXPECT_FALSE(project.kernel.IsSelected(a));
    EXPECT_FALSE(project.kernel.IsSelected(b));
    strip->SelectInRect(CqdRect(0, 0, 1000, 20));
    EXPECT_TRUE(project.kernel.IsSelected(a));
    EXPECT_TRUE(project.kernel.IsSelected(b));
}

TEST_F(ImageStrip, ScrollingToAThumbnailShowsItWithItsCaption) {
    const int32_t a = project.AddShot(256, 256);
    auto strip = std::make_unique<Strip>(&project.kernel, &project.preferences, 300, 200);
    strip->DrawScene(strip->Draw());
    strip->AddThumbnail(a);
    CqdPoint origin;
    strip->GetOrigin(origin);
    // With caption and margin the thumbnail ends at 142 + 16 + 14 = 172, within the height of 200,
    // so adding it scrolls nothing.
    EXPECT_EQ(origin, CqdPoint(0, 0));
    strip->MoveThumbnail(a, CqdRect(400, 300, 528, 428));
    strip->EnsureVisible(*strip->GetThumbnail(a));
    strip->GetOrigin(origin);
    // Scrolls just far enough to bring the far edges, with margin and caption, to the client's
    // right and bottom: (242,258).
    EXPECT_EQ(origin, CqdPoint(528 + 14 - 300, 428 + 16 + 14 - 200));
}

TEST_F(ImageStrip, DrawingShowsPicturesCaptionsAndTheSelection) {
    const int32_t a = project.AddShot(256, 256);
    const int32_t b = project.AddShot(256, 256);
    auto strip = MakeStrip();
    strip->AddAllShots();
    // It lies beyond the client's width of 1000, yet its caption appears in the expected calls
    // below: drawing does not skip it.
    strip->MoveThumbnail(b, CqdRect(2000, 14, 2128, 142));  // out of sight
    project.kernel.SelectOnly(a);
    striptest::TextDraw draw;
    strip->DrawScene(draw);
    EXPECT_EQ(draw.GetFont().GetFace(), CqdString("Arial"));
    EXPECT_EQ(draw.GetFont().GetSize(), 10);
    const CqdColor highlight = CtkSystemSettings::GetCurrent().GetColor(CtkSystemColor::Highlight);
    // The caption box starts one pixel under the picture and ends at 142 + 16 + 2 = 160, the same
    // reach that Pick accepts. The highlight fills it for the selected shot, white for the other.
    EXPECT_EQ(draw.Calls("fill"), (std::vector<std::string>{"fill (14,143,142,160) " + recording::Hex(highlight),
                                                            "fill (2000,143,2128,160) #ffffff"}));
    // Each name is centred on the middle of its picture: (14 + 142) / 2 = 78.
    EXPECT_EQ(draw.Calls("text '"), (std::vector<std::string>{"text 'shot1.tif' at (78,143) centre/top",
                                                              "text 'shot2.tif' at (2064,143) centre/top"}));
    EXPECT_EQ(draw.Calls("frame"), (std::vector<std::string>{"frame (14,14,142,142)"}));
    EXPECT_EQ(draw.GetPen(), CqdPen(CqdPen::kSolid, 2, highlight));

    // Captions are smaller below 96 pixels.
    EXPECT_EQ(CqdImageStrip::CaptionPointSize(95), 8);
    EXPECT_EQ(CqdImageStrip::CaptionPointSize(96), 10);
    project.preferences.GetPreferences()->Set2DTextureSize(95);
    // No notifier was published for the new preference, so the strip is told its size directly.
    strip->ChangeThumbnailSize(95);
    strip->DrawScene(draw);
    EXPECT_EQ(draw.GetFont().GetSize(), 8);

    // The background is the preferences' colour, grey without preferences.
    strip->EraseBackground(CqdRect(0, 0, 10, 10));
    // Erasing goes to the strip's own surface and not to the one last handed to DrawScene.
    EXPECT_EQ(draw.Calls("solid").size(), 0u);
    EXPECT_EQ(strip->Draw().Calls("solid").back(), "solid (0,0,10,10) #808080");
    Strip bare(&project.kernel, nullptr);
    bare.EraseBackground(CqdRect(0, 0, 5, 5));
    EXPECT_EQ(bare.Draw().Calls("solid").back(), "solid (0,0,5,5) #808080");
}

TEST_F(ImageStrip, PicturesAreMadeFromTheFirstFrameWhichIsNotLeftLocked) {
    const int32_t a = project.AddShot(300, 150);
    auto strip = MakeStrip();
    strip->AddThumbnail(a);
    const CqdImage* frame = project.Shot(a)->GetImage(-1);
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    // The frame must still be in the cache, or the question about its lock would prove nothing.
    ASSERT_NE(cache.FindHandle(frame), CqdCacheManager::kNoHandle);
    // A lock left behind would hold the frame in the cache long after the small picture is made.
    EXPECT_FALSE(cache.IsLocked(cache.FindHandle(frame)));
    EXPECT_EQ(strip->GetThumbnail(a)->GetImage()->GetType(), ImageTypeRGBA8);
    EXPECT_EQ(strip->GetThumbnail(a)->GetImage()->width, 128);
    EXPECT_EQ(strip->GetThumbnail(a)->GetImage()->height, 64);

    // A shot whose file is gone keeps a thumbnail without picture, which takes no place.
    auto shot = std::make_unique<CqdShot>();
    shot->SetImageSource(CqdString(project.folder.File("missing.tif")), kPlaneSource, 0, 0, 1);
    const int32_t missing = project.kernel.GetDatabase()->AddShot(shot);
    // The file was never written, so no picture can be made. The thumbnail is registered all the
    // same, with an empty rectangle.
    strip->AddThumbnail(missing);
    ASSERT_NE(strip->GetThumbnail(missing), nullptr);
    EXPECT_FALSE(strip->GetThumbnail(missing)->HasImage());
    EXPECT_EQ(RectOf(*strip, missing), CqdRect());
    EXPECT_FALSE(strip->DropThumbnailImage(99));
    // Dropping takes away just the picture; the thumbnail stays known to the strip.
    EXPECT_TRUE(strip->DropThumbnailImage(a));
    EXPECT_FALSE(strip->GetThumbnail(a)->HasImage());
}

}  // namespace
