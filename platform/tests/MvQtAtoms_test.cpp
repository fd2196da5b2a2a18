/*
 * Builds small atom trees through the container calls and compares the serialised bytes with bytes
 * put together by hand, so a change to the layout shows up as a byte difference. Put32 and
 * PutAtomHeader write the expected side, while Container and Serialised supply the actual side.
 * Other tests look atoms up by id and by index, try inserts that must fail, and feed altered
 * copies of a good serialisation back to the reader. Containers made by the reader are not owned
 * by Container, so those tests dispose of them themselves.
 */
#include "platform/MvQtAtoms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace MvQt;
using Bytes = std::vector<uint8_t>;

// Bytes written out by hand, as the file format lays an atom out.
void Put32(Bytes& b, uint32_t v) {
    // Most significant byte first: 0x01020304 is pushed as 1, 2, 3, 4.
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
// Appends the 20-byte header. The size is the caller's to work out and counts the header itself
// plus all that lies beneath it, so a leaf with 2 bytes of data has size 22. The child count sits
// at offset 14 of the header, which the patched cases further down rely on.
void PutAtomHeader(Bytes& b, uint32_t size, const char* type, uint32_t id, uint16_t children) {
    Put32(b, size);
    b.insert(b.end(), type, type + 4);
    Put32(b, id);
    b.push_back(0);
    b.push_back(0);
    b.push_back(uint8_t(children >> 8));
    b.push_back(uint8_t(children));
    Put32(b, 0);
}

// Packs the first character into the top byte. The uint8_t casts keep a negative char from
// spreading its sign over the higher bytes. Exactly four characters are read, so a shorter type
// string is not allowed.
OSType Code(const char* s) {
    return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Returns a copy, so a snapshot taken earlier stays as it was when the container changes
// afterwards.
Bytes Serialised(QTAtomContainer container) { return QTAtomContainerData(container)->bytes; }

// Owns one container for the length of a test. Copying it would make two destructors dispose of
// the same container.
struct Container {
    QTAtomContainer c = nullptr;
    Container() { EXPECT_EQ(QTNewAtomContainer(&c), kNoErr); }
    ~Container() { QTDisposeAtomContainer(c); }
    // A failed insert is recorded but does not stop the test. The size comes from the string's
    // length and not from a terminator, so data with zero bytes inside goes in whole.
    QTAtom Insert(QTAtom parent, const char* type, QTAtomID id, int16_t index, const std::string& data = "") {
        QTAtom atom = 0;
        EXPECT_EQ(QTInsertChild(c, parent, Code(type), id, index, int32_t(data.size()), data.data(), &atom), kNoErr)
            << type;
        return atom;
    }
};

TEST(AtomContainer, EmptyContainerIsHeaderAndRoot) {
    Container c;
    // Twelve zero bytes come before the root. The root's size of 20 does not count them.
    Bytes expected(12, 0);
    PutAtomHeader(expected, 20, "sean", 1, 0);
    EXPECT_EQ(Serialised(c.c), expected);
}

// Sizes, ids, child counts and data laid out exactly as the format defines, with a parent
// built before a later sibling and filled after it.
TEST(AtomContainer, SerialisesTreeExactly) {
    Container c;
    const QTAtom imgp = c.Insert(kParentAtomIsContainer, "imgp", 1, 1);
    c.Insert(kParentAtomIsContainer, "vrsc", 1, 1, "ABCD");  // index 1: before nothing of its type, so last
    // Id 0 asks for a free id and index 0 appends, so these two become impn 1 and impn 2 in that
    // order.
    c.Insert(imgp, "impn", 0, 0, "xy");
    c.Insert(imgp, "impn", 0, 0, "zw");

    Bytes expected(12, 0);
    // Sizes add up from the leaves: imgp is 20 + 22 + 22 = 64, vrsc is 20 + 4 = 24, and the root
    // is 20 + 64 + 24 = 108. Each parent is followed directly by its children, before its next
    // sibling.
    PutAtomHeader(expected, 20 + 64 + 24, "sean", 1, 2);
    PutAtomHeader(expected, 64, "imgp", 1, 2);
    PutAtomHeader(expected, 22, "impn", 1, 0);
    expected.insert(expected.end(), {'x', 'y'});
    PutAtomHeader(expected, 22, "impn", 2, 0);
    expected.insert(expected.end(), {'z', 'w'});
    PutAtomHeader(expected, 24, "vrsc", 1, 0);
    expected.insert(expected.end(), {'A', 'B', 'C', 'D'});
    EXPECT_EQ(Serialised(c.c), expected);
}

TEST(AtomContainer, IdZeroTakesLowestFreeIdOfItsType) {
    Container c;
    c.Insert(kParentAtomIsContainer, "hots", 1, 0);
    c.Insert(kParentAtomIsContainer, "hots", 3, 0);
    c.Insert(kParentAtomIsContainer, "vrsg", 1, 0);
    // Ids 1 and 3 of hots are taken, so this one fills the gap with 2 and the next gets 4. The
    // vrsg atoms are numbered apart, so theirs is 2 even though hots already has a 2.
    const QTAtom fresh = c.Insert(kParentAtomIsContainer, "hots", 0, 0);
    QTAtomType type = 0;
    QTAtomID id = 0;
    ASSERT_EQ(QTGetAtomTypeAndID(c.c, fresh, &type, &id), kNoErr);
    EXPECT_EQ(type, FourCC("hots"));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(QTGetAtomTypeAndID(c.c, c.Insert(kParentAtomIsContainer, "hots", 0, 0), nullptr, &id), kNoErr);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(QTGetAtomTypeAndID(c.c, c.Insert(kParentAtomIsContainer, "vrsg", 0, 0), nullptr, &id), kNoErr);
    EXPECT_EQ(id, 2);
}

TEST(AtomContainer, IndexPlacesAmongAtomsOfTheType) {
    Container c;
    c.Insert(kParentAtomIsContainer, "aaaa", 10, 0);
    c.Insert(kParentAtomIsContainer, "bbbb", 1, 0);
    c.Insert(kParentAtomIsContainer, "aaaa", 20, 0);
    // The order so far is 10, 1, 20, where 1 is the bbbb atom. Index 2 counts aaaa atoms alone, so
    // 15 goes directly before 20 and after the bbbb atom.
    c.Insert(kParentAtomIsContainer, "aaaa", 15, 2);  // between 10 and 20
    c.Insert(kParentAtomIsContainer, "aaaa", 5, 1);   // first of its type
    c.Insert(kParentAtomIsContainer, "aaaa", 30, 5);  // one past the last: at the end
    std::vector<QTAtomID> order;
    // Type 0 matches atoms of all types, and indexes start at 1.
    for (int16_t i = 1; i <= QTCountChildrenOfType(c.c, kParentAtomIsContainer, 0); ++i) {
        QTAtomID id = 0;
        QTFindChildByIndex(c.c, kParentAtomIsContainer, 0, i, &id);
        order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<QTAtomID>{5, 10, 1, 15, 20, 30}));
    int16_t index = 0;
    EXPECT_NE(QTFindChildByID(c.c, kParentAtomIsContainer, FourCC("aaaa"), 15, &index), 0);
    // Counted among aaaa atoms (5, 10, 15) the index is 3, although the atom is fourth in the
    // container.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(QTCountChildrenOfType(c.c, kParentAtomIsContainer, FourCC("aaaa")), 5);
}

TEST(AtomContainer, RefusesWhatTheFormatCannotHold) {
    Container c;
    const QTAtom leaf = c.Insert(kParentAtomIsContainer, "leaf", 1, 0, "data");
    c.Insert(kParentAtomIsContainer, "aaaa", 1, 0);
    const Bytes before = Serialised(c.c);
    struct Case {
        const char* name;
        QTAtom parent;
        const char* type;
        QTAtomID id;
        int16_t index;
        int32_t size;
        OSErr expected;
    };
    // One aaaa atom exists, so index 2 would still append and 3 is the first index refused. The
    // insert below passes null data in each case, which is what makes a size of 4 invalid.
    const Case cases[] = {
        {"child under an atom with data", leaf, "kids", 1, 0, 0, kErrAtomHasData},
        {"type and id taken", kParentAtomIsContainer, "aaaa", 1, 0, 0, kErrDuplicateAtom},
        {"index two past the last", kParentAtomIsContainer, "aaaa", 2, 3, 0, kErrParam},
        {"negative index", kParentAtomIsContainer, "aaaa", 2, -1, 0, kErrParam},
        {"unknown parent", 99, "aaaa", 2, 0, 0, kErrParam},
        {"negative size", kParentAtomIsContainer, "aaaa", 2, 0, -4, kErrParam},
        {"size without data", kParentAtomIsContainer, "aaaa", 2, 0, 4, kErrParam},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starts non-zero so that the check for 0 proves a refused insert clears the result.
        QTAtom atom = 123;
        EXPECT_EQ(QTInsertChild(c.c, k.parent, Code(k.type), k.id, k.index, k.size, nullptr, &atom), k.expected);
        EXPECT_EQ(atom, 0);
        EXPECT_EQ(Serialised(c.c), before);
    }
    const uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(QTGetAtomDataPtr(c.c, leaf, &size, &data), kNoErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(size)), "data");
}

