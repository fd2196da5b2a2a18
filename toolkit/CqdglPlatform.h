// The window system's side of OpenGL, as the port (CqdglPort) needs it: pixel formats of the
// windows GL draws into, rendering contexts that may share their display lists and textures with
// a partner made before, making a context current on a window, and presenting a frame. The
// window toolkit implements it on GLX (toolkit/wx/CqxglPlatform.h); tests drive the port's
// bookkeeping on a fake.
//
// A pixel format is named by a positive index that the platform hands out; 0 is no format.
#pragma once

#include <cstdint>
#include <memory>

class CoglDriver;

// What a port draws into: a window with a pixel format.
class CqdglSurface {
public:
    virtual ~CqdglSurface() = default;
};

// A rendering context of the platform.
class CqdglNativeContext {
public:
    virtual ~CqdglNativeContext() = default;
};

// The description of a pixel format a window asks for or has.
struct CqxPixelFormatDescriptor {
    enum : std::uint32_t {
        kDoubleBuffer = 0x01,
        kDrawToWindow = 0x04,
        kSupportOpenGL = 0x20,
    };
    // The size of a filled-in description; any other size marks a description nobody filled in.
    static constexpr std::uint16_t kSize = 40;

    std::uint16_t size = 0;
    std::uint16_t version = 0;
    std::uint32_t flags = 0;
    // 0: RGBA.
    std::uint8_t pixelType = 0;
    std::uint8_t colorBits = 0;
    std::uint8_t alphaBits = 0;
    std::uint8_t depthBits = 0;
    std::uint8_t stencilBits = 0;
    // 0: the main plane.
    std::uint8_t layerType = 0;

    bool IsSet() const { return size == kSize; }
    bool IsDoubleBuffered() const { return (flags & kDoubleBuffer) != 0; }
    bool operator==(const CqxPixelFormatDescriptor&) const = default;

    // RGBA, 24 colour bits, 32 depth bits, double-buffered, drawing to a window with OpenGL:
    // the format of every GL view of the program.
    static CqxPixelFormatDescriptor Default();
};

class CqdPixelFormat {
public:
    virtual ~CqdPixelFormat() = default;
    virtual void Clear() = 0;
    virtual bool IsValid() const = 0;
};

class CqxPixelFormat : public CqdPixelFormat {
public:
    CqxPixelFormat() = default;
    explicit CqxPixelFormat(std::int32_t index) : m_index(index) {}

    void Clear() override { m_index = 0; }
    bool IsValid() const override { return m_index > 0; }
    std::int32_t GetIndex() const { return m_index; }
    bool operator==(const CqxPixelFormat& other) const { return m_index == other.m_index; }

private:
    std::int32_t m_index = 0;
};

class CqdglPlatform {
public:
    virtual ~CqdglPlatform() = default;

    // The format that best matches the description; 0 when none does.
    virtual int ChoosePixelFormat(CqdglSurface& surface, const CqxPixelFormatDescriptor& wanted) = 0;
    // The actual description of a format; false for an unknown index.
    virtual bool DescribePixelFormat(CqdglSurface& surface, int index, CqxPixelFormatDescriptor& out) = 0;
    // The surface's format, 0 before one is set.
    virtual int GetPixelFormat(CqdglSurface& surface) = 0;
    // Gives the surface its format; a surface keeps the first format it gets, so setting another
    // one fails.
    virtual bool SetPixelFormat(CqdglSurface& surface, int index, const CqxPixelFormatDescriptor& descriptor) = 0;

    // A new context for the surface's format, sharing display lists and textures with partner
    // when one is given; null when it cannot be made or cannot share.
    virtual std::unique_ptr<CqdglNativeContext> CreateContext(CqdglSurface& surface, CqdglNativeContext* partner) = 0;
    // Makes context current on surface for the calling thread; both null releases the current one.
    virtual bool MakeCurrent(CqdglSurface* surface, CqdglNativeContext* context) = 0;
    virtual bool IsCurrentContext(const CqdglNativeContext& context) = 0;
    virtual bool IsCurrentSurface(const CqdglSurface& surface) = 0;
    // Presents the back buffer of a double-buffered surface.
    virtual bool SwapBuffers(CqdglSurface& surface) = 0;
    // Sends the current context's commands to be drawn (a single-buffered surface's frame end).
    virtual void Flush() = 0;

    // The OpenGL calls of the caches of the contexts made here.
    virtual CoglDriver& GetDriver() = 0;
};
