// One project in memory. So far it keeps what the kernels need of it: the per-type selections
// of element ids, the current selection type and the modified flag; the element registries join
// it as the element classes arrive. Its inherited name is the project's file path, set by the
// main kernel. Used from one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "core/CqdDequeIterator.h"
#include "core/CqdElement.h"

// The element type of an id is its top 8 bits; the low 24 are a serial within the type.
enum ElementType : int32_t {
    kNoElementType = 0,
    kShotElement = 1,
    kStitchElement = 2,
    kCameraDeviceElement = 3,
    kEntityElement = 4,
    kLocatorElement = 5,
    kMonoCalibrationManipElement = 6,
};

constexpr int kElementTypeShift = 24;
constexpr int32_t kElementSerialMask = 0xFFFFFF;

constexpr int32_t ElementTypeOf(int32_t elementId) { return elementId >> kElementTypeShift; }
constexpr int32_t MakeElementId(int32_t type, int32_t serial) {
    return static_cast<int32_t>((static_cast<uint32_t>(type) << kElementTypeShift) |
                                (static_cast<uint32_t>(serial) & kElementSerialMask));
}

class CqdDatabase : public CqdElementNamed {
public:
    using Selection = std::deque<int32_t>;

    CqdDatabase() = default;
    CqdDatabase(const CqdDatabase&) = delete;
    CqdDatabase& operator=(const CqdDatabase&) = delete;
    ~CqdDatabase() override = default;

    void SetModified(bool modified) { m_modified = modified; }
    bool IsModified() const { return m_modified; }

    // Selections: one list of ids per element type, newest addition first. Every change sets
    // the modified flag. An iterator stays valid until ClearAllSelections.
    bool HasSelection(int32_t type) const;
    bool IsCurrentSelectionType(int32_t type) const { return type == m_selectionType; }
    int32_t GetSelectionType() const { return m_selectionType; }
    CqdDequeIterator<int32_t> GetCurrentSelection() { return GetSelection(m_selectionType); }
    // A type without a list gets an empty one.
    CqdDequeIterator<int32_t> GetSelection(int32_t type) { return CqdDequeIterator<int32_t>(m_selections[type]); }
    bool IsInCurrentSelection(int32_t elementId);
    bool IsSelected(int32_t elementId);
    // The id becomes the whole selection of its type, and that type the current one.
    void SetSelection(int32_t elementId);
    // Puts the id at the front of its type's list (no duplicate test) and makes the type current.
    void AddToSelection(int32_t elementId);
    void ToggleSelection(int32_t elementId);
    // Removes the first occurrence of the id; the current type stays.
    void RemoveFromSelection(int32_t elementId);
    void ClearSelection(int32_t type);
    void ClearAllSelections();

private:
    static bool Contains(const Selection& list, int32_t elementId);

    std::map<int32_t, Selection> m_selections;
    int32_t m_selectionType = kNoElementType;
    bool m_modified = false;
};
