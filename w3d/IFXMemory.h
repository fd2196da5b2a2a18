// The writer's three memory functions for its arrays: the C library's allocation, reallocation
// and release. Failure is a null result, which the caller turns into IFX_E_OUT_OF_MEMORY.
#pragma once

#include <cstddef>

void* IFXAllocate(size_t size);
void* IFXReallocate(void* block, size_t size);
void IFXDeallocate(void* block);
