// The temporary files the program writes beside their targets (CqdAtomicFile), known by name so
// that none outlives the program. Each temporary is hidden, carries the number of the process
// that made it ("." target ".mv" pid "-" twelve hex digits, then the writer's suffix), and is
// listed here while it exists: a program ended by a second signal removes the listed ones from its
// handler, and a program that could not (killed) leaves names that the next run tells from live
// ones by their owner, which no longer runs.
//
//     std::string name = CqdMakeTemporaryName("/out/pano.tif", ".tif");  // "/out/.pano.tif.mv4711-...tif"
//     CqdRegisterTemporary(name);  ... CqdUnregisterTemporary(name);
//     CqdRemoveRegisteredTemporaries();                 // from a signal handler
//     CqdRemoveStaleTemporaries("/out");                // at the start of a run
#pragma once

#include <cstdint>
#include <string>

// A fresh name for a temporary beside `target`, ending in `suffix`, owned by this process; the
// file is not made.
std::string CqdMakeTemporaryName(const std::string& target, const std::string& suffix, uint64_t unique);

// The list of the temporaries that exist. It holds a fixed number of names (more are not listed,
// and are left to the next run's clean-up); registering and unregistering are safe on any thread.
void CqdRegisterTemporary(const std::string& path);
void CqdUnregisterTemporary(const std::string& path);

// Removes every listed temporary. Only async-signal-safe calls: meant for a signal handler that
// ends the program.
void CqdRemoveRegisteredTemporaries() noexcept;

// Removes the temporaries of this program in `folder` whose owner no longer runs: no process has
// its number, or the one that has it started after the temporary was last written (the number was
// used again). Returns how many were removed. Files of other names are never touched.
int CqdRemoveStaleTemporaries(const std::string& folder);
