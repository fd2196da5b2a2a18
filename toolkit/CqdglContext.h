// A rendering context of a GL window, shared by reference count among the ports that draw with
// it (CqdglPort). CqdglContext holds what every context has, its list space (one reference) and
// whether its format is double-buffered; CqxglContext adds the platform's context (CqdglPlatform)
// and the operations on it.
#pragma once

#include <memory>

#include "core/CqdSharedObject.h"
#include "toolkit/CoglPort.h"
#include "toolkit/CqdglListSpace.h"

class CqdglNativeContext;
class CqdglPlatform;
class CqdglSurface;

class CqdglContext : public CqdSharedObject, public CoglContext {
public:
    // Lets go of its list space.
    ~CqdglContext() override;

    const CoglListSpace* GetListSpace() const override { return m_listSpace; }
    CoglListSpace* GetListSpace() override { return m_listSpace; }
    CqdglListSpace* GetGLListSpace() const { return m_listSpace; }
    bool IsDoubleBuffered() const { return m_doubleBuffered; }

protected:
    CqdglListSpace* m_listSpace = nullptr;
    bool m_doubleBuffered = false;
};

class CqxglContext : public CqdglContext {
public:
    explicit CqxglContext(CqdglPlatform& platform) : m_platform(platform) {}
    // Releases the list space, and the platform context, which stops being current first.
    ~CqxglContext() override;

    // Makes the platform context for the surface: sharing lists with partner (and then its list
    // space) when one is given, else with a new list space. False when the object already has a
    // context or a list space, or when the platform refuses.
    bool Create(CqdglSurface& surface, CqxglContext* partner);
    // Current on the surface; nothing to do when it is already.
    bool MakeCurrent(CqdglSurface& surface);
    // Ends a frame: swaps the buffers of a double-buffered format, flushes a single-buffered one.
    bool SwapOrFlush(CqdglSurface& surface);

    bool IsCurrent() const override;
    bool IsValid() const override { return m_native && m_listSpace; }
    CqdglNativeContext* GetNative() const { return m_native.get(); }

private:
    CqdglPlatform& m_platform;
    std::unique_ptr<CqdglNativeContext> m_native;
};
