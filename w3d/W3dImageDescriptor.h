// The form in which a texture image travels between the export, the texture's image source and
// the image tools: its name, size and pixel layout. The pixel bytes go beside it, rows one after
// another without padding, each pixel format bytes (1 grey, 3 red-green-blue, 4 with alpha).
#pragma once

#include <cstdint>

#include "w3d/CIFXStringBuffer.h"

struct W3dImageDescriptor {
    CIFXStringBuffer name;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t size = 0;  // bytes of the data the descriptor goes with
    uint8_t format = 0;
    uint8_t quality = 0;  // colour compression quality, 0 to 100
    uint8_t kind = 0;     // coding of a texture data block; 0 before coding
};
