/*
 * Exercises the project database: how it gives out element ids and unique names, owns what is
 * added, empties itself, keeps one selection list per element type, and round-trips through its
 * binary form. Elements go in through a unique_ptr that a successful add leaves null and a refused
 * add leaves untouched, so the tests check the pointer as well as the returned id. Lookups by -1
 * stand for the smallest id in a registry. The selection tests work on bare ids with no element
 * behind them, while the binary tests share one filled project and compare written bytes to show
 * that nothing changed.
 */
#include "project/CqdDatabase.h"

#include <gtest/gtest.h>

#include <vector>

#include "project/tests/ProjectTestSupport.h"
#include "qdml/CqdmlMesh.h"

namespace {

// Ids as a fresh database gives them out, with the type in the top byte and serials starting at 1.
// The first shot added gets kShotA and the second kShotB, which lets tests use the constants in
// place of returned ids.
constexpr int32_t kShotA = MakeElementId(kShotElement, 1);
constexpr int32_t kShotB = MakeElementId(kShotElement, 2);
constexpr int32_t kStitch = MakeElementId(kStitchElement, 1);

// The iterator is taken by value, so advancing it here leaves the caller's copy alone. The result
// keeps the list's order, which the selection tests rely on to see the newest id first.
std::vector<int32_t> Ids(CqdDequeIterator<int32_t> it) {
    std::vector<int32_t> ids;
    for (; !it.IsDone(); it.Next()) ids.push_back(*it);
    return ids;
}

// The name is set before the shot enters a database, because adding is the step that makes a name
// unique and may change it.
std::unique_ptr<CqdShot> NamedShot(const char* name) {
    auto shot = std::make_unique<CqdShot>();
    shot->SetName(CqdString(name));
    return shot;
}

TEST(ElementIdTest, TypeInTheTopByteSerialBelow) {
    EXPECT_EQ(kShotA, 0x01000001);
    EXPECT_EQ(kStitch, 0x02000001);
    EXPECT_EQ(ElementTypeOf(0x06ABCDEF), 6);
    EXPECT_EQ(ElementSerialOf(0x06ABCDEF), 0xABCDEF);
    // 0x1000005 needs 25 bits; masked to 24 it becomes 5, and with type 1 in the top byte the id
    // is 0x01000005. Without the mask the extra bit would spill into the type byte and could turn
    // one type into another.
    EXPECT_EQ(MakeElementId(kShotElement, 0x1000005), 0x01000005) << "the serial keeps its low 24 bits";
}

TEST(CqdDatabaseTest, FirstIdOfEveryType) {
    CqdDatabase db;
    // Asking for the smallest id in an empty registry gives null, not an error.
    EXPECT_EQ(db.FindShot(-1), nullptr);
    auto shot = std::make_unique<CqdShot>();
    auto stitch = std::make_unique<CqdStitch>();
    auto device = std::make_unique<CqdCameraDevice>();
    auto entity = std::make_unique<CqdEntity>();
    auto locator = std::make_unique<CqdLocator>();
    auto manip = std::make_unique<CqdMonoCalibrationManip>();
    const struct {
        const char* type;
        int32_t id;
        int32_t expected;
    } rows[] = {
        {"shot", db.AddShot(shot), 0x01000001},
        {"stitch", db.AddStitch(stitch), 0x02000001},
        {"camera device", db.AddCameraDevice(device), 0x03000001},
        {"entity", db.AddEntity(entity), 0x04000001},
        {"locator", db.AddLocator(locator), 0x05000001},
        {"manipulator", db.AddMonoCalibrationManip(manip), 0x06000001},
    };
    // Each id is checked twice: as the value returned by the add, and as the id stamped on the
    // element found under it. FindElement has to choose the registry from the type byte alone.
    for (const auto& row : rows) {
        EXPECT_EQ(row.id, row.expected) << row.type;
        const CqdElementNamed* element = db.FindElement(row.id);
        ASSERT_NE(element, nullptr) << row.type;
        EXPECT_EQ(element->GetElementId(), row.id) << row.type;
    }
    EXPECT_EQ(shot, nullptr) << "the database took the shot";
    EXPECT_TRUE(db.IsModified());
}

TEST(CqdDatabaseTest, IdsGivenByTheCallerAndTheSmallestId) {
    CqdDatabase db;
    auto s = NamedShot("S");
    // An id given by the caller also moves the serial counter on: after serial 5 the next
    // automatic id is serial 6, so the two ways of adding do not collide.
    ASSERT_TRUE(db.AddShotWithId(s, 0x01000005));
    auto t = NamedShot("T");
    EXPECT_EQ(db.AddShot(t), 0x01000006);

    auto taken = NamedShot("S");
    // The odd id 77 is there to be preserved. A refused add must neither stamp the new id on the
    // shot nor rename it, although its name is also taken.
    taken->SetElementId(77);
    EXPECT_FALSE(db.AddShotWithId(taken, 0x01000005));
    ASSERT_NE(taken, nullptr) << "a refused shot stays with the caller";
    EXPECT_EQ(taken->GetElementId(), 77);
    EXPECT_EQ(taken->GetName(), "S");
    EXPECT_EQ(db.FindShot(0x01000005)->GetName(), "S");

    // -1 and ids of another type never enter a registry.
    EXPECT_FALSE(db.AddShotWithId(taken, -1));
    // The serial is free but the type byte says stitch, so the shot registry refuses it. The next
    // id has the right type but serial 0, which is refused too: serials start at 1.
    EXPECT_FALSE(db.AddShotWithId(taken, 0x02000009));
    EXPECT_FALSE(db.AddShotWithId(taken, 0x01000000));
    ASSERT_NE(taken, nullptr);

    CqdDatabase other;
    auto a = std::make_unique<CqdShot>(), b = std::make_unique<CqdShot>();
    // The higher id goes in first, so the answer 0x01000002 shows that -1 means the smallest id
    // and not the first one added.
    other.AddShotWithId(a, 0x01000003);
    other.AddShotWithId(b, 0x01000002);
    EXPECT_EQ(other.FindShot(-1)->GetElementId(), 0x01000002);
}

TEST(CqdDatabaseTest, NamesAreMadeUnique) {
    CqdDatabase db;
    std::vector<int32_t> ids;
    // The suffix goes on the name asked for, even if that already ends in one: "Shot (2)" is taken
    // by the second shot, so the third becomes "Shot (2) (2)". An empty name is registered like
    // any other, which makes its second use " (2)" with a leading blank.
    for (const char* name : {"Shot", "Shot", "Shot (2)", "", ""}) {
        auto shot = NamedShot(name);
        ids.push_back(db.AddShot(shot));
    }
    const char* expected[] = {"Shot", "Shot (2)", "Shot (2) (2)", "", " (2)"};
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(db.FindShot(ids[i])->GetName(), expected[i]) << i;

    // Removing returns ownership to the caller and releases the name. The shot keeps its own name
    // while the database is free to give the same one to the next shot.
    std::unique_ptr<CqdShot> removed = db.RemoveShot(ids[0]);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetName(), "Shot");
    auto again = NamedShot("Shot");
    EXPECT_EQ(db.FindShot(db.AddShot(again))->GetName(), "Shot") << "a removed name is free again";
}

