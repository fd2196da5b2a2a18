/*
 * Exercises a store that keeps markers under four integer keys (set, frame, shot and marker id, in
 * that order) and walks them with three keys fixed and one free. Small tests pin exact results for
 * capacity steps, cursor bounds, range removals and duplicates. The differential tests run the
 * same operations on the database and on a plain Model, and ExpectSame then compares the two by
 * storage position and through cursors in the four key orders. The binary tests write a database
 * to memory, read it back, and cut or patch the bytes to see which records Read refuses.
 */
#include "project/CqdMarkerDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Keys = std::array<int32_t, 4>;

// The tests use x as a tag: it tells which marker came back, even where two markers share the same
// keys.
CqdMarker MarkerAt(double x, double y = 0) { return CqdMarker(x, y); }

// Takes the cursor by value, so walking it to its end leaves the caller's cursor where it was. The
// second argument picks which of the four keys to collect, normally the free one.
std::vector<int32_t> WalkIds(CqdMarkerCursor cursor, int key) {
    std::vector<int32_t> ids;
    for (; cursor.IsValid(); cursor.Next()) ids.push_back(cursor.GetKey(key));
    return ids;
}

TEST(CqdMarkerDatabaseTest, StorageGrowsAndShrinksInSteps) {
    CqdMarkerDatabase db;
    EXPECT_EQ(db.GetCapacity(), 300);
    // The temporary Keys array lives until the end of the full expression, so the pointer from
    // data() stays valid for the whole call but no longer.
    for (int32_t id = 1; id <= 300; ++id) ASSERT_TRUE(db.Add(MarkerAt(id), Keys{4, 0, 7, id}.data()));
    EXPECT_EQ(db.GetCapacity(), 300);
    ASSERT_TRUE(db.Add(MarkerAt(301), Keys{4, 0, 7, 301}.data()));
    EXPECT_EQ(db.GetCapacity(), 500) << "the 301st add grows by one step";

    // Starts at the last id added and is captured by reference, so each removeDownTo call carries
    // on where the previous one stopped. Ids run from 1 without gaps, so the id removed next
    // equals the current count.
    int32_t next = 301;
    auto removeDownTo = [&](int32_t count) {
        while (db.GetCount() > count) ASSERT_TRUE(db.Remove(Keys{4, 0, 7, next--}.data()));
    };
    // Two different edges are pinned. Capacity 500 holds at 250 values, half full, and drops to
    // 300 at 249. Capacity 300 still holds at 101, though that is well under half, because 101
    // values would not fit in 100; it drops at exactly 100.
    removeDownTo(250);
    EXPECT_EQ(db.GetCapacity(), 500);
    removeDownTo(249);
    EXPECT_EQ(db.GetCapacity(), 300);
    removeDownTo(101);
    EXPECT_EQ(db.GetCapacity(), 300);
    removeDownTo(100);
    EXPECT_EQ(db.GetCapacity(), 100);
    EXPECT_EQ(WalkIds(db.GetCursor(4, 0, 7, 0), 3).size(), 100u);
}

// Markers 7, 3, 5 and 9 of one shot, marker 9 also on shots 1 and 3, and one of another set.
class MarkerWalks : public testing::Test {
protected:
    void SetUp() override {
        // The ids go in out of order, so a rising walk shows that the database sorts them. Marker
        // 9 also exists under other keys with x 19, 39 and 109, which tells those copies apart.
        for (int32_t id : {7, 3, 5, 9}) db.Add(MarkerAt(id), Keys{4, 0, 2, id}.data());
        db.Add(MarkerAt(19), Keys{4, 0, 1, 9}.data());
        db.Add(MarkerAt(39), Keys{4, 0, 3, 9}.data());
        db.Add(MarkerAt(109), Keys{0, 0, 3, 9}.data());
    }
    CqdMarkerDatabase db;
};

