// Atom containers read from bytes (the VR tracks' samples and descriptions): whatever reads must
// walk, take a new atom, and serialise into bytes that read back to the same bytes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/MvQtAtoms.h"

using namespace MvQt;

namespace {

// Visits the children of parent in index order and recurses into those that hold children
// themselves. The depth test in the loop stops nested input at 80 levels, counted from 0, so it
// cannot exhaust the stack.
void Walk(QTAtomContainer container, QTAtom parent, int depth) {
    const int16_t count = QTCountChildrenOfType(container, parent, 0);
    for (int16_t i = 1; i <= count && depth < 80; ++i) {
        QTAtomID id = 0;
        const QTAtom child = QTFindChildByIndex(container, parent, 0, i, &id);
        QTAtomType type = 0;
        QTGetAtomTypeAndID(container, child, &type, nullptr);
        // Type and id together must lead back to the atom found by index, so two siblings sharing
        // both would abort here.
        if (QTFindChildByID(container, parent, type, id, nullptr) != child) std::abort();
        const uint8_t* data = nullptr;
        int32_t size = 0;
        // This result, not the data, decides the descent: any other leaves the atom as a leaf.
        if (QTGetAtomDataPtr(container, child, &size, &data) == kErrAtomHasData) Walk(container, child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTAtomContainer container = nullptr;
    if (QTAtomContainerFromBytes(data, int64_t(size), &container) != kNoErr) return 0;
    Walk(container, kParentAtomIsContainer, 0);
    QTAtom added = 0;
    // The size 4 leaves out the literal's terminating NUL. A refused insertion is no failure and
    // only skips the comparison.
    if (QTInsertChild(container, kParentAtomIsContainer, FourCC("fuzz"), 0, 1, 4, "data", &added) == kNoErr) {
        const std::vector<uint8_t> bytes = QTAtomContainerData(container)->bytes;
        QTAtomContainer again = nullptr;
        // The bytes are compared only after a successful read, when again has been set.
        if (QTAtomContainerFromBytes(bytes.data(), int64_t(bytes.size()), &again) != kNoErr ||
            QTAtomContainerData(again)->bytes != bytes) {
            std::fprintf(stderr, "a container with a new atom does not read back\n");
            std::abort();
        }
        QTDisposeAtomContainer(again);
    }
    QTDisposeAtomContainer(container);
    return 0;
}
