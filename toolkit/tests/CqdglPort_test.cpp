// The port's attach and detach over context classes and share groups, on a fake window system:
// who gets which context, who shares lists, and when contexts, classes and groups go.
#include "toolkit/CqdglPort.h"

#include <gtest/gtest.h>

#include "image/CqdImage.h"
#include "toolkit/CqdglContext.h"
#include "toolkit/tests/FakeGL.h"

namespace {

// A port that takes its default format from the fake platform and tells which fake context and
// share group it holds, so that tests can compare ports by number.
class Port : public CqdglPort {
public:
    Port(FakePlatform& platform, CqdglRegistry& registry) : CqdglPort(platform, &registry), m_platform(platform) {}
    int ChooseDefaultPixelFormat(CqdglSurface& surface) override {
        return m_platform.ChoosePixelFormat(surface, CqxPixelFormatDescriptor::Default());
    }
    // A detached port has no context; a null handle then goes to IdOf, and no call is made through
    // a null pointer.
    int ContextId() const { return FakePlatform::IdOf(GetGLContext() ? GetGLContext()->GetNative() : nullptr); }
    int ShareGroup() const {
        return FakePlatform::ShareGroupOf(GetGLContext() ? GetGLContext()->GetNative() : nullptr);
    }

private:
    FakePlatform& m_platform;
};

// Members are destroyed in reverse order: the ports go first, while the surfaces, the registry and
// the platform they were given still exist. Tests that end with a port attached depend on this
// order.
class CqdglPortTest : public ::testing::Test {
protected:
    FakePlatform platform;
    CqdglRegistry registry;
    FakePlatform::Surface s1, s2, s3;
    Port a{platform, registry}, b{platform, registry}, c{platform, registry};
};

TEST_F(CqdglPortTest, EveryWindowOfTheDefaultClassHasAContextAndAListSpaceOfItsOwn) {
    ASSERT_TRUE(a.Attach(&s1, nullptr));
    ASSERT_TRUE(b.Attach(&s2, nullptr));
    EXPECT_TRUE(a.IsValid());
    EXPECT_NE(a.ContextId(), b.ContextId());
    EXPECT_NE(a.ShareGroup(), b.ShareGroup());
    EXPECT_NE(a.GetGLListSpace(), b.GetGLListSpace());
    EXPECT_EQ(s1.format, 1) << "the default format";
    EXPECT_TRUE(a.GetGLContext()->IsDoubleBuffered());

    // Detaching destroys the context that a held alone, so b's is the one left alive.
    a.Detach();
    EXPECT_EQ(platform.alive, std::set<int>{b.ContextId()});
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(a.GetContext(), nullptr);
    EXPECT_TRUE(a.Attach(&s1, nullptr)) << "a detached port attaches again";
}

TEST_F(CqdglPortTest, AnAttachedPortRefusesASecondAttachAndChangesNothing) {
    ASSERT_TRUE(a.Attach(&s1, nullptr));
    const int context = a.ContextId();
    EXPECT_FALSE(a.Attach(&s2, nullptr));
    EXPECT_EQ(a.GetSurface(), &s1);
    EXPECT_EQ(a.ContextId(), context);
    // Format 0 shows that s2 was not given one: the refusal comes before any work on the new
    // window.
    EXPECT_EQ(s2.format, 0);
}

TEST_F(CqdglPortTest, AFailedAttachLeavesThePortDetached) {
    platform.formatsAvailable = false;
    EXPECT_FALSE(a.Attach(&s1, nullptr));
    EXPECT_EQ(a.GetSurface(), nullptr);
    platform.formatsAvailable = true;
    // Formats are available again, so this second attempt gets past the choice of a format and
    // fails at making the context.
    platform.contextsWork = false;
    EXPECT_FALSE(a.Attach(&s1, nullptr));
    EXPECT_EQ(a.GetContext(), nullptr);
    EXPECT_TRUE(platform.alive.empty());
}

TEST_F(CqdglPortTest, ASingleBufferedFormatEndsEveryFrameWithAFlush) {
    CqxPixelFormatDescriptor single = CqxPixelFormatDescriptor::Default();
    // Clearing this flag is the one difference from the default descriptor, which b uses below
    // through the default class.
    single.flags &= ~CqxPixelFormatDescriptor::kDoubleBuffer;
    ContextClassAttributes attributes;
    attributes.descriptor = &single;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("single"), attributes));
    ASSERT_TRUE(a.Attach(&s1, "single"));
    ASSERT_TRUE(b.Attach(&s2, nullptr));
    // With a single buffer there is nothing to swap, so the frame ends in a flush and the swap
    // count stays 0. The double buffered b swaps instead.
    EXPECT_TRUE(a.SwapBuffers());
    EXPECT_EQ(platform.flushes, 1);
    EXPECT_EQ(platform.swaps, 0);
    EXPECT_TRUE(b.SwapBuffers());
    EXPECT_EQ(platform.swaps, 1);
}

