// What the main kernel announces: the project loaded, emptied, saved or renamed and a shot whose
// image was found while loading (type 1000000, one sub id each); every selection change with the
// selection before and after (1000004); a shot whose image could not be found, which a subscriber
// may answer with a path to try (1000007); an element renamed by the user (1000010).
#pragma once

#include <cstdint>
#include <set>

#include "core/CqdNotifier.h"
#include "core/CqdShotNotFoundNotifier.h"
#include "core/CqdString.h"

enum DatabaseNotifierSubId : int {
    kDatabaseLoaded = 0,
    kDatabaseEmptied = 1,
    kDatabaseSaved = 2,
    kDatabaseNameChanged = 3,
    kDatabaseShotLoaded = 4,
};

class CqdDatabaseNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000000;
    explicit CqdDatabaseNotifier(int subId) : CqdNotifier(kTypeId, subId) {}
};

class CqdDatabaseLoadedNotifier : public CqdDatabaseNotifier {
public:
    CqdDatabaseLoadedNotifier() : CqdDatabaseNotifier(kDatabaseLoaded) {}
};

class CqdDatabaseEmptiedNotifier : public CqdDatabaseNotifier {
public:
    CqdDatabaseEmptiedNotifier() : CqdDatabaseNotifier(kDatabaseEmptied) {}
};

class CqdDatabaseSavedNotifier : public CqdDatabaseNotifier {
public:
    CqdDatabaseSavedNotifier() : CqdDatabaseNotifier(kDatabaseSaved) {}
};

class CqdDatabaseNameChangedNotifier : public CqdDatabaseNotifier {
public:
    CqdDatabaseNameChangedNotifier() : CqdDatabaseNotifier(kDatabaseNameChanged) {}
};

class CqdDatabaseShotLoadedNotifier : public CqdDatabaseNotifier {
public:
    explicit CqdDatabaseShotLoadedNotifier(int32_t shotId)
        : CqdDatabaseNotifier(kDatabaseShotLoaded), m_shotId(shotId) {}
    int32_t GetShotId() const { return m_shotId; }

private:
    int32_t m_shotId;
};

// Why a selection notifier was published.
enum SelectionChangeCause : int {
    kSelectionChangedByUser = 0,
    kSelectionAfterLoad = 5,
    kSelectionAfterNewProject = 6,
};

class CqdSelectionChangeNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000004;
    explicit CqdSelectionChangeNotifier(int cause) : CqdNotifier(kTypeId, 0), m_cause(cause) {}

    int GetCause() const { return m_cause; }
    int32_t GetTypeBefore() const { return m_typeBefore; }
    int32_t GetTypeAfter() const { return m_typeAfter; }
    const std::set<int32_t>& GetIdsBefore() const { return m_before; }
    const std::set<int32_t>& GetIdsAfter() const { return m_after; }
    void SetBefore(int32_t type, std::set<int32_t> ids) {
        m_typeBefore = type;
        m_before = std::move(ids);
    }
    void SetAfter(int32_t type, std::set<int32_t> ids) {
        m_typeAfter = type;
        m_after = std::move(ids);
    }

private:
    int m_cause;
    int32_t m_typeBefore = 0;
    int32_t m_typeAfter = 0;
    std::set<int32_t> m_before;
    std::set<int32_t> m_after;
};

class CqdElementRenamedNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000010;
    explicit CqdElementRenamedNotifier(int32_t elementId) : CqdNotifier(kTypeId, 0), m_elementId(elementId) {}
    int32_t GetElementId() const { return m_elementId; }

private:
    int32_t m_elementId;
};