TEST(CqdDatabaseTest, EmptyingRestartsEverySerialButTheEntities) {
    CqdDatabase db;
    // A marker's id is a plain serial without a type byte. It still draws on the locators'
    // counter, so the locator added next gets serial 2.
    EXPECT_EQ(db.AddMarker(CqdMarker(1, 2), 4, 0, kShotA), 1);
    auto locator = std::make_unique<CqdLocator>();
    EXPECT_EQ(db.AddLocator(locator), 0x05000002) << "markers and locators share one counter";
    // Three shots and three entities bring both counters to 3. After emptying, the shot serial
    // starts again at 1 while the next entity gets serial 4.
    for (int i = 0; i < 3; ++i) {
        auto shot = std::make_unique<CqdShot>();
        auto entity = std::make_unique<CqdEntity>();
        db.AddShot(shot);
        db.AddEntity(entity);
    }
    // Gives Empty a selection to drop; the adds above have already set the modified flag that it
    // must clear.
    db.SetSelection(kShotA);
    db.Empty();
    EXPECT_FALSE(db.IsModified());
    EXPECT_FALSE(db.HasSelection(kShotElement));
    EXPECT_EQ(db.GetMarkerDatabase().GetCount(), 0);
    EXPECT_EQ(db.FindShot(-1), nullptr);

    auto shot = std::make_unique<CqdShot>();
    auto stitch = std::make_unique<CqdStitch>();
    auto device = std::make_unique<CqdCameraDevice>();
    auto manip = std::make_unique<CqdMonoCalibrationManip>();
    auto entity = std::make_unique<CqdEntity>();
    EXPECT_EQ(db.AddShot(shot), 0x01000001);
    EXPECT_EQ(db.AddStitch(stitch), 0x02000001);
    EXPECT_EQ(db.AddCameraDevice(device), 0x03000001);
    EXPECT_EQ(db.AddMonoCalibrationManip(manip), 0x06000001);
    EXPECT_EQ(db.AddMarker(CqdMarker(), 4, 0, kShotA), 1);
    EXPECT_EQ(db.AddEntity(entity), 0x04000004) << "entity serials go on";
}

