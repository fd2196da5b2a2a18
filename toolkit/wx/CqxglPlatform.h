// OpenGL on the X display through GLX, for the GL port (CqdglPlatform): pixel formats are GLX
// frame-buffer configurations, named by their configuration id; surfaces are GL canvases
// (CqxGLCanvas), which take their configuration when they are made and keep it; contexts are
// wx's GL contexts, made to share lists with a partner when one is given. The driver makes the
// caches' OpenGL calls on the current context (CqxglDriver.h).
#pragma once

#include "toolkit/CqdglPlatform.h"
#include "toolkit/wx/CqxglDriver.h"

class CqxglPlatform : public CqdglPlatform {
public:
    // The one platform of the program's X display.
    static CqxglPlatform& Instance();

    // The configuration that matches the description best: RGBA, at least the colour, alpha and
    // stencil bits asked for, double-buffered when asked (single-buffered when not, either when
    // the display has no such configuration), and at least the depth bits asked for or, when the
    // display has none that deep, the deepest it has of at least 24, else 16 bits. 0 when none
    // matches.
    static int ChooseConfig(const CqxPixelFormatDescriptor& wanted);

    int ChoosePixelFormat(CqdglSurface& surface, const CqxPixelFormatDescriptor& wanted) override;
    bool DescribePixelFormat(CqdglSurface& surface, int index, CqxPixelFormatDescriptor& out) override;
    static bool DescribeConfig(int index, CqxPixelFormatDescriptor& out);
    int GetPixelFormat(CqdglSurface& surface) override;
    bool SetPixelFormat(CqdglSurface& surface, int index, const CqxPixelFormatDescriptor& descriptor) override;
    std::unique_ptr<CqdglNativeContext> CreateContext(CqdglSurface& surface, CqdglNativeContext* partner) override;
    bool MakeCurrent(CqdglSurface* surface, CqdglNativeContext* context) override;
    bool IsCurrentContext(const CqdglNativeContext& context) override;
    bool IsCurrentSurface(const CqdglSurface& surface) override;
    bool SwapBuffers(CqdglSurface& surface) override;
    void Flush() override;
    CoglDriver& GetDriver() override { return m_driver; }

private:
    CqxglDriver m_driver;
};
