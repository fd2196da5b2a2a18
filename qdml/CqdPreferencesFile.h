// The preferences file: a QDML document whose root holds one "PREFS" with one typed value element
// per preference key, in key-table order. The preferences kernel of the core reaches it through
// the store a program gives it at start-up (the core cannot link the QDML layer itself):
//
//     static CqdPreferencesFile file;
//     preferencesKernel.SetStore(&file);
//
// Saving writes a temporary file beside the target and renames it over the target, so a failed
// save leaves the old file whole and reports false. Loading treats the file as hostile: values of
// the wrong kind are ignored, sizes that feed a logarithm or a power fall back to an allowed value,
// and a damaged file still yields the values read before the damage.
#pragma once

#include "core/CqdPreferences.h"
#include "core/CqdPreferencesStore_Itf.h"
#include "core/CqdString.h"

// False when the file could not be written; any file already at path is then unchanged.
bool CqdSavePreferencesFile(const CqdPreferences& preferences, const CqdString& path);
// Reads every key the file holds into preferences; the others keep their values, except the two
// codec settings blocks, which become empty when the file lacks them. False when the file cannot
// be read as a whole, or its root is not "QDML" (then nothing is changed).
bool CqdLoadPreferencesFile(CqdPreferences& preferences, const CqdString& path);
// The two operations above as the preferences kernel's store.
class CqdPreferencesFile : public CqdPreferencesStore_Itf {
public:
    bool SaveFile(const CqdPreferences& preferences, const CqdString& path) override {
        return CqdSavePreferencesFile(preferences, path);
    }
    bool LoadFile(CqdPreferences& preferences, const CqdString& path) override {
        return CqdLoadPreferencesFile(preferences, path);
    }
};
