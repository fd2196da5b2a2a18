// The notifiers by which the preferences kernel tells the rest of the program what changed in the
// preferences (type id 1000001, told apart by sub id). Views subscribe to those that concern them
// and redraw or rebuild textures; the main frame answers a failed save with another path. Each is
// built on the publisher's stack, published once and destroyed.
#pragma once

#include <cstdint>
#include <set>

#include "core/CqdNotifier.h"
#include "core/CqdString.h"

// The sub ids of the preferences notifiers.
enum CqdPreferencesNotifierId : int {
    kPreferencesTypeId = 1000001,
    kPreferencesNameChanged = 1,
    kPreferencesSaveImpossible = 2,
    kPreferences2DChanged = 3,
    kPreferences3DChanged = 4,
    kPreferences2DTextureChanged = 5,
    kPreferences3DTextureChanged = 6,
    kPreferencesSceneGraphChanged = 7,
    kPreferencesObjectTextureChanged = 8,
};

// The preferences file name has changed (after a new name is set, and after every load).
class CqdPreferencesNameChangedNotifier : public CqdNotifier {
public:
    CqdPreferencesNameChangedNotifier() : CqdNotifier(kPreferencesTypeId, kPreferencesNameChanged) {}
};

// Writing the preferences file failed. A subscriber may put another path into path, which the
// kernel then uses.
class CqdPreferencesSaveImpossibleNotifier : public CqdNotifier {
public:
    CqdPreferencesSaveImpossibleNotifier() : CqdNotifier(kPreferencesTypeId, kPreferencesSaveImpossible) {}

    CqdString path;
};

// Preferences shown by 2D views may have changed.
class Cqd2DPrefsChangeNotifier : public CqdNotifier {
public:
    Cqd2DPrefsChangeNotifier() : CqdNotifier(kPreferencesTypeId, kPreferences2DChanged) {}
};

// Preferences shown by 3D views may have changed.
class Cqd3DPrefsChangeNotifier : public CqdNotifier {
public:
    Cqd3DPrefsChangeNotifier() : CqdNotifier(kPreferencesTypeId, kPreferences3DChanged) {}
};

// "MV-2DTextureSize" changed: thumbnails and 2D textures are to be rebuilt.
class Cqd2DTexturePrefsChangeNotifier : public CqdNotifier {
public:
    Cqd2DTexturePrefsChangeNotifier() : CqdNotifier(kPreferencesTypeId, kPreferences2DTextureChanged) {}
};

// "MV-3DTextureSize" (or, on confirmed pages, "MV-Equalization") changed: 3D textures are to be
// rebuilt.
class Cqd3DTexturePrefsChangeNotifier : public CqdNotifier {
public:
    Cqd3DTexturePrefsChangeNotifier() : CqdNotifier(kPreferencesTypeId, kPreferences3DTextureChanged) {}
};

// The scene-graph preferences whose item numbers the set holds have changed (numbers 0 to 22, the
// scene items of the key table).
class CqdSgPrefsChangeNotifier : public CqdNotifier {
public:
    CqdSgPrefsChangeNotifier() : CqdNotifier(kPreferencesTypeId, kPreferencesSceneGraphChanged) {}

    void Insert(int32_t item) { m_items.insert(item); }
    const std::set<int32_t>& GetItems() const { return m_items; }

private:
    std::set<int32_t> m_items;
};

// "WB-ObjectTextureSize" changed.
class CqdObjectTexturePrefsChangeNotifier : public CqdNotifier {
public:
    CqdObjectTexturePrefsChangeNotifier() : CqdNotifier(kPreferencesTypeId, kPreferencesObjectTextureChanged) {}
};
