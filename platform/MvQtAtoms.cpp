/*
 * Keeps a tree of typed, numbered atoms and its serialised bytes in step. A container starts as a
 * bare root or is read from bytes, and each successful insertion writes the whole tree out anew,
 * so the handle a caller holds shows the current tree. Atoms are named by their position in one
 * node list, and the lookups walk a parent's child list of such positions. As 0 is the root, which
 * is nobody's child, it doubles as the answer for nothing found.
 */
#include "platform/MvQtAtoms.h"

#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/MvQtBytes.h"

namespace MvQt {

namespace {

constexpr QTAtomType kRootType = FourCC("sean");
// Deeper trees than any record of ours needs are refused, so that neither building nor reading a
// container can recurse without bound.
constexpr int kMaxDepth = 64;
// A serialised container must keep its sizes in 32 signed bits.
constexpr int64_t kMaxSerialisedSize = std::numeric_limits<int32_t>::max();

}  // namespace

// What a QTAtomContainer points to. An atom holds either data or children: QTInsertChild refuses a
// child under an atom with data, and Read stores data just for an atom that announces no children.
class AtomContainerRecord {
public:
    struct Node {
        QTAtomType type = 0;
        QTAtomID id = 0;
        // Position of the owner in `nodes`; -1 marks the root.
        QTAtom parent = -1;
        // Steps down from the root, kept so that QTInsertChild can test kMaxDepth without climbing
        // the parents.
        int depth = 0;
        std::vector<QTAtom> children;
        std::vector<uint8_t> data;
    };

    AtomContainerRecord() {
        Node root;
        root.type = kRootType;
        root.id = 1;
        nodes.push_back(std::move(root));
    }

    bool IsAtom(QTAtom atom) const { return atom >= 0 && size_t(atom) < nodes.size(); }

    // Bytes the subtree takes when written: a header per atom plus the data of the leaves. A root
    // with two leaves of 3 and 5 bytes takes three headers and 8 bytes.
    int64_t SizeOf(QTAtom atom) const {
        const Node& node = nodes[size_t(atom)];
        if (node.children.empty()) return kAtomHeaderSize + int64_t(node.data.size());
        int64_t size = kAtomHeaderSize;
        for (QTAtom child : node.children) size += SizeOf(child);
        return size;
    }

    // Writes the atom, then its subtree depth first, in the field order that Read expects.
    void Write(BeWriter& out, QTAtom atom) const {
        const Node& node = nodes[size_t(atom)];
        const size_t start = out.Begin(node.type);
        out.U32(uint32_t(node.id));
        out.U16(0);
        out.U16(uint32_t(node.children.size()));
        out.U32(0);
        if (node.children.empty()) {
            out.Bytes(node.data.data(), node.data.size());
        } else {
            for (QTAtom child : node.children) Write(out, child);
        }
        // The atom is closed after its data or children are out, because its size spans them all.
        out.End(start);
    }

    // Builds the bytes aside and swaps them in last, so running out of memory on the way leaves
    // the former bytes in place.
    void Serialise() {
        std::vector<uint8_t> bytes;
        bytes.reserve(size_t(kAtomContainerHeaderSize + SizeOf(0)));
        BeWriter out(bytes);
        out.Zeros(kAtomContainerHeaderSize);
        Write(out, 0);
        serialised.bytes.swap(bytes);
    }