TEST_F(MarkerWalks, CursorsWalkTheFreeKeyInOrderFromTheGivenValue) {
    EXPECT_EQ(WalkIds(db.GetCursor(4, 0, 2, 0), 3), (std::vector<int32_t>{3, 5, 7, 9}));
    // The value in the free position is an inclusive lower bound and need not exist: starting from
    // 4 lands on 5.
    EXPECT_EQ(WalkIds(db.GetCursor(4, 0, 2, 4), 3), (std::vector<int32_t>{5, 7, 9}));
    // In the FreeN calls the arguments keep their key positions, so here the third one, 0, is the
    // lower bound for the shot and 9 is a fixed marker id.
    EXPECT_EQ(WalkIds(db.GetCursorFree2(4, 0, 0, 9), 2), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(WalkIds(db.GetCursorFree0(INT_MIN, 0, 3, 9), 0), (std::vector<int32_t>{0, 4}));
    // Marker 3 of shot 2 exists only on frame 0, which lies below the bound of 1, so nothing is
    // left to walk.
    EXPECT_TRUE(WalkIds(db.GetCursorFree1(4, 1, 2, 3), 1).empty());
    // Marker 9 of shot 3 comes next in this order, so the cursor has to stop when a fixed key
    // changes and not just when the values run out.
    CqdMarkerCursor past = db.GetCursor(4, 0, 2, 10);
    EXPECT_FALSE(past.IsValid()) << "past the last value";
    EXPECT_EQ(past.GetValue(), CqdMarker()) << "an invalid cursor reads as a default marker";
    EXPECT_EQ(past.GetKey(3), 0);
    CqdMarkerCursor cursor = db.GetCursor(4, 0, 2, 5);
    ASSERT_TRUE(cursor.IsValid());
    EXPECT_EQ(cursor.GetValue().x, 5);
    EXPECT_EQ(cursor.GetKey(2), 2);
    EXPECT_EQ(cursor.GetKey(4), 0) << "a key outside the dimensions";
}

TEST_F(MarkerWalks, InsertSetRemoveAndLocate) {
    // Insert refuses keys that are already taken and leaves the old value, so x stays 7; Set on
    // the same keys overwrites it with 70.
    EXPECT_FALSE(db.Insert(MarkerAt(-1), Keys{4, 0, 2, 7}.data()));
    EXPECT_EQ(db.FindValue(Keys{4, 0, 2, 7}.data())->x, 7);
    EXPECT_TRUE(db.Set(MarkerAt(70), Keys{4, 0, 2, 7}.data()));
    EXPECT_EQ(db.FindValue(Keys{4, 0, 2, 7}.data())->x, 70);
    EXPECT_EQ(db.FindValue(Keys{4, 0, 2, 8}.data()), nullptr) << "absent keys find nothing";
    EXPECT_FALSE(db.ContainsKeys(Keys{4, 0, 2, 8}.data()));

    const int32_t count = db.GetCount();
    // Marker 6 does not exist yet, so Locate adds it and hands back the slot to fill in. That is
    // why the count rises by one without any Add.
    CqdMarker* slot = db.Locate(Keys{4, 0, 2, 6}.data());
    ASSERT_NE(slot, nullptr);
    *slot = MarkerAt(6);
    EXPECT_EQ(db.GetCount(), count + 1);
    EXPECT_EQ(WalkIds(db.GetCursor(4, 0, 2, 0), 3), (std::vector<int32_t>{3, 5, 6, 7, 9}));
    // The added marker must turn up whichever key is left free, not only in the order by marker
    // id.
    EXPECT_EQ(WalkIds(db.GetCursorFree2(4, 0, 0, 6), 2), (std::vector<int32_t>{2}));
    EXPECT_EQ(WalkIds(db.GetCursorFree1(4, 0, 2, 6), 1), (std::vector<int32_t>{0}));
    EXPECT_EQ(WalkIds(db.GetCursorFree0(0, 0, 2, 6), 0), (std::vector<int32_t>{4}));

    EXPECT_TRUE(db.Remove(Keys{4, 0, 2, 6}.data()));
    EXPECT_FALSE(db.Remove(Keys{4, 0, 2, 6}.data()));
}

TEST_F(MarkerWalks, RangeRemovalsTouchOnlyTheirShotAndFrame) {
    for (int32_t id = 10; id <= 22; ++id) db.Add(MarkerAt(id), Keys{4, 0, 2, id}.data());
    // Both ends are inclusive: ids 10 to 20 make 11 removals out of the 13 just added, leaving 21
    // and 22.
    EXPECT_EQ(db.RemoveRange(3, Keys{4, 0, 2, 10}.data(), 20), 11);
    EXPECT_EQ(WalkIds(db.GetCursor(4, 0, 2, 0), 3), (std::vector<int32_t>{3, 5, 7, 9, 21, 22}));
    // The free key is again a lower bound; from 0 it takes in all six markers left on the shot: 3,
    // 5, 7, 9, 21 and 22.
    EXPECT_EQ(db.RemoveAll(3, Keys{4, 0, 2, 0}.data()), 6);
    EXPECT_TRUE(WalkIds(db.GetCursor(4, 0, 2, 0), 3).empty());
    EXPECT_EQ(WalkIds(db.GetCursorFree2(4, 0, 0, 9), 2), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(db.RemoveAll(7, Keys{4, 0, 2, 0}.data()), 0) << "no such key";
}

TEST(CqdMarkerDatabaseTest, ShotRangesAndClear) {
    CqdMarkerDatabase db;
    // Both start at a nonzero value, so the zeros checked below prove that a failed lookup writes
    // its outputs.
    int32_t first = 9, last = 9;
    EXPECT_FALSE(db.GetShotIdRange(5, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    db.SetShotIdRange(5, 10, 20);
    EXPECT_TRUE(db.GetShotIdRange(5, first, last));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);
    // 400 values push the capacity past its initial 300, so the check after Clear can tell a kept
    // capacity from one reset to the start.
    for (int32_t id = 0; id < 400; ++id) db.Add(MarkerAt(id), Keys{4, 0, 5, id}.data());
    const int32_t capacity = db.GetCapacity();
    db.Clear();
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(db.GetCapacity(), capacity);
    EXPECT_FALSE(db.GetShotIdRange(5, first, last));
    EXPECT_FALSE(db.GetCursor(4, 0, 5, 0).IsValid());
    db.SetShotIdRange(6, 1, 2);
    db.RemoveShotIdRange(6);
    EXPECT_FALSE(db.GetShotIdRange(6, first, last));
}

// Markers the file reader adds twice under the same keys stay in the order they were added, and
// every keyed operation finds the first of them.
TEST(CqdMarkerDatabaseTest, DuplicateKeysKeepTheirOrderAndTheFirstIsFound) {
    CqdMarkerDatabase db;
    // The x values number the expected walk, not the order of adding: marker 3 comes first with x
    // 1, then the three markers under id 5 with x 2, 3 and 4 as they arrived.
    db.Add(MarkerAt(2), Keys{4, 0, 1, 5}.data());
    db.Add(MarkerAt(1), Keys{4, 0, 1, 3}.data());
    db.Add(MarkerAt(3), Keys{4, 0, 1, 5}.data());
    db.Add(MarkerAt(4), Keys{4, 0, 1, 5}.data());
    std::vector<double> walked;
    for (CqdMarkerCursor c = db.GetCursor(4, 0, 1, 0); c.IsValid(); c.Next()) walked.push_back(c.GetValue().x);
    EXPECT_EQ(walked, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(db.FindValue(Keys{4, 0, 1, 5}.data())->x, 2);
    EXPECT_EQ(db.Locate(Keys{4, 0, 1, 5}.data())->x, 2);
    EXPECT_TRUE(db.Remove(Keys{4, 0, 1, 5}.data()));
    EXPECT_EQ(db.FindValue(Keys{4, 0, 1, 5}.data())->x, 3);
}

// ---- randomised comparison with a plain model ----

// The model: every value with its keys and the sequence number of its arrival, so that values
// with equal keys keep their order.
struct Entry {
    Keys keys;
    double value;
    int64_t seq;
};

// Order f's tuple: k[f+1] ... k[f+3], then k[f].
std::array<int32_t, 4> Tuple(const Keys& k, int f) { return {k[(f + 1) % 4], k[(f + 2) % 4], k[(f + 3) % 4], k[f]}; }

// Holds its entries in one unsorted vector and works out any order on demand, so no order can
// drift out of step with another.
class Model {
public:
    std::vector<Entry> entries;
    int64_t seq = 0;

    std::vector<Entry> Ordered(int f) const {
        std::vector<Entry> sorted = entries;
        std::sort(sorted.begin(), sorted.end(), [f](const Entry& a, const Entry& b) {
            const auto ta = Tuple(a.keys, f), tb = Tuple(b.keys, f);
            // std::sort is not stable, so without the sequence number entries with equal keys
            // could come out in any order.
            return ta != tb ? ta < tb : a.seq < b.seq;
        });
        return sorted;
    }
    // The pointer leads into the entries vector, so an append or an erase can invalidate it.
    Entry* First(const Keys& k) {
        Entry* best = nullptr;
        for (Entry& e : entries)
            if (e.keys == k && (!best || e.seq < best->seq)) best = &e;
        return best;
    }
    void Append(const Keys& k, double v) { entries.push_back({k, v, seq++}); }
    bool EraseFirst(const Keys& k) {
        Entry* e = First(k);
        if (!e) return false;
        entries.erase(entries.begin() + (e - entries.data()));
        return true;
    }
    // Entries go when their three other keys equal those in k and key f is at least k[f]; upper,
    // also inclusive, counts only when bounded is true. With f = 3, k = {4, 0, 2, 10} and upper
    // 20, ids 10 to 20 of that shot are erased.
    int32_t EraseMatching(int f, const Keys& k, bool bounded, int32_t upper) {
        const auto before = entries.size();
        std::erase_if(entries, [&](const Entry& e) {
            for (int d = 0; d < 4; ++d)
                if (d != f && e.keys[size_t(d)] != k[size_t(d)]) return false;
            return e.keys[size_t(f)] >= k[size_t(f)] && (!bounded || e.keys[size_t(f)] <= upper);
        });
        return int32_t(before - entries.size());
    }
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function; the
// calling test carries on.
void ExpectSame(CqdMarkerDatabase& db, const Model& model, std::mt19937& rng, const std::string& when) {
    // The count must match first, because the loop below indexes order0 by database position and a
    // larger count would run past its end.
    ASSERT_EQ(db.GetCount(), int32_t(model.entries.size())) << when;
    db.Sort();
    // Order 0 is the storage order.
    const std::vector<Entry> order0 = model.Ordered(0);
    for (int32_t p = 0; p < db.GetCount(); ++p) {
        Keys k;
        db.GetKeysAt(p, k.data());
        ASSERT_EQ(k, order0[size_t(p)].keys) << when << " position " << p;
        ASSERT_EQ(db.GetValueAt(p).x, order0[size_t(p)].value) << when << " position " << p;
    }
    // Every order through cursors opened on the keys of a few values, from below their free key.
    std::vector<Entry> orders[4];
    for (int f = 0; f < 4; ++f) orders[f] = model.Ordered(f);
    // The check for an empty model also protects the modulo below from dividing by zero.
    for (int probe = 0; probe < 8 && !model.entries.empty(); ++probe) {
        const Entry& e = model.entries[rng() % model.entries.size()];
        for (int f = 0; f < 4; ++f) {
            Keys from = e.keys;
            // Half of the probes start from the lowest possible key and walk the whole run; the
            // others start exactly on an existing value, which the inclusive bound must still
            // return.
            from[size_t(f)] = (rng() & 1) ? INT32_MIN : e.keys[size_t(f)];
            // Pairs the free key with the value, so a swap between two entries with equal keys
            // shows up as well.
            std::vector<std::pair<int32_t, double>> expected, walked;
            for (const Entry& m : orders[f]) {
                bool same = m.keys[size_t(f)] >= from[size_t(f)];
                for (int d = 0; d < 4 && same; ++d) same = d == f || m.keys[size_t(d)] == from[size_t(d)];
                if (same) expected.emplace_back(m.keys[size_t(f)], m.value);
            }
            for (CqdMarkerCursor c = db.GetCursorFree(f, from.data()); c.IsValid(); c.Next())
                walked.emplace_back(c.GetKey(f), c.GetValue().x);
            ASSERT_EQ(walked, expected) << when << " free key " << f;
        }
    }
}

TEST(CqdMarkerDatabaseDifferentialTest, AgreesWithAPlainModelThroughGrowthAndShrinking) {
    // The fixed seed repeats the same sequence of operations on each run, so a failure can be
    // reproduced from its step number.
    std::mt19937 rng(20240521);
    CqdMarkerDatabase db;
    Model model;
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, -1, 0};
    // The ranges are narrow on purpose of collision: 2 sets, 3 frames, 5 shots and 40 usual ids
    // give 1200 combinations, so repeated keys are common. About one id in 50 is drawn from the
    // extremes, to test comparisons at the ends of the int32 range.
    auto randomKeys = [&] {
        Keys k;
        k[0] = (rng() & 1) ? 4 : 0;
        k[1] = int32_t(rng() % 3);
        k[2] = int32_t(rng() % 5) - 1;
        k[3] = rng() % 50 == 0 ? extremes[rng() % 4] : int32_t(rng() % 40);
        return k;
    };
    double next = 1;
    // Phases of growth and shrinking so the storage crosses several 200-value steps both ways.
    for (int step = 0; step < 6000; ++step) {
        // The phase flips every 1500 steps: steps 0 to 1499 grow, 1500 to 2999 shrink, and so on.
        // The thresholds below are cumulative percentages, so Add takes 30 in 100 steps while
        // growing and 5 while shrinking, and Remove takes 10 and 30.
        const bool growing = (step / 1500) % 2 == 0;
        const int op = int(rng() % 100);
        const Keys k = randomKeys();
        const double v = next++;
        const std::string when = "step " + std::to_string(step);
        if (op < (growing ? 30 : 5)) {
            ASSERT_TRUE(db.Add(MarkerAt(v), k.data()));
            model.Append(k, v);
        } else if (op < (growing ? 45 : 15)) {
            db.Set(MarkerAt(v), k.data());
            if (Entry* e = model.First(k))
                e->value = v;
            else
                model.Append(k, v);
        } else if (op < (growing ? 60 : 25)) {
            const bool inserted = db.Insert(MarkerAt(v), k.data());
            // The model is asked before it is changed; appending first would make the key look
            // taken.
            ASSERT_EQ(inserted, model.First(k) == nullptr) << when;
            if (inserted) model.Append(k, v);
        } else if (op < (growing ? 70 : 55)) {
            // EraseFirst does its work inside the assertion, which evaluates its arguments once,
            // so the model changes here too.
            ASSERT_EQ(db.Remove(k.data()), model.EraseFirst(k)) << when;
        } else if (op < (growing ? 73 : 65)) {
            const int f = int(rng() % 4);
            ASSERT_EQ(db.RemoveAll(f, k.data()), model.EraseMatching(f, k, false, 0)) << when;
        } else if (op < (growing ? 76 : 75)) {
            const int f = int(rng() % 4);
            // The sum is taken in 64 bits and clamped, because an id of INT32_MAX plus up to 9
            // would overflow int32_t.
            const int32_t upper = int32_t(std::min<int64_t>(INT32_MAX, int64_t{k[size_t(f)]} + rng() % 10));
            ASSERT_EQ(db.RemoveRange(f, k.data(), upper), model.EraseMatching(f, k, true, upper)) << when;
        } else if (op < 90) {
            Entry* e = model.First(k);
            // For absent keys the slot that Locate adds must read as x 0, not as what a removed
            // marker left behind.
            const double before = e ? e->value : 0.0;
            CqdMarker* slot = db.Locate(k.data());
            ASSERT_NE(slot, nullptr);
            ASSERT_EQ(slot->x, before) << when;
            *slot = MarkerAt(v);
            if (e)
                e->value = v;
            else
                model.Append(k, v);
        } else {
            const CqdMarker* found = db.FindValue(k.data());
            const Entry* e = model.First(k);
            ASSERT_EQ(found != nullptr, e != nullptr) << when;
            if (e) {
                ASSERT_EQ(found->x, e->value) << when;
            }
        }
        if (step % 500 == 250) {
            // A deep copy stands apart from its source, and assigning to oneself changes nothing.
            CqdMarkerDatabase copy;
            copy = db;
            CqdMarkerDatabase& self = copy;
            copy = self;
            // The model is copied before the extra add, so the database copy is compared with the
            // state from before its source changed.
            const Model copied = model;
            const Keys extra = randomKeys();
            ASSERT_TRUE(db.Add(MarkerAt(next), extra.data()));
            model.Append(extra, next++);
            ExpectSame(copy, copied, rng, when + " (copy)");
        }
        if (step % 100 == 99) ExpectSame(db, model, rng, when);
        // The storage always holds every value.
        ASSERT_GE(db.GetCapacity(), db.GetCount());
    }
    ExpectSame(db, model, rng, "end");
}

// Values added in key order need no moving when every order agrees; the array must still come out
// as sorted as any other, also when only some orders agree, with repeated keys, and when more
// values come in order after a sort.
TEST(CqdMarkerDatabaseDifferentialTest, ValuesAddedInKeyOrderSortLikeAnyOthers) {
    struct Case {
        const char* name;
        std::vector<Keys> adds;
    };
    std::vector<Keys> ownIds, sharedIds, repeated, descending;
    for (int32_t shot = 1; shot <= 30; ++shot)
        for (int32_t m = 0; m < 20; ++m) {
            // Ids 100 to 119, then 200 to 219 and so on rise along with the shots, so all four
            // orders agree with the order of adding.
            ownIds.push_back({4, 0, shot, shot * 100 + m});
            // Shot 1 has ids 10 to 29 and shot 2 has 20 to 39, so the order led by marker id
            // breaks where a new shot starts, while the others still agree.
            sharedIds.push_back({4, 0, shot, shot * 10 + m});  // neighbouring shots share ids
            // Integer division gives ids in runs of three equal keys, with a last run of two for m
            // = 18 and 19.
            repeated.push_back({4, 0, shot, shot * 100 + m / 3});
            descending.push_back({4, 0, shot, 5000 - shot * 100 - m});
        }
    // The two short lists each break a single order. In the sets and frames case the frame falls
    // from 1 to 0 at the fourth entry, which upsets only the order led by the frame. In the case
    // with a set out of order, only the order led by the set is upset.
    const Case cases[] = {
        {"every marker on its own shot, in order", ownIds},
        {"markers shared by neighbouring shots", sharedIds},
        {"repeated keys in order", repeated},
        {"ids falling within each shot", descending},
        {"sets and frames in order",
         {{0, 0, 1, 1}, {0, 0, 1, 2}, {0, 1, 1, 3}, {4, 0, 1, 4}, {4, 5, 1, 5}, {4, 5, 2, 6}}},
        {"a set out of order", {{4, 0, 1, 1}, {0, 0, 1, 2}}},
        {"nothing", {}},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdMarkerDatabase db;
        Model model;
        double value = 1;
        for (const Keys& k : c.adds) {
            ASSERT_TRUE(db.Add(MarkerAt(value), k.data()));
            model.Append(k, value++);
        }
        ExpectSame(db, model, rng, "after the adds");
        // More in order after the sort, then some that break it.
        for (int32_t m = 0; m < 5; ++m) {
            // These keys sort after all earlier ones in each of the four orders, so they extend an
            // already sorted array.
            const Keys k{4, 9, 99, 100000 + m};
            ASSERT_TRUE(db.Add(MarkerAt(value), k.data()));
            model.Append(k, value++);
        }
        ExpectSame(db, model, rng, "after adds in order");
        // All zeros sorts before every other key used here, so this last value has to move to the
        // front in all four orders.
        const Keys early{0, 0, 0, 0};
        ASSERT_TRUE(db.Add(MarkerAt(value), early.data()));
        model.Append(early, value++);
        ExpectSame(db, model, rng, "after an add out of order");
    }
}

// ---- binary form ----

std::string Bytes(const CqdMarkerDatabase& db) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    EXPECT_TRUE(db.Write(out));
    // The buffer pointer and size are dependable only after the stream is flushed or closed, so
    // the close comes before the string is built. The buffer then belongs to the caller, who frees
    // it.
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// Takes the bytes by value because fmemopen wants a writable buffer, and the copy outlives the
// stream.
bool ReadBytes(CqdMarkerDatabase& db, std::string bytes) {
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
    const bool read = db.Read(in);
    std::fclose(in);
    return read;
}

CqdMarkerDatabase Sample() {
    CqdMarkerDatabase db;
    for (int32_t id = 0; id < 40; ++id) db.Add(MarkerAt(id, -id), Keys{id % 2 ? 4 : 0, id % 3, id % 5, id}.data());
    db.SetShotIdRange(3, 1, 30);
    db.SetShotIdRange(4, 2, 9);
    db.Sort();
    return db;
}

TEST(CqdMarkerDatabaseBinaryTest, RoundTripsAndRefusesShortRecordsWhole) {
    CqdMarkerDatabase source = Sample();
    const std::string bytes = Bytes(source);
    CqdMarkerDatabase copy;
    ASSERT_TRUE(ReadBytes(copy, bytes));
    EXPECT_EQ(Bytes(copy), Bytes(source));
    // Marker 1 of the sample has keys {4, 1, 1, 1}, so the walk over its shots gives just shot 1.
    EXPECT_EQ(WalkIds(copy.GetCursorFree2(4, 1, 0, 1), 2), (std::vector<int32_t>{1}));
    int32_t first = 0, last = 0;
    EXPECT_TRUE(copy.GetShotIdRange(4, first, last));
    EXPECT_EQ(last, 9);

    CqdMarkerDatabase target;
    // The target starts with a marker of its own, so a refused read that cleared or half filled it
    // would change its bytes.
    target.Add(MarkerAt(99), Keys{1, 1, 1, 1}.data());
    const std::string before = Bytes(target);
    // A step of 7 is not a multiple of the 4-byte word, so the cuts fall inside words as well as
    // between them.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        ASSERT_FALSE(ReadBytes(target, bytes.substr(0, cut))) << cut;
        ASSERT_EQ(Bytes(target), before) << "a short record changes nothing (" << cut << " bytes)";
    }
}

TEST(CqdMarkerDatabaseBinaryTest, AnEmptyDatabaseRoundTrips) {
    CqdMarkerDatabase empty, copy;
    ASSERT_TRUE(ReadBytes(copy, Bytes(empty)));
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(Bytes(copy), Bytes(empty));
}

TEST(CqdMarkerDatabaseBinaryTest, RefusesForgedHeadersAndLinks) {
    const std::string bytes = Bytes(Sample());
    auto patched = [&](size_t offset, int32_t value) {
        std::string b = bytes;
        // Writes the value low byte first, so 40 becomes the bytes 40, 0, 0, 0. The cast to
        // unsigned keeps the shift well defined for -1.
        for (int i = 0; i < 4; ++i) b[offset + size_t(i)] = char(uint32_t(value) >> (8 * i));
        return b;
    };
    // Header words: version, N, capacity, count, growth; then 40 markers of 24 bytes, then the
    // key and link pairs of order 0.
    const size_t links0 = 20 + 40 * 24;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"version 2", patched(0, 2)},
        {"three dimensions", patched(4, 3)},
        {"capacity below the count", patched(8, 39)},
        {"negative count", patched(12, -1)},
        {"growth step 0", patched(16, 0)},
        {"a growth step of a million markers", patched(16, 1 << 20)},
        {"a link out of range", patched(links0 + 4, 40)},
        {"a link given twice", patched(links0 + 4, 1)},
    };
    for (const Case& c : cases) {
        CqdMarkerDatabase db;
        EXPECT_FALSE(ReadBytes(db, c.bytes)) << c.name;
        EXPECT_EQ(db.GetCount(), 0) << c.name;
    }
    // An absurd capacity with few markers is not allocated as asked.
    CqdMarkerDatabase db;
    ASSERT_TRUE(ReadBytes(db, patched(8, 1 << 30)));
    // At 24 bytes a marker, the stated capacity of 2^30 would need 24 GiB. The read still
    // succeeds, but the limit allows no more than the initial 300 plus one step of 200.
    EXPECT_LE(db.GetCapacity(), 300 + 200);
}

}  // namespace
