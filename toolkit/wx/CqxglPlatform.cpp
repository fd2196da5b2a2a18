/*
 * Answers the port's pixel-format and context calls with GLX and wxGLContext. A pixel format index
 * here is the id of a GLX frame-buffer configuration, with 0 for none: ChooseConfig searches for
 * one, DescribeConfig reads it back, and SetPixelFormat only checks it against the canvas.
 * CreateContext wraps a wxGLContext, and MakeCurrent must succeed once before IsCurrentContext can
 * recognise it. Calls that need the canvas fail for a surface that is not a CqxGLCanvas.
 */
#include "toolkit/wx/CqxglPlatform.h"

#include <wx/glcanvas.h>
#include <wx/utils.h>
// After wx: the X headers define macros (None, True, Status ...) that wx's names would meet.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <vector>

#include "toolkit/wx/CqxGLCanvas.h"

namespace {

Display* XDisplay() { return reinterpret_cast<Display*>(wxGetX11Display()); }

// The frame-buffer configuration with that id, or null.
GLXFBConfig FindConfig(int id) {
    Display* display = XDisplay();
    if (!display || id <= 0) return nullptr;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    GLXFBConfig found = nullptr;
    for (int i = 0; configs && i < count && !found; ++i) {
        int value = 0;
        if (glXGetFBConfigAttrib(display, configs[i], GLX_FBCONFIG_ID, &value) == Success && value == id)
            found = configs[i];
    }
    // Frees the array only; the configuration handles in it belong to the display and stay valid.
    if (configs) XFree(configs);
    return found;
}

// The id of the best configuration for the attribute list, 0 when none matches.
int BestConfig(const std::vector<int>& attributes) {
    Display* display = XDisplay();
    if (!display) return 0;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes.data(), &count);
    int id = 0;
    // GLX sorts the matches best first, so the first one is taken.
    if (configs && count > 0) glXGetFBConfigAttrib(display, configs[0], GLX_FBCONFIG_ID, &id);
    if (configs) XFree(configs);
    return id;
}

// Handed out as a CqdglNativeContext; the methods below cast it back unchecked, so they take only
// contexts that CreateContext made.
struct Context : CqdglNativeContext {
    std::unique_ptr<wxGLContext> context;
    // GLX's handle of the context, known once it has been current.
    GLXContext handle = nullptr;
};

CqxGLCanvas* CanvasOf(CqdglSurface* surface) { return dynamic_cast<CqxGLCanvas*>(surface); }

}  // namespace

CqxglPlatform& CqxglPlatform::Instance() {
    static CqxglPlatform platform;
    return platform;
}

int CqxglPlatform::ChooseConfig(const CqxPixelFormatDescriptor& wanted) {
    // Bits for each channel: 24 gives 8, 16 gives 5. GLX takes these sizes as minimums.
    const int channel = wanted.colorBits / 3;
    const int depth = wanted.depthBits;
    // Depths to try: the one asked for, then the usual smaller ones.
    std::vector<int> depths{depth};
    // Asking for 32 tries 32, 24, 16; asking for 16 tries only 16.
    for (int smaller : {24, 16})
        if (smaller < depth) depths.push_back(smaller);
    // Buffering outranks depth: all depths are tried with the wanted buffering before any is tried
    // with either kind. For depth 24 and double buffering the order is double 24, double 16, then
    // either 24, either 16.
    for (int buffering : {wanted.IsDoubleBuffered() ? True : False, int(GLX_DONT_CARE)}) {
        for (int d : depths) {
            std::vector<int> attributes{GLX_X_RENDERABLE, True,     GLX_RENDER_TYPE,  GLX_RGBA_BIT,
                                        GLX_RED_SIZE,     channel,  GLX_GREEN_SIZE,   channel,
                                        GLX_BLUE_SIZE,    channel,  GLX_ALPHA_SIZE,   wanted.alphaBits,
                                        GLX_DEPTH_SIZE,   d,        GLX_STENCIL_SIZE, wanted.stencilBits,
                                        GLX_DOUBLEBUFFER, buffering};
            if (wanted.flags & CqxPixelFormatDescriptor::kDrawToWindow) {
                attributes.push_back(GLX_DRAWABLE_TYPE);
                attributes.push_back(GLX_WINDOW_BIT);
            }
            attributes.push_back(None);
            if (const int id = BestConfig(attributes)) return id;
        }
    }
    return 0;
}

