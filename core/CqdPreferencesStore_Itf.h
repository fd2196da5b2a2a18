// Where the preferences kernel keeps its record between runs. The kernel knows when to load and
// save, the store knows the file's form: a program hands its kernel the store of the form it uses
// (the QDML preferences file, qdml/CqdPreferencesFile.h) at start-up, and a test may hand it one
// that keeps the record in memory. A kernel without a store loads nothing and cannot save.
#pragma once

#include "core/CqdPreferences.h"
#include "core/CqdString.h"

class CqdPreferencesStore_Itf {
public:
    virtual ~CqdPreferencesStore_Itf() = default;

    // Writes the record to path; false when it could not be written, any file already there then
    // being unchanged.
    virtual bool SaveFile(const CqdPreferences& preferences, const CqdString& path) = 0;
    // Reads the keys found at path into the record (what each missing key holds is the store's
    // rule); false when the file cannot be read as a preferences file.
    virtual bool LoadFile(CqdPreferences& preferences, const CqdString& path) = 0;
};
