// Base of objects held by several owners at once that destroy themselves when the last owner
// lets go (drawing and OpenGL resources). Each holder calls AddRef once for its hold and
// Release once when done; the object deletes itself in Release. The count is not atomic:
// shared objects live on the user-interface thread.
#pragma once

#include <cstdint>

class CqdSharedObject {
public:
    CqdSharedObject() = default;
    // A copy is a new object without holders; assignment keeps the target's own count.
    CqdSharedObject(const CqdSharedObject&) {}
    CqdSharedObject& operator=(const CqdSharedObject&) { return *this; }
    virtual ~CqdSharedObject() = 0;

    int32_t GetRefCount() const { return m_refCount; }
    int32_t AddRef() { return ++m_refCount; }
    // Returns the new count, or 0 after destroying the object (at 0 or below, so an object
    // that was never added is destroyed too). Do not touch the object after a 0.
    int32_t Release();

protected:
    virtual void Destroy();

private:
    int32_t m_refCount = 0;
};