TEST_F(CqdglPortTest, ASharedClassGivesEveryWindowTheSameContextUntilTheLastDetach) {
    ContextClassAttributes attributes;
    attributes.shared = true;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("views"), attributes));
    ASSERT_TRUE(a.Attach(&s1, "views"));
    ASSERT_TRUE(b.Attach(&s2, "views"));
    EXPECT_EQ(a.GetGLContext(), b.GetGLContext());
    // One context serves both windows, so the second window must get the format that was chosen
    // for the first.
    EXPECT_EQ(s2.format, s1.format);
    EXPECT_EQ(platform.chosen, 1) << "the class keeps its format";

    a.Detach();
    EXPECT_EQ(platform.alive.size(), 1u);
    b.Detach();
    EXPECT_TRUE(platform.alive.empty());
    // The class itself stays registered; it just has no context left.
    EXPECT_TRUE(registry.FindContextClass(CqdString("views"))->contexts.empty());
}

TEST_F(CqdglPortTest, AClassThatKeepsItsContextOutlivesItsWindows) {
    ContextClassAttributes attributes;
    attributes.shared = true;
    attributes.keepContext = true;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("kept"), attributes));
    ASSERT_TRUE(a.Attach(&s1, "kept"));
    const int context = a.ContextId();
    a.Detach();
    EXPECT_EQ(platform.alive, std::set<int>{context});
    ASSERT_TRUE(b.Attach(&s2, "kept"));
    EXPECT_EQ(b.ContextId(), context);
    // The result tells that the name was known, not that the class is gone.
    EXPECT_TRUE(registry.UnregisterContextClass(CqdString("kept")));
    EXPECT_NE(registry.FindContextClass(CqdString("kept")), nullptr) << "a keeping class stays";
}

TEST_F(CqdglPortTest, AReuseOnAWindowOfAnotherFormatFails) {
    ContextClassAttributes attributes;
    attributes.shared = true;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("views"), attributes));
    ASSERT_TRUE(a.Attach(&s1, "views"));
    // Stands for a window that already carries a format other than the one the class chose for s1.
    s2.format = 2;
    EXPECT_FALSE(b.Attach(&s2, "views"));
    EXPECT_EQ(b.GetContext(), nullptr);
    // The refused attach must not keep a reference to the shared context, or the context would
    // outlive a's Detach.
    EXPECT_EQ(a.GetGLContext()->GetRefCount(), 1);
}

TEST_F(CqdglPortTest, AShareGroupSharesListsAndRemovesItselfWithItsLastContext) {
    ContextClassAttributes attributes;
    attributes.shareGroupName = "scene";
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("grouped"), attributes));
    ASSERT_TRUE(a.Attach(&s1, "grouped"));
    ASSERT_TRUE(b.Attach(&s2, "grouped"));
    // Two contexts, but one list space, so lists made through one port can be used through the
    // other. The test does not call CreateShareGroup itself; the group exists by the time both
    // ports are attached.
    EXPECT_NE(a.ContextId(), b.ContextId());
    EXPECT_EQ(a.ShareGroup(), b.ShareGroup());
    EXPECT_EQ(a.GetGLListSpace(), b.GetGLListSpace());
    EXPECT_EQ(a.GetShareGroupName(), "scene");
    ASSERT_NE(registry.FindShareGroup(CqdString("scene")), nullptr);
    EXPECT_EQ(registry.FindShareGroup(CqdString("scene"))->contexts.size(), 2u);

    a.Detach();
    ASSERT_NE(registry.FindShareGroup(CqdString("scene")), nullptr);
    b.Detach();
    EXPECT_EQ(registry.FindShareGroup(CqdString("scene")), nullptr);
}