TEST(CqdDatabaseTest, AnEntityOutsideTheProjectSurvivesEmptyingUnderANewId) {
    CqdDatabase db;
    auto kept = std::make_unique<CqdEntity>();
    kept->SetName(CqdString("Default material"));
    kept->SetFlag(kEntityBelongsToProject, false);
    // The add takes the unique_ptr, so a raw pointer is kept to recognise the same object
    // afterwards.
    CqdEntity* raw = kept.get();
    const int32_t first = db.AddEntity(kept);
    auto other = std::make_unique<CqdEntity>();
    other->SetName(CqdString("Default material"));
    // Takes entity serial 2 and competes for the same name. The entity that survives therefore
    // moves from serial 1 to serial 3, and must come through without a suffix.
    db.AddEntity(other);

    db.Empty();
    CqdMapIterator<CqdEntity*> it = db.GetEntityIterator();
    ASSERT_EQ(it.GetCount(), 1);
    EXPECT_EQ(it.GetValue(), raw);
    EXPECT_NE(raw->GetElementId(), first);
    EXPECT_EQ(raw->GetElementId(), 0x04000003);
    EXPECT_EQ(raw->GetName(), "Default material") << "it keeps its own name";
    // The database still owns it: destroying the database frees it (the leak check sees to it).
}

TEST(CqdDatabaseTest, SerialsThatWouldWrapRefuseTheAdd) {
    CqdDatabase db;
    auto last = NamedShot("Last");
    // Occupies the highest serial a shot can have, so the counter has no valid next value. The
    // following add must return -1 and keep its hands off the caller's shot, rather than wrap
    // round to a serial in use.
    ASSERT_TRUE(db.AddShotWithId(last, MakeElementId(kShotElement, kMaxElementSerial)));
    auto shot = NamedShot("Next");
    EXPECT_EQ(db.AddShot(shot), -1);
    ASSERT_NE(shot, nullptr) << "a refused shot stays with the caller";
    EXPECT_EQ(db.GetShotIterator().GetCount(), 1);
    EXPECT_EQ(db.FindShot(MakeElementId(kShotElement, kMaxElementSerial))->GetName(), "Last");

    CqdMarker marker;
    // Markers have the same limit on their plain serials, and a refused marker must leave the
    // count at 1.
    ASSERT_TRUE(db.AddMarkerWithId(marker, 4, 0, kShotA, kMaxElementSerial));
    EXPECT_EQ(db.AddMarker(marker, 4, 0, kShotA), -1);
    EXPECT_EQ(db.GetMarkerDatabase().GetCount(), 1);
}

