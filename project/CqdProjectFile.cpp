// The project file reader and writer of the database. They are not built yet: both answer a
// failure that says so, which the main kernel reports like any other read or write failure.
#include <cerrno>

#include "project/CqdDatabase.h"

bool CqdDatabase::ReadProjectFile(const CqdString&, int32_t, CqdEntity*) {
    SetFileError(ENOSYS, CqdString("Project files cannot be read by this build."));
    return false;
}

bool CqdDatabase::WriteProjectFile(const CqdString&) {
    SetFileError(ENOSYS, CqdString("Project files cannot be written by this build."));
    return false;
}