    // Reads one atom and its subtree from `in`; false when the bytes are not a well-formed atom.
    bool Read(BeReader& in, QTAtom parent, int depth) {
        if (depth > kMaxDepth) return false;
        const size_t start = in.Position();
        const uint32_t size = in.U32();
        const QTAtomType type = in.U32();
        const QTAtomID id = QTAtomID(in.U32());
        in.Skip(2);
        const uint32_t childCount = in.U16();
        in.Skip(4);
        // The header is consumed by now, so what remains is compared with the size less the
        // header. The lower bound is tested first, since a smaller size would wrap round in the
        // unsigned subtraction.
        if (!in.Ok() || size < uint32_t(kAtomHeaderSize) || size - kAtomHeaderSize > in.Remaining()) return false;
        const size_t end = start + size;

        // The outermost atom (parent -1) fills node 0, which the constructor has made; just its
        // type is checked.
        QTAtom atom = 0;
        if (parent >= 0) {
            // Type and id together single out a child in QTFindChildByID, so siblings may not
            // share both.
            for (QTAtom sibling : nodes[size_t(parent)].children) {
                if (nodes[size_t(sibling)].type == type && nodes[size_t(sibling)].id == id) return false;
            }
            Node node;
            node.type = type;
            node.id = id;
            node.parent = parent;
            node.depth = depth;
            atom = QTAtom(nodes.size());
            nodes.push_back(std::move(node));
            nodes[size_t(parent)].children.push_back(atom);
        } else if (type != kRootType) {
            return false;
        }

        if (childCount == 0) {
            const size_t dataSize = size - kAtomHeaderSize;
            const uint8_t* data = in.Bytes(dataSize);
            if (!data) return false;
            nodes[size_t(atom)].data.assign(data, data + dataSize);
            return true;
        }
        for (uint32_t i = 0; i < childCount; ++i) {
            if (in.Position() >= end) return false;
            // Children must lie inside their parent: read them from a reader that ends with it.
            BeReader inner(in.Here(), end - in.Position());
            if (!Read(inner, atom, depth + 1)) return false;
            // The inner reader counts from 0, so its position is the number of bytes the child
            // took.
            in.Skip(inner.Position());
        }
        // Bytes left over after the last announced child make the atom malformed.
        return in.Position() == end;
    }