TEST(CqdDatabaseTest, RemovingHandsTheElementBackAndDropsItFromTheSelection) {
    CqdDatabase db;
    auto a = NamedShot("A"), b = NamedShot("B");
    db.AddShot(a);
    db.AddShot(b);
    db.AddToSelection(kShotA);
    db.AddToSelection(kShotB);
    ASSERT_NE(db.FindShot(kShotA), nullptr);  // the lookup cache now holds A
    std::unique_ptr<CqdShot> removed = db.RemoveShot(kShotA);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetName(), "A");
    EXPECT_EQ(db.FindShot(kShotA), nullptr) << "the cache forgot the removed entry";
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), std::vector<int32_t>{kShotB});

    // The adds and the removal above set the flag, so it is cleared here to show that removing an
    // absent shot leaves it clear.
    db.SetModified(false);
    EXPECT_EQ(db.RemoveShot(kShotA), nullptr);
    EXPECT_FALSE(db.IsModified()) << "nothing was removed: there is no change to save";
}

TEST(CqdDatabaseTest, FrameRange) {
    // Two different frames are put in ascending order and the current frame becomes 0. Two equal
    // frames are no range: 7,7 gives the range 0,0 and the current frame 7.
    const struct {
        int32_t a, b, first, last, current;
    } rows[] = {{10, 3, 3, 10, 0}, {3, 10, 3, 10, 0}, {7, 7, 0, 0, 7}};
    for (const auto& row : rows) {
        CqdDatabase db;
        db.SetFrameRange(row.a, row.b);
        int32_t first = -1, last = -1;
        db.GetFrameRange(first, last);
        EXPECT_EQ(first, row.first) << row.a << "," << row.b;
        EXPECT_EQ(last, row.last) << row.a << "," << row.b;
        EXPECT_EQ(db.GetFrameRange(), std::make_pair(row.first, row.last));
        EXPECT_EQ(db.GetCurrentFrame(), row.current);
    }
}

TEST(CqdDatabaseTest, MeshesComeFromTheFactory) {
    CqdDatabase without;
    EXPECT_FALSE(without.HasMeshFactory());
    const CqdmlMesh element;
    int32_t offsetSeen = -1;
    // The factory captures offsetSeen by reference, so it must not stay installed beyond this
    // test.
    CqdSetDefaultMeshFactory([&](const CqdmlMesh&, int32_t offset, std::string&) {
        offsetSeen = offset;
        return std::make_unique<CqdEntity>();
    });
    // The order matters: a database takes the default factory when it is constructed. This one is
    // built while the factory is set and keeps it after the default is cleared; the one built
    // earlier never gets it, and its CreateMesh returns null.
    CqdDatabase with;
    CqdSetDefaultMeshFactory(nullptr);
    ASSERT_TRUE(with.HasMeshFactory());
    EXPECT_NE(with.CreateMesh(element, 12), nullptr);
    EXPECT_EQ(offsetSeen, 12);
    EXPECT_EQ(without.CreateMesh(element, 12), nullptr);
}

// ---- selections ----

TEST(CqdDatabaseSelectionTest, AddingPutsNewestFirstWithoutDuplicateTest) {
    CqdDatabase db;
    EXPECT_FALSE(db.IsModified());
    db.AddToSelection(kShotA);
    db.AddToSelection(kShotB);
    EXPECT_EQ(Ids(db.GetCurrentSelection()), (std::vector<int32_t>{kShotB, kShotA}));
    EXPECT_FALSE(db.IsModified()) << "a selection is not saved: choosing shots is no change to save";
    EXPECT_EQ(db.GetSelectionType(), kShotElement);

    // Adding does not look for duplicates, so the list holds B twice. Removing takes out one
    // occurrence, and B is still selected afterwards.
    db.AddToSelection(kShotB);
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), (std::vector<int32_t>{kShotB, kShotB, kShotA}));
    db.RemoveFromSelection(kShotB);
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), (std::vector<int32_t>{kShotB, kShotA}));
}

