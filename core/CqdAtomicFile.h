// Replace-on-commit files live with the platform layer, where the movie writer uses them too;
// this name stays so that its many users need not change.
#pragma once

#include "platform/CqdAtomicFile.h"