    // Nodes are appended and not removed, so an atom's number stays good as the tree grows.
    std::vector<Node> nodes;  // nodes[0] is the root
    HandleBlock serialised;
};

OSErr QTNewAtomContainer(QTAtomContainer* container) {
    if (!container) return kErrParam;
    *container = nullptr;
    try {
        // Owned here until release, so a failure in Serialise frees the record.
        auto made = std::make_unique<AtomContainerRecord>();
        made->Serialise();
        *container = made.release();
        return kNoErr;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

// Also ends the handle and the data pointers got from this container. Null is harmless.
OSErr QTDisposeAtomContainer(QTAtomContainer container) {
    delete container;
    return kNoErr;
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, int16_t index,
                    int32_t dataSize, const void* data, QTAtom* newAtom) {
    // Cleared before any check, so a refused call leaves 0 here.
    if (newAtom) *newAtom = 0;
    if (!container || !container->IsAtom(parent) || dataSize < 0 || (dataSize > 0 && !data)) return kErrParam;
    using Node = AtomContainerRecord::Node;
    Node& owner = container->nodes[size_t(parent)];
    if (!owner.data.empty()) return kErrAtomHasData;
    if (owner.depth + 1 > kMaxDepth) return kErrParam;

    std::vector<size_t> sameType;  // positions in owner.children of the atoms of this type
    for (size_t i = 0; i < owner.children.size(); ++i) {
        if (container->nodes[size_t(owner.children[i])].type == type) sameType.push_back(i);
    }
    // Positions count from 1 among the siblings of this type; 0 and one past the last both append.
    if (index < 0 || size_t(index) > sameType.size() + 1) return kErrParam;
    // With ids 1, 2 and 4 taken, the new atom gets 3. Ids under other types do not count.
    if (id == 0) {
        // The lowest free id: among n atoms of the type one of 1 .. n + 1 is always free.
        for (id = 1;; ++id) {
            bool taken = false;
            for (size_t i : sameType) taken = taken || container->nodes[size_t(owner.children[i])].id == id;
            if (!taken) break;
        }
    } else {
        for (size_t i : sameType) {
            if (container->nodes[size_t(owner.children[i])].id == id) return kErrDuplicateAtom;
        }
    }
    // Tested before the tree changes. The sum is in 64 bits, so it cannot overflow ahead of the
    // comparison.
    if (container->SizeOf(0) + kAtomHeaderSize + dataSize + kAtomContainerHeaderSize > kMaxSerialisedSize)
        return kErrParam;

    try {
        Node node;
        node.type = type;
        node.id = id;
        node.parent = parent;
        node.depth = owner.depth + 1;
        if (dataSize > 0) {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            node.data.assign(bytes, bytes + dataSize);
        }
        const QTAtom atom = QTAtom(container->nodes.size());
        container->nodes.push_back(std::move(node));
        // `owner` may have moved with the push.
        std::vector<QTAtom>& children = container->nodes[size_t(parent)].children;
        // The position among one type becomes a place among all children. For types A, B, A,
        // `sameType` holds 0 and 2: index 2 for a new A inserts at place 2, before the second A,
        // while 3 appends.
        if (index >= 1 && size_t(index) <= sameType.size()) {
            children.insert(children.begin() + std::ptrdiff_t(sameType[size_t(index) - 1]), atom);
        } else {
            children.push_back(atom);
        }
        container->Serialise();
        if (newAtom) *newAtom = atom;
        return kNoErr;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* type, QTAtomID* id) {
    if (!container || !container->IsAtom(atom)) return kErrParam;
    if (type) *type = container->nodes[size_t(atom)].type;
    if (id) *id = container->nodes[size_t(atom)].id;
    return kNoErr;
}

int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parent, QTAtomType type) {
    if (!container || !container->IsAtom(parent)) return 0;
    int count = 0;
    for (QTAtom child : container->nodes[size_t(parent)].children) {
        if (type == 0 || container->nodes[size_t(child)].type == type) ++count;
    }
    // Capped to fit the return type: 40000 children are reported as 32767.
    return int16_t(count > 0x7FFF ? 0x7FFF : count);
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parent, QTAtomType type, int16_t index, QTAtomID* id) {
    if (!container || !container->IsAtom(parent) || index < 1) return 0;
    int seen = 0;
    for (QTAtom child : container->nodes[size_t(parent)].children) {
        const auto& node = container->nodes[size_t(child)];
        // Atoms of other types are not counted, as the type test comes before the increment. In A,
        // B, A, index 2 of type A gives the third child; type 0 matches every type and gives B.
        if ((type == 0 || node.type == type) && ++seen == index) {
            if (id) *id = node.id;
            return child;
        }
    }
    return 0;
}

// Unlike the lookup by index, type 0 is no wildcard here. `index` receives the 1-based position
// among siblings of the type, the numbering QTFindChildByIndex takes.
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, int16_t* index) {
    if (!container || !container->IsAtom(parent)) return 0;
    int seen = 0;
    for (QTAtom child : container->nodes[size_t(parent)].children) {
        const auto& node = container->nodes[size_t(child)];
        if (node.type != type) continue;
        ++seen;
        if (node.id == id) {
            if (index) *index = int16_t(seen);
            return child;
        }
    }
    return 0;
}

// Lends the container's own bytes without a copy. An atom with children has no data to give and is
// refused; an empty leaf succeeds with size 0.
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize, const uint8_t** data) {
    if (!container || !container->IsAtom(atom) || atom == kParentAtomIsContainer) return kErrParam;
    const auto& node = container->nodes[size_t(atom)];
    if (!node.children.empty()) return kErrAtomHasData;
    if (dataSize) *dataSize = int32_t(node.data.size());
    if (data) *data = node.data.data();
    return kNoErr;
}

// The handle belongs to the container and stays the same across insertions, while the bytes behind
// it are replaced.
Handle QTAtomContainerData(QTAtomContainer container) { return container ? &container->serialised : nullptr; }

OSErr QTAtomContainerFromBytes(const uint8_t* data, int64_t size, QTAtomContainer* container) {
    if (!container) return kErrParam;
    *container = nullptr;
    // The least that can be valid is the container header and a root without data or children.
    if (!data || size < kAtomContainerHeaderSize + kAtomHeaderSize || size > kMaxSerialisedSize) return kErrBadAtoms;
    try {
        auto made = std::make_unique<AtomContainerRecord>();
        BeReader in(data, size_t(size));
        in.Skip(kAtomContainerHeaderSize);
        // The root must fill the input exactly, so trailing bytes are refused too.
        if (!made->Read(in, -1, 0) || in.Remaining() != 0) return kErrBadAtoms;
        // Keep the bytes as read (the reserved fields included) rather than a rewritten copy.
        made->serialised.bytes.assign(data, data + size);
        *container = made.release();
        return kNoErr;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

}  // namespace MvQt