TEST(CqdDatabaseSelectionTest, EachTypeKeepsItsOwnList) {
    CqdDatabase db;
    db.AddToSelection(kShotA);
    // Changes the current type to stitch without touching the shot list. That is why the shot
    // still counts as selected but is not in the current selection.
    db.SetSelection(kStitch);
    EXPECT_EQ(db.GetSelectionType(), kStitchElement);
    EXPECT_TRUE(db.IsCurrentSelectionType(kStitchElement));
    EXPECT_EQ(Ids(db.GetSelection(kShotElement)), std::vector<int32_t>{kShotA});
    EXPECT_TRUE(db.IsSelected(kShotA));
    EXPECT_FALSE(db.IsInCurrentSelection(kShotA));
    EXPECT_TRUE(db.IsInCurrentSelection(kStitch));

    // Replaces the list of the id's own type: A is dropped from the shots, while the stitch stays
    // selected in its list.
    db.SetSelection(kShotB);
    EXPECT_EQ(Ids(db.GetCurrentSelection()), std::vector<int32_t>{kShotB}) << "the whole selection of its type";

    db.RemoveFromSelection(kStitch);
    EXPECT_EQ(db.GetSelectionType(), kShotElement) << "removing keeps the current type";
    EXPECT_FALSE(db.HasSelection(kStitchElement));
    EXPECT_TRUE(Ids(db.GetSelection(kEntityElement)).empty());
}

TEST(CqdDatabaseSelectionTest, ToggleAndClear) {
    CqdDatabase db;
    db.ToggleSelection(kShotA);
    EXPECT_TRUE(db.IsSelected(kShotA));
    // Toggling the last id off empties the list but leaves shots as the current type; clearing the
    // current type is what resets it to none.
    db.ToggleSelection(kShotA);
    EXPECT_FALSE(db.IsSelected(kShotA));
    EXPECT_EQ(db.GetSelectionType(), kShotElement);

    db.AddToSelection(kShotA);
    db.AddToSelection(kStitch);
    db.ClearSelection(kShotElement);
    EXPECT_EQ(db.GetSelectionType(), kStitchElement) << "clearing another type keeps the current one";
    EXPECT_FALSE(db.HasSelection(kShotElement));
    db.ClearSelection(kStitchElement);
    EXPECT_EQ(db.GetSelectionType(), kNoElementType);

    db.AddToSelection(kShotA);
    db.SetModified(false);
    db.ClearAllSelections();
    EXPECT_FALSE(db.IsModified());
    EXPECT_FALSE(db.HasSelection(kShotElement));
    EXPECT_EQ(db.GetSelectionType(), kNoElementType);
}

// ---- binary form ----

// A project of two devices, three shots (two in a stitch with links), markers, a selection and a
// manipulator; no locator, which has no binary form. Element names are not part of the form.
void Fill(CqdDatabase& db) {
    for (int i = 0; i < 2; ++i) {
        auto device = std::make_unique<CqdCameraDevice>();
        device->SetFieldOfView(1, 40 + i);
        db.AddCameraDevice(device);
    }
    std::vector<CqdShot*> shots;
    for (const char* name : {"One", "Two", "Three"}) {
        auto shot = NamedShot(name);
        shot->GetCamera().Set(0, CqdCameraParameters());
        shot->SetStitchIndex(1);
        // The raw pointer has to be taken before AddShot, which leaves the unique_ptr null. It
        // stays valid because the database owns the shot from then on.
        shots.push_back(shot.get());
        db.AddShot(shot);
    }
    auto stitch = std::make_unique<CqdStitch>();
    stitch->AddShot(shots[0]);
    stitch->AddShot(shots[1]);
    // Links are directed, so a matched pair needs a flag each way.
    stitch->SetLink(shots[0]->GetElementId(), shots[1]->GetElementId(), true);
    stitch->SetLink(shots[1]->GetElementId(), shots[0]->GetElementId(), true);
    stitch->GetFocal() = 900;
    db.AddStitch(stitch);
    // Spreads five markers over the shots as 0, 1, 2, 0, 1, so the first two shots have two
    // markers and the third has one.
    for (int i = 0; i < 5; ++i) db.AddMarker(CqdMarker(i, 2 * i), 4, 0, shots[i % 3]->GetElementId());
    db.GetMarkerDatabase().Sort();
    db.SetSelection(shots[2]->GetElementId());
    db.SetFrameRange(2, 9);
    // Six arbitrary ids that name no locator in this database; the manipulator just carries them
    // along.
    const int32_t locators[6] = {1, 2, 3, 4, 5, 6};
    auto manip = std::make_unique<CqdMonoCalibrationManip>(locators);
    db.AddMonoCalibrationManip(manip);
    db.GetRenderParams().outputWidth = 1234;
}