TEST(AtomContainer, NestingStopsAtItsLimit) {
    Container c;
    QTAtom parent = kParentAtomIsContainer;
    int depth = 0;
    // The bound of 100 ends the loop if no limit is enforced. Sixty-four inserts succeed and the
    // next is refused, leaving depth at 64.
    for (; depth < 100; ++depth) {
        QTAtom child = 0;
        if (QTInsertChild(c.c, parent, FourCC("nest"), 1, 0, 0, nullptr, &child) != kNoErr) break;
        parent = child;
    }
    EXPECT_EQ(depth, 64);
    // The deepest container that can be made reads back.
    QTAtomContainer read = nullptr;
    const Bytes bytes = Serialised(c.c);
    EXPECT_EQ(QTAtomContainerFromBytes(bytes.data(), int64_t(bytes.size()), &read), kNoErr);
    QTDisposeAtomContainer(read);
}

TEST(AtomContainer, RoundTripsThroughItsBytes) {
    Container c;
    const QTAtom parent = c.Insert(kParentAtomIsContainer, "vrnp", 1, 1);
    const QTAtom node = c.Insert(parent, "vrni", 1, 1);
    // The length is given because the data starts with a zero byte; building the string from the
    // bare literal would give an empty one.
    c.Insert(node, "nloc", 1, 1, std::string("\x00\x02\x00\x00pano", 8));
    c.Insert(kParentAtomIsContainer, "empt", 7, 0);
    const Bytes bytes = Serialised(c.c);

    QTAtomContainer read = nullptr;
    ASSERT_EQ(QTAtomContainerFromBytes(bytes.data(), int64_t(bytes.size()), &read), kNoErr);
    EXPECT_EQ(Serialised(read), bytes);
    const QTAtom readParent = QTFindChildByID(read, kParentAtomIsContainer, FourCC("vrnp"), 1, nullptr);
    const QTAtom readNode = QTFindChildByIndex(read, readParent, FourCC("vrni"), 1, nullptr);
    const QTAtom readLoc = QTFindChildByIndex(read, readNode, FourCC("nloc"), 1, nullptr);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(QTGetAtomDataPtr(read, readLoc, &size, &data), kNoErr);
    EXPECT_EQ(Bytes(data, data + size), Bytes({0, 2, 0, 0, 'p', 'a', 'n', 'o'}));
    // An empty leaf may still take children once read.
    QTAtom child = 0;
    EXPECT_EQ(QTInsertChild(read, QTFindChildByID(read, kParentAtomIsContainer, FourCC("empt"), 7, nullptr),
                            FourCC("kids"), 0, 0, 0, nullptr, &child),
              kNoErr);
    QTDisposeAtomContainer(read);
}

