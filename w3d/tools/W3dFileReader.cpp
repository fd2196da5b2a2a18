#include "w3d/tools/W3dFileReader.h"
