/*
 * Rounds zero-byte requests up to one byte, so a null result means failure.
 */
#include "w3d/IFXMemory.h"

#include <cstdlib>

void* IFXAllocate(size_t size) { return std::malloc(size ? size : 1); }

void* IFXReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void IFXDeallocate(void* block) { std::free(block); }
