// Atom containers: the tree of typed, numbered atoms that movie samples and sample descriptions
// carry (the VR world, node and panorama records are built from them). A container is made
// empty, filled with QTInsertChild, and handed to the movie calls as bytes through
// QTAtomContainerData, always in the serialised form of the file format:
//
//   12-byte container header (10 reserved bytes, a 16-bit lock count), then the root atom
//   'sean' with id 1; every atom is a 20-byte header (32-bit size, type, 32-bit id, 2 reserved
//   bytes, 16-bit child count, 4 reserved bytes) followed by either its data or its children.
//
// All fields are big-endian; atom data is stored byte for byte as given. QTAtom values name
// atoms of one container and stay valid while it lives, whatever is inserted later.
#pragma once

#include <cstdint>

#include "platform/MvQtBase.h"

namespace MvQt {

class AtomContainerRecord;
using QTAtomContainer = AtomContainerRecord*;
using QTAtom = int32_t;
using QTAtomType = OSType;
using QTAtomID = int32_t;

// The root of a container, as a parent.
constexpr QTAtom kParentAtomIsContainer = 0;
// Size of the container header and of an atom header.
constexpr int kAtomContainerHeaderSize = 12;
constexpr int kAtomHeaderSize = 20;

OSErr QTNewAtomContainer(QTAtomContainer* container);
OSErr QTDisposeAtomContainer(QTAtomContainer container);

// Inserts an atom under `parent`. An id of 0 asks for the lowest positive id that no atom of
// that type under the parent has. `index` places it among the parent's atoms of that type:
// 1 .. count puts it before the atom of that index, 0 or count + 1 after all the parent's
// children. `data` (dataSize bytes, may be null for 0) is copied; an atom with data can have no
// children. *newAtom (may be null) gets the new atom.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, int16_t index,
                    int32_t dataSize, const void* data, QTAtom* newAtom);
OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* type, QTAtomID* id);

// Reading back. A type of 0 counts or finds children of any type.
int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parent, QTAtomType type);
// The index-th (from 1) child of that type, or 0; *id (may be null) gets its id.
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parent, QTAtomType type, int16_t index, QTAtomID* id);
// The child of that type and id, or 0; *index (may be null) gets its index among its type.
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, int16_t* index);
// The atom's data, valid until the next insertion; kErrAtomHasData for an atom with children.
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize, const uint8_t** data);

// The serialised container, kept current by every insertion and owned by the container: never
// dispose of it, and do not change it.
Handle QTAtomContainerData(QTAtomContainer container);
// A container read from serialised bytes, which are treated as hostile: sizes, counts and depth
// are checked, the root must be 'sean', the bytes must end with it, and no parent may have two
// children of one type and id. kErrBadAtoms when the bytes are not such a container.
OSErr QTAtomContainerFromBytes(const uint8_t* data, int64_t size, QTAtomContainer* container);

}  // namespace MvQt