TEST(AtomContainer, HostileBytesAreRefused) {
    Container c;
    const QTAtom parent = c.Insert(kParentAtomIsContainer, "pare", 1, 0);
    c.Insert(parent, "kid1", 1, 0, "abc");
    c.Insert(parent, "kid2", 1, 0, "defg");
    const Bytes good = Serialised(c.c);
    // Offsets: root header at 12, "pare" at 32, "kid1" at 52 (23 bytes), "kid2" at 75 (24 bytes).
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Overwrites bytes in a copy starting at the given offset, so the total length stays the same
    // and one field is wrong at a time.
    auto patched = [&good](size_t at, std::initializer_list<uint8_t> values) {
        Bytes b = good;
        for (uint8_t v : values) b[at++] = v;
        return b;
    };
    // Both kids have id 1, so giving the second the first one's type is enough to make a clash.
    auto duplicateKid = [&] {
        Bytes b = good;
        b[75 + 4] = 'k', b[75 + 5] = 'i', b[75 + 6] = 'd', b[75 + 7] = '1';
        return b;
    };
    // The good bytes number 99 and the root's size is 87, so a root size of 256 overruns. The body
    // of "pare" is 47 bytes, too short for a child of 60. A count of 1 leaves the 24 bytes of
    // "kid2" unaccounted for.
    const Case cases[] = {
        {"truncated in the header", Bytes(good.begin(), good.begin() + 20)},
        {"truncated in a child", Bytes(good.begin(), good.end() - 3)},
        {"trailing bytes",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }()},
        {"root is not 'sean'", patched(16, {'x'})},
        {"root larger than the bytes", patched(12, {0, 0, 1, 0})},
        {"child larger than its parent", patched(52, {0, 0, 0, 60})},
        {"child smaller than a header", patched(52, {0, 0, 0, 8})},
        {"more children than there are", patched(32 + 14, {0, 3})},
        {"fewer children than there are", patched(32 + 14, {0, 1})},
        {"two children of one type and id", duplicateKid()},
        {"empty", Bytes()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A non-null start value shows that the reader sets the result to null on failure. It is
        // never dereferenced here.
        QTAtomContainer read = reinterpret_cast<QTAtomContainer>(1);
        EXPECT_EQ(QTAtomContainerFromBytes(k.bytes.data(), int64_t(k.bytes.size()), &read), kErrBadAtoms);
        EXPECT_EQ(read, nullptr);
    }
}

}  // namespace
