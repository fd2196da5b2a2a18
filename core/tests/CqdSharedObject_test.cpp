/*
 * Checks the reference count that CqdSharedObject gives its subclasses: a new object starts at
 * zero, the release that leaves no holder destroys it, and copying carries no count along. A small
 * subclass bumps an int of the test in its destructor, so destruction can still be seen when the
 * object is gone.
 */
#include "core/CqdSharedObject.h"

#include <gtest/gtest.h>

#include "core/CqdElement.h"

namespace {

class Counted : public CqdSharedObject {
public:
    explicit Counted(int& destroyed) : m_destroyed(&destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(CqdSharedObjectTest, TheLastReleaseDestroys) {
    int destroyed = 0;
    auto* object = new Counted(destroyed);
    EXPECT_EQ(object->GetRefCount(), 0);
    object->AddRef();
    object->AddRef();
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(CqdSharedObjectTest, ReleasingAnObjectNobodyAddedDestroysIt) {
    int destroyed = 0;
    // The count is already 0 here, yet the release returns 0 and destroys instead of going to -1.
    EXPECT_EQ((new Counted(destroyed))->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(CqdSharedObjectTest, CopiesAndAssignmentsDoNotCopyTheCount) {
    int destroyed = 0;
    Counted source(destroyed);
    for (int i = 0; i < 3; ++i) source.AddRef();
    Counted copy(source);
    EXPECT_EQ(copy.GetRefCount(), 0);

    Counted target(destroyed);
    target.AddRef();
    // Assignment leaves both counts alone: target keeps its 1 and source its 3.
    target = source;
    EXPECT_EQ(target.GetRefCount(), 1);
    EXPECT_EQ(source.GetRefCount(), 3);
}

TEST(CqdElementNamedTest, NameStartsEmptyAndIsSetAsGiven) {
    CqdElementNamed element;
    EXPECT_TRUE(element.GetName().IsEmpty());
    element.SetName(CqdString("Shot (2)"));
    EXPECT_EQ(element.GetName(), "Shot (2)");
    element.SetElementId(0x01000001);
    EXPECT_EQ(element.GetElementId(), 0x01000001);
}

}  // namespace
