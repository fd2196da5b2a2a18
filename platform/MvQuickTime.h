// Our own movie layer, in the place of the movie toolbox that the QuickTime export was written
// for: the one header its code includes. MvQtBase.h holds the shared types, results, file
// names and memory handles; MvQtAtoms.h the atom containers; MvQtMovies.h movies,
// tracks, media, samples and movie files; MvQtCompression.h components, pictures, compressors
// and graphics importers. All of it is in namespace MvQt and writes real movie files that the
// video library's tools read; nothing outside platform/ sees a codec library's headers.
#pragma once

#include "platform/MvQtAtoms.h"
#include "platform/MvQtBase.h"
#include "platform/MvQtCompression.h"
#include "platform/MvQtMovies.h"