TEST_F(CqdglPortTest, AShareGroupRefusesAClassOfAnotherFormat) {
    CqxPixelFormatDescriptor single = CqxPixelFormatDescriptor::Default();
    single.flags &= ~CqxPixelFormatDescriptor::kDoubleBuffer;
    ContextClassAttributes doubled;
    doubled.shareGroupName = "scene";
    // Copied before the descriptor is set, so both classes name the same group and differ in their
    // format alone.
    ContextClassAttributes singled = doubled;
    singled.descriptor = &single;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("double"), doubled));
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("single"), singled));
    ASSERT_TRUE(a.Attach(&s1, "double"));
    // The group already holds a's double buffered context. The refusal comes after the format is
    // set on s2, so a failed attach can leave its mark on the window though not on the port.
    EXPECT_FALSE(b.Attach(&s2, "single"));
    EXPECT_EQ(s2.format, 2) << "the window already carries its format";
    EXPECT_EQ(b.GetContext(), nullptr);
}

TEST_F(CqdglPortTest, RegistryNamesMustBeGivenAndKnown) {
    EXPECT_FALSE(registry.RegisterContextClass(CqdString(), ContextClassAttributes()));
    EXPECT_FALSE(registry.CreateShareGroup(CqdString()));
    EXPECT_FALSE(registry.UnregisterContextClass(CqdString("unknown")));
    EXPECT_FALSE(registry.RemoveShareGroup(CqdString("unknown")));
    // Creating a known group succeeds but is not counted: after two creations one removal is
    // enough. Context classes do count, as the next test shows.
    EXPECT_TRUE(registry.CreateShareGroup(CqdString("g")));
    EXPECT_TRUE(registry.CreateShareGroup(CqdString("g")));
    EXPECT_TRUE(registry.RemoveShareGroup(CqdString("g")));
    EXPECT_FALSE(registry.RemoveShareGroup(CqdString("g")));
}

TEST_F(CqdglPortTest, AClassRegisteredTwiceNeedsTwoUnregistrations) {
    ContextClassAttributes attributes;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("c"), attributes));
    // The second registration adds to the count, but its attributes are ignored and shared stays
    // false.
    attributes.shared = true;
    ASSERT_TRUE(registry.RegisterContextClass(CqdString("c"), attributes));
    EXPECT_FALSE(registry.FindContextClass(CqdString("c"))->shared) << "the first registration holds";
    EXPECT_TRUE(registry.UnregisterContextClass(CqdString("c")));
    EXPECT_NE(registry.FindContextClass(CqdString("c")), nullptr);
    EXPECT_TRUE(registry.UnregisterContextClass(CqdString("c")));
    EXPECT_EQ(registry.FindContextClass(CqdString("c")), nullptr);
}

TEST_F(CqdglPortTest, MakeCurrentSkipsThePlatformWhenTheContextIsCurrentOnTheWindow) {
    ASSERT_TRUE(a.Attach(&s1, nullptr));
    ASSERT_TRUE(a.MakeCurrent());
    // Taken after the first MakeCurrent, so an unchanged number shows that the second was answered
    // without the platform.
    const int calls = platform.makeCurrentCalls;
    EXPECT_TRUE(a.IsCurrent());
    EXPECT_TRUE(a.MakeCurrent());
    EXPECT_EQ(platform.makeCurrentCalls, calls);
    ASSERT_TRUE(b.Attach(&s2, nullptr));
    EXPECT_TRUE(b.MakeCurrent());
    EXPECT_FALSE(a.IsCurrent());
}

TEST_F(CqdglPortTest, APortWithoutContextAnswersNothing) {
    EXPECT_FALSE(a.MakeCurrent());
    EXPECT_FALSE(a.SwapBuffers());
    EXPECT_EQ(a.CreateBitmapFont(12, "Arial"), 0u);
    EXPECT_EQ(a.CreateGLIcon(1, 16, 16), 0);
    EXPECT_EQ(a.GetTexture(1), 0u);
    EXPECT_FALSE(a.ReleaseTexture(1));
    // Detach on a port that was never attached must simply return.
    a.Detach();
}

TEST_F(CqdglPortTest, TheLastContextOfAListSpaceTakesItsTexturesAlong) {
    ASSERT_TRUE(a.Attach(&s1, nullptr));
    ASSERT_TRUE(b.Attach(&s2, nullptr));
    CqdImageRGB8 image(4, 4, true);
    const std::uint32_t key = 42;
    // Both ports use key 42, but in separate list spaces, so these are two textures. a's Detach
    // ends the last context of its own space and must leave the texture in b's alone.
    ASSERT_NE(a.LoadTexture(key, image), 0u);
    ASSERT_NE(b.LoadTexture(key, image), 0u);
    a.Detach();
    EXPECT_NE(b.GetTexture(key), 0u);
    EXPECT_TRUE(b.ReleaseTexture(key));
}

}  // namespace
