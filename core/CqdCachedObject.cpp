/*
 * Defines the virtual destructor out of line, in this one translation unit.
 */
#include "core/CqdCachedObject.h"

CqdCachedObject::~CqdCachedObject() = default;
