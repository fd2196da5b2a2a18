/*
 * Fills in the standard pixel format description; setting size to kSize is what makes IsSet()
 * accept it.
 */
#include "toolkit/CqdglPlatform.h"

CqxPixelFormatDescriptor CqxPixelFormatDescriptor::Default() {
    CqxPixelFormatDescriptor d;
    d.size = kSize;
    d.version = 1;
    d.flags = kDrawToWindow | kSupportOpenGL | kDoubleBuffer;
    d.pixelType = 0;
    d.colorBits = 24;
    d.depthBits = 32;
    d.layerType = 0;
    return d;
}
