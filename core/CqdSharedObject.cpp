/*
 * Drops a holder and, at the last one, destroys through Destroy.
 */
#include "core/CqdSharedObject.h"

CqdSharedObject::~CqdSharedObject() = default;

int32_t CqdSharedObject::Release() {
    const int32_t count = --m_refCount;
    if (count > 0) return count;
    Destroy();
    return 0;
}

void CqdSharedObject::Destroy() { delete this; }