TEST(CqdDatabaseBinaryTest, RoundTrip) {
    CqdDatabase source;
    Fill(source);
    const std::string bytes = WrittenBytes(source);
    ASSERT_FALSE(bytes.empty());

    CqdDatabase copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    // Writing the copy again compares the whole state in one step; the checks below cover what
    // equal bytes would not show, such as pointers into the wrong database.
    EXPECT_EQ(WrittenBytes(copy), bytes);
    CqdStitch* stitch = copy.FindStitch(-1);
    ASSERT_NE(stitch, nullptr);
    EXPECT_EQ(stitch->GetShotCount(), 2);
    EXPECT_EQ(stitch->GetMembers().begin()->second, copy.FindShot(0x01000001)) << "members are the copy's shots";
    EXPECT_TRUE(stitch->IsLinked(0x01000002, 0x01000001));
    EXPECT_NE(copy.FindShot(0x01000003), nullptr);
    EXPECT_EQ(copy.GetRenderParams().outputWidth, 1234);
    EXPECT_TRUE(copy.IsSelected(0x01000003));
    auto next = std::make_unique<CqdShot>();
    // The reader has to move the serial counter past the ids it read: shots 1 to 3 came in, so the
    // next is 4.
    EXPECT_EQ(copy.AddShot(next), 0x01000004);
}

TEST(CqdDatabaseBinaryTest, ReadTakesAWholeRecordOrNothing) {
    CqdDatabase source;
    Fill(source);
    const std::string bytes = WrittenBytes(source);

    CqdDatabase target;
    auto own = NamedShot("Own");
    // Serial 0x10 lies clear of the source's shots 1 to 3, so the later full read can merge both
    // projects without a clash.
    target.AddShotWithId(own, 0x01000010);
    const std::string before = WrittenBytes(target);
    // Tries prefixes of 0, 5, 10 and so on bytes, each shorter than the whole record. The bytes
    // are compared after each one, so a partly applied read is caught at the cut that caused it.
    for (size_t cut = 0; cut < bytes.size(); cut += 5) {
        ASSERT_FALSE(ReadFromBytes(target, bytes.substr(0, cut))) << cut;
        ASSERT_EQ(WrittenBytes(target), before) << "changed by " << cut << " bytes";
    }
    ASSERT_TRUE(ReadFromBytes(target, bytes)) << "every id is free";
    EXPECT_EQ(target.FindShot(0x01000010)->GetName(), "Own");
    EXPECT_NE(target.FindShot(0x01000001), nullptr);

    const std::string after = WrittenBytes(target);
    EXPECT_FALSE(ReadFromBytes(target, bytes)) << "its ids are taken now";
    EXPECT_EQ(WrittenBytes(target), after);
}

TEST(CqdDatabaseBinaryTest, ALocatorCannotBeWritten) {
    CqdDatabase db;
    auto locator = std::make_unique<CqdLocator>();
    db.AddLocator(locator);
    // Starts as true so that the false below has to come from the failed write.
    bool written = true;
    WrittenBytes(db, &written);
    EXPECT_FALSE(written);
}

}  // namespace
