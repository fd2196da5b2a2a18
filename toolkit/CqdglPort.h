// The OpenGL port of a GL window: it gives the window's surface a pixel format, a rendering
// context and through it a list space, and offers drawing code the portable port interface
// (CoglPort) with the caches of the list space (fonts, icons, textures).
//
// Contexts are organised by named context classes and named share groups kept in a registry
// (CqdglRegistry; the program has one, CqdglRegistry::Process()). A class fixes the pixel format
// and decides whether all its windows use one context (shared), and whether that context
// outlives them (kept); a share group makes separately created contexts share display lists and
// textures. A port attached without a registered class name gets a temporary default class: its
// own context and list space, shared with nobody, which is how every GL view of the program
// attaches.
//
//     port.Attach(&surface, nullptr);   // pixel format, context, list space
//     port.MakeCurrent(); ... draw ...; port.SwapBuffers();
//     port.Detach();                    // the context goes with its last port
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/CqdSharedObject.h"
#include "core/CqdSize.h"
#include "core/CqdString.h"
#include "toolkit/CoglPort.h"
#include "toolkit/CqdglPlatform.h"

class CqdglListSpace;
class CqdglRegistry;
class CqxglContext;

// What a context class is registered with.
struct ContextClassAttributes {
    // Copied when it is filled in (CqxPixelFormatDescriptor::IsSet); else the class's
    // description stays empty and attaching chooses the port's default format.
    const CqxPixelFormatDescriptor* descriptor = nullptr;
    CqxPixelFormat pixelFormat;
    bool shared = false;
    bool keepContext = false;
    // Null or empty: no share group.
    const char* shareGroupName = nullptr;
};

class CqdglPort : public CoglPort {
public:
    class ContextClass : public CqdSharedObject {
    public:
        explicit ContextClass(const ContextClassAttributes& attributes);
        // Lets go of the kept context.
        ~ContextClass() override;

        bool shared = false;
        bool hasShareGroup = false;
        bool keepContext = false;
        CqdString shareGroupName;
        CqxPixelFormatDescriptor descriptor;
        CqxPixelFormat pixelFormat;
        CqxglContext* keptContext = nullptr;
        // The contexts made for the class (no references held), by identity.
        std::set<CqxglContext*> contexts;
    };

    struct ShareGroup {
        CqxPixelFormat pixelFormat;
        std::set<CqxglContext*> contexts;
    };

    // The port works on platform's windows with the classes and groups of registry (the
    // program's when null); both outlive the port.
    explicit CqdglPort(CqdglPlatform& platform, CqdglRegistry* registry = nullptr);
    // Detaches.
    ~CqdglPort() override;
    CqdglPort(const CqdglPort&) = delete;
    CqdglPort& operator=(const CqdglPort&) = delete;

    bool MakeCurrent() override;
    // The context is current, on this port's surface.
    bool IsCurrent() override;
    bool IsValid() override;
    const CoglContext* GetContext() const override;
    CoglContext* GetContext() override;
    // The format to use when the class names none; 0 when the surface supports none.
    virtual int ChooseDefaultPixelFormat(CqdglSurface& surface) = 0;

    // Ends the frame on the surface: a buffer swap, or a flush for a single-buffered format.
    bool SwapBuffers();
    // Attaches to a surface under the context class of that name (null: the default class).
    // False, leaving the port detached, when the port is attached already, when no pixel format
    // can be had, or when no context can be made.
    bool Attach(CqdglSurface* surface, const char* className);
    // Makes the context current one last time, lets go of it (the last port of a context destroys
    // it and takes it out of its class and share group) and forgets the surface.
    void Detach();

    CqdglSurface* GetSurface() const { return m_surface; }
    CqxglContext* GetGLContext() const { return m_context; }
    CqdglListSpace* GetGLListSpace() const;
    CqdglPlatform& GetPlatform() const { return m_platform; }
    CqdglRegistry& GetRegistry() const { return m_registry; }
    const CqdString& GetClassName() const { return m_className; }
    const CqdString& GetShareGroupName() const { return m_shareGroupName; }

    // The list space's fonts and icons (CqdglListSpace); 0, false or nothing without a context.
    std::uint32_t CreateBitmapFont(int pointSize, const char* faceName);
    std::uint32_t FindBitmapFont(int pointSize, const char* faceName);
    bool ReleaseBitmapFont(std::uint32_t listBase);
    bool HasBitmapFont(std::uint32_t listBase);
    int GetBitmapFontSize(std::uint32_t listBase);
    int CreateGLIcon(int resourceId, int width, int height);
    int FindGLIcon(int resourceId, int width, int height);
    bool ReleaseGLIcon(int id);
    bool HasGLIcon(int id);
    void DrawGLIcon(int id);

private:
    CqdglPlatform& m_platform;
    CqdglRegistry& m_registry;
    CqxglContext* m_context = nullptr;
    CqdglSurface* m_surface = nullptr;
    CqdString m_className;
    CqdString m_shareGroupName;
};

// The context classes and share groups of a program, by exact (case-sensitive) name.
class CqdglRegistry {
public:
    CqdglRegistry() = default;
    ~CqdglRegistry();
    CqdglRegistry(const CqdglRegistry&) = delete;
    CqdglRegistry& operator=(const CqdglRegistry&) = delete;

    // The program's registry.
    static CqdglRegistry& Process();

    // A new name gets a class built from the attributes; a known one keeps its class. Either way
    // the class gains a reference. False for an empty name.
    bool RegisterContextClass(const CqdString& name, const ContextClassAttributes& attributes);
    // Drops one registration; a class that keeps its context stays. False for an unknown name.
    bool UnregisterContextClass(const CqdString& name);
    // Adds an empty group for a new name. False for an empty name.
    bool CreateShareGroup(const CqdString& name);
    bool RemoveShareGroup(const CqdString& name);

    CqdglPort::ContextClass* FindContextClass(const CqdString& name) const;
    CqdglPort::ShareGroup* FindShareGroup(const CqdString& name);

private:
    std::map<CqdString, CqdglPort::ContextClass*> m_classes;
    std::map<CqdString, CqdglPort::ShareGroup> m_groups;
};

// The program's registry (CqdglRegistry::Process()).
bool RegisterContextClass(const char* name, const ContextClassAttributes& attributes);
bool UnregisterContextClass(const char* name);
bool CreateShareGroup(const char* name);
bool RemoveShareGroup(const char* name);