int CqxglPlatform::ChoosePixelFormat(CqdglSurface&, const CqxPixelFormatDescriptor& wanted) {
    return ChooseConfig(wanted);
}

bool CqxglPlatform::DescribeConfig(int index, CqxPixelFormatDescriptor& out) {
    GLXFBConfig config = FindConfig(index);
    if (!config) return false;
    Display* display = XDisplay();
    const auto get = [display, config](int attribute) {
        int value = 0;
        glXGetFBConfigAttrib(display, config, attribute, &value);
        return value;
    };
    CqxPixelFormatDescriptor d;
    d.size = CqxPixelFormatDescriptor::kSize;
    d.version = 1;
    d.flags = CqxPixelFormatDescriptor::kSupportOpenGL;
    if (get(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) d.flags |= CqxPixelFormatDescriptor::kDrawToWindow;
    if (get(GLX_DOUBLEBUFFER)) d.flags |= CqxPixelFormatDescriptor::kDoubleBuffer;
    d.pixelType = 0;
    d.colorBits = std::uint8_t(get(GLX_RED_SIZE) + get(GLX_GREEN_SIZE) + get(GLX_BLUE_SIZE));
    d.alphaBits = std::uint8_t(get(GLX_ALPHA_SIZE));
    d.depthBits = std::uint8_t(get(GLX_DEPTH_SIZE));
    d.stencilBits = std::uint8_t(get(GLX_STENCIL_SIZE));
    out = d;
    return true;
}

bool CqxglPlatform::DescribePixelFormat(CqdglSurface&, int index, CqxPixelFormatDescriptor& out) {
    return DescribeConfig(index, out);
}

int CqxglPlatform::GetPixelFormat(CqdglSurface& surface) {
    CqxGLCanvas* canvas = CanvasOf(&surface);
    return canvas ? canvas->GetPixelFormat() : 0;
}

// Succeeds only when the canvas already has this configuration; the index > 0 test keeps a surface
// without a canvas, whose format reads 0, from matching index 0.
bool CqxglPlatform::SetPixelFormat(CqdglSurface& surface, int index, const CqxPixelFormatDescriptor&) {
    // A canvas's configuration is fixed when the canvas is made.
    return index > 0 && GetPixelFormat(surface) == index;
}

std::unique_ptr<CqdglNativeContext> CqxglPlatform::CreateContext(CqdglSurface& surface, CqdglNativeContext* partner) {
    CqxGLCanvas* canvas = CanvasOf(&surface);
    if (!canvas || !canvas->IsOk()) return nullptr;
    // With a partner the two contexts share textures and display lists; null gives the new one its
    // own.
    auto* shareWith = partner ? static_cast<Context*>(partner)->context.get() : nullptr;
    auto made = std::make_unique<Context>();
    made->context = std::make_unique<wxGLContext>(canvas, shareWith);
    if (!made->context->IsOK()) return nullptr;
    return made;
}

bool CqxglPlatform::MakeCurrent(CqdglSurface* surface, CqdglNativeContext* context) {
    // Either null releases whatever context is current on the thread.
    if (!surface || !context) return glXMakeContextCurrent(XDisplay(), None, None, nullptr) == True;
    CqxGLCanvas* canvas = CanvasOf(surface);
    auto* made = static_cast<Context*>(context);
    if (!canvas || !canvas->IsReady() || !made->context->SetCurrent(*canvas)) return false;
    made->handle = glXGetCurrentContext();
    return true;
}

bool CqxglPlatform::IsCurrentContext(const CqdglNativeContext& context) {
    // Null until MakeCurrent has succeeded, so a new context is not taken for current when the
    // thread has none.
    const GLXContext handle = static_cast<const Context&>(context).handle;
    return handle && handle == glXGetCurrentContext();
}

bool CqxglPlatform::IsCurrentSurface(const CqdglSurface& surface) {
    const auto* canvas = dynamic_cast<const CqxGLCanvas*>(&surface);
    // Without the test for 0, a canvas with no X window would match a thread with no current
    // drawable, which GLX also reports as 0.
    return canvas && canvas->GetXWindow() != 0 && glXGetCurrentDrawable() == GLXDrawable(canvas->GetXWindow());
}

bool CqxglPlatform::SwapBuffers(CqdglSurface& surface) {
    CqxGLCanvas* canvas = CanvasOf(&surface);
    return canvas && canvas->SwapBuffers();
}

void CqxglPlatform::Flush() { glFlush(); }
