// What the shot kernel announces (type 4000000): a shot added to or released from the project, a
// shot's image source reopened, cameras changed (during a drag without the final flag, once more
// with it when the drag ends), overlay modes switched and image transformations changed. Each
// carries the ids of the shots concerned, ascending; the transformation notifier also carries
// every shot's code from before the change, so that views can turn their thumbnails back.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "core/CqdNotifier.h"

enum ShotNotifierSubId : int {
    kShotAdded = 0,
    kShotReleased = 1,
    kShotSequenceChanged = 2,
    kShotCameraChanged = 4,
    kShotOverlayChanged = 5,
    kShotTransformationChanged = 6,
};

class CqdShotNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 4000000;

    explicit CqdShotNotifier(int subId, std::set<int32_t> shotIds = {})
        : CqdNotifier(kTypeId, subId), m_shotIds(std::move(shotIds)) {}

    const std::set<int32_t>& GetShotIds() const { return m_shotIds; }
    void AddShotId(int32_t id) { m_shotIds.insert(id); }

private:
    std::set<int32_t> m_shotIds;
};

class CqdAddShotNotifier : public CqdShotNotifier {
public:
    explicit CqdAddShotNotifier(int32_t shotId) : CqdShotNotifier(kShotAdded, {shotId}) {}
};

class CqdReleaseShotNotifier : public CqdShotNotifier {
public:
    explicit CqdReleaseShotNotifier(int32_t shotId) : CqdShotNotifier(kShotReleased, {shotId}) {}
};

class CqdShotSequenceChangeNotifier : public CqdShotNotifier {
public:
    explicit CqdShotSequenceChangeNotifier(int32_t shotId) : CqdShotNotifier(kShotSequenceChanged, {shotId}) {}
};

class CqdShotCameraChangeNotifier : public CqdShotNotifier {
public:
    explicit CqdShotCameraChangeNotifier(bool final) : CqdShotNotifier(kShotCameraChanged), m_final(final) {}
    // Set once an interactive change has ended (its action completed).
    bool IsFinal() const { return m_final; }

private:
    bool m_final;
};

class CqdShotOverlayChangeNotifier : public CqdShotNotifier {
public:
    CqdShotOverlayChangeNotifier() : CqdShotNotifier(kShotOverlayChanged) {}
};

class CqdShotTransformationChangeNotifier : public CqdShotNotifier {
public:
    CqdShotTransformationChangeNotifier(int32_t shotId, int32_t previousCode)
        : CqdShotNotifier(kShotTransformationChanged, {shotId}), m_previous{{shotId, previousCode}} {}
    const std::map<int32_t, int32_t>& GetPreviousCodes() const { return m_previous; }

private:
    std::map<int32_t, int32_t> m_previous;
};
