// The portable face of an OpenGL window that drawing code sees: it makes the window's rendering
// context current and reaches the caches of that context, above all the texture registry
// (CoglListSpace.h), by key. CoglContext is the rendering context, CoglListSpace its caches.
//
//     if (port->MakeCurrent() && !port->GetTexture(key)) port->LoadTexture(key, image);
//     port->BindTexture(key, GL_REPEAT, GL_LINEAR);
#pragma once

#include <cstdint>

class CoglListSpace;
class CqdImage;

class CoglContext {
public:
    virtual ~CoglContext() = default;
    // The context is the calling thread's current one.
    virtual bool IsCurrent() const = 0;
    // It has a rendering context of the platform and a list space.
    virtual bool IsValid() const = 0;
    virtual const CoglListSpace* GetListSpace() const = 0;
    virtual CoglListSpace* GetListSpace() = 0;
};

class CoglPort {
public:
    virtual ~CoglPort() = default;
    virtual bool MakeCurrent() = 0;
    virtual bool IsCurrent() = 0;
    virtual bool IsValid() = 0;
    // Null while the port is not attached to a window.
    virtual const CoglContext* GetContext() const = 0;
    virtual CoglContext* GetContext() = 0;

    // The texture registry of the port's context (CoglListSpace); 0 or false without a context.
    std::uint32_t GetTexture(std::uint32_t key);
    std::uint32_t LoadTexture(std::uint32_t key, const CqdImage& image);
    std::uint32_t BindTexture(std::uint32_t key, int wrap, int filter);
    bool ReleaseTexture(std::uint32_t key);

protected:
    CoglListSpace* GetListSpace();
};
